#pragma once
// Runs a built scene on the host loop: in a window with sound when there is a
// display (or headless when asked, or when there is none), with the autoplay
// bot or a person playing, screenshots at chosen game times, and an end after
// a number of game seconds. Quitting always sends the quit notification.
// The desktop runs it to the end (Run); the browser, whose frame callback
// must return, runs it one frame at a time on the backends it opened.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/FrameStatsDriver.h"
#include "app/ScreenshotDriver.h"
#include "engine/HostLoop.h"
#include "engine/replay/RunRecording.h"
#include "drivers/autoplay/AutoplaySession.h"
#include "drivers/replay/RunRecorder.h"
#include "drivers/replay/RunReplay.h"

namespace engine {
class Scene;
}

namespace glowshot {

struct GameHostOptions {
    bool headless = false;     // no window even where there is a display
    bool autoplay = false;     // the bot plays in the window (headless it always does)
    bool botWithoutWindow = true;  // false: without a window the scene runs unplayed (a page without WebGL 2)
    bool fixedDeltaTime = false;  // 1/60 s frames in a window too: reproducible screenshots
    bool externalPacing = false;  // something outside runs the frames in real time (the browser's frame callback)
    int width = 540, height = 960;  // window pixels
    std::string title = "Glowshot";
    double gameSeconds = 0;    // end after this much game time; 0: when the player quits (or the bot is done)
    std::vector<ScreenshotDriver::Shot> screenshots;
    std::string frameStats;    // a CSV of every frame's times, and the time to the first frame
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();  // the process's start
    AutoplaySession::Options play;
    uint64_t seed = 1;         // the run's random seed, as a recording keeps it
    std::string record;        // write the run to this recording as it plays
    // Play this recording instead of any player (the session too when it played the run).
    const engine::replay::Recording* replay = nullptr;
};

class GameHost {
public:
    // The desktop: runs on the opened backends until the end; the exit status
    // (0, or 1 when a screenshot failed).
    static int Run(engine::Scene& scene, const GameHostOptions& options, std::unique_ptr<engine::VideoBackend> video,
                   std::unique_ptr<engine::AudioBackend> audio, std::FILE* out);

    // On backends already opened; null: none (headless, or silent).
    GameHost(engine::Scene& scene, const GameHostOptions& options, engine::VideoBackend* video,
             engine::AudioBackend* audio, std::FILE* out);
    ~GameHost();
    GameHost(const GameHost&) = delete;
    GameHost& operator=(const GameHost&) = delete;

    // False when the frame-stats file or the recording cannot be written (the line was logged).
    bool ok() const { return (!stats_ || stats_->ok()) && !recordingFailed_; }
    // One frame; false once the game is over: the player quit, the bot played
    // its session, or the game time ran out.
    bool RunFrame();
    // Sends the quit notification once; the exit status (kReplayDiffers when
    // a replay found a difference).
    int Finish();
    static constexpr int kReplayDiffers = 3;

    engine::HostLoop& loop() { return loop_; }
    const AutoplaySession* autoplay() const { return session_.get(); }
    const RunReplay* replay() const { return replay_.get(); }
    // The recording being written, if any (the page offers it for download).
    const engine::replay::RecordingWriter* recording() const { return writer_.get(); }

private:
    void StartRecording(const GameHostOptions& o, bool window);
    void JoinSession();

    double gameSeconds_;
    engine::HostLoop loop_;
    ScreenshotDriver shots_;
    std::unique_ptr<FrameStatsDriver> stats_;
    std::unique_ptr<AutoplaySession> session_;  // when the bot plays
    std::unique_ptr<engine::replay::RecordingWriter> writer_;  // --record
    std::unique_ptr<RunRecorder> recorder_;
    std::unique_ptr<RunReplay> replay_;  // --replay
    std::FILE* out_;
    int64_t sessionJoins_ = 0;  // frames the scene ran before the session joined (a recording says)
    bool sessionJoined_ = false;
    bool recordingFailed_ = false;
};

// Pairs --screenshot files with --at times: one time each, or one file for
// several times (numbered name-1.png, name-2.png, …). False when they do not pair.
bool PairScreenshots(const std::vector<std::string>& files, const std::vector<double>& times,
                     std::vector<ScreenshotDriver::Shot>& out);

// Parses "540x960"; false when it is not two positive sizes.
bool ParseWindowSize(const std::string& text, int& width, int& height);

}  // namespace glowshot
