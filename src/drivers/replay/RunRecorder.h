#pragma once
// Records a run as it plays: in front of the loop's input (the window's, the
// bot's or a person model's) it keeps what the scene sampled, with the
// player's presses by name and random draws; as a driver it keeps each
// frame's time, the pauses and window sizes before the step, the
// reachability and the ads simulator's draws seen in it, and every
// StateHash::kEveryFrames frames the state's hashes. Each frame is written as
// it ends.
#include <memory>

#include "engine/HostLoop.h"
#include "engine/replay/RunRecording.h"

namespace glowshot {

class RunRecorder : public engine::FrameDriver, public engine::InputSource {
public:
    // Writes to an open writer from the loop's next frame on.
    RunRecorder(engine::HostLoop& loop, engine::replay::RecordingWriter& writer);
    ~RunRecorder() override;
    RunRecorder(const RunRecorder&) = delete;
    RunRecorder& operator=(const RunRecorder&) = delete;

    // Stands in front of the loop's input as it is now: again after a player
    // took the loop's input (a session that joined later).
    void TakeInput();

    engine::InputFrame Sample() override;
    void BeforeStep(engine::HostLoop& loop) override;
    void AfterDraw(engine::HostLoop& loop) override;
    void Paused(engine::HostLoop& loop, bool paused) override;

    // What was true when recording began: the reachability the game had seen.
    static bool OnlineNow();

private:
    engine::HostLoop& loop_;
    engine::replay::RecordingWriter& writer_;
    engine::InputSource* inner_;  // what plays; null: nothing
    engine::replay::RecordedFrame frame_;
    bool sampling_ = false;
    uint64_t drawsFrom_ = 0;  // the game's random draws when the player's own began
    int width_, height_;
    bool online_;
    bool reported_ = false;
};

}  // namespace glowshot
