#pragma once
// Plays a recorded run again: it is the loop's input (the recorded finger, the
// player's presses and random draws), gives each frame its recorded time,
// replays the pauses, window sizes, reachability and the ads simulator's draws
// where they were, and checks the state's hashes where they were taken. At
// the first difference it stops and says which frame and which parts.
#include <cstdio>
#include <fmt/format.h>
#include <string>

#include "engine/HostLoop.h"
#include "engine/Screen.h"
#include "engine/replay/RunRecording.h"

namespace glowshot {

class RunReplay : public engine::FrameDriver, public engine::InputSource {
public:
    enum class Outcome { Playing, Matched, Differs };

    RunReplay(engine::HostLoop& loop, const engine::replay::Recording& recording);
    ~RunReplay() override;
    RunReplay(const RunReplay&) = delete;
    RunReplay& operator=(const RunReplay&) = delete;

    engine::InputFrame Sample() override;
    void BeforeStep(engine::HostLoop& loop) override;
    std::optional<double> DeltaTime(engine::HostLoop& loop) override;
    void AfterDraw(engine::HostLoop& loop) override;

    // The run is over before the recording is: a difference.
    void EndedEarly() { Differ(fmt::format("the run ended; the recording goes on to frame {}", recording_.frames.size())); }
    // Every recorded frame played, or a difference found.
    bool finished() const { return outcome_ != Outcome::Playing; }
    Outcome outcome() const { return outcome_; }
    // The result in one line: frames and checks that matched, or the first difference.
    std::string Summary() const;
    long long framesPlayed() const { return static_cast<long long>(next_); }

private:
    const engine::replay::RecordedFrame* Current() const;
    void Differ(std::string what);

    engine::HostLoop& loop_;
    const engine::replay::Recording& recording_;
    engine::InputSource* previousSource_;
    size_t next_ = 0;  // the frame being played
    size_t adFill_ = 0;  // the next of its ad draws
    int checks_ = 0;
    std::pair<int, int> screen_{engine::Screen::kDefaultWidth, engine::Screen::kDefaultHeight};
    Outcome outcome_ = Outcome::Playing;
    std::string difference_;
};

}  // namespace glowshot
