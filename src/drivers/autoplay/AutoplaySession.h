#pragma once
// An autoplayed session as a per-frame driver of the host loop: menu, start,
// play until death (taking the continue offer), back to the menu, for a number
// of runs or of game seconds, played by the bot or by a person model. The same
// driver plays headless and in a visible window.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/HostLoop.h"
#include "drivers/autoplay/PlayerChoice.h"

namespace engine {
class Scene;
}

namespace glowshot {

class AutoplaySession : public engine::FrameDriver {
public:
    struct Options {
        int runs = 3;
        double gameSeconds = 0;       // 0: no limit besides the runs
        double maxRunSeconds = 3600;  // a run still going after this is stopped and counted
        AutoplayBot::Settings bot;
        PlayerChoice player;  // the bot unless a person is chosen
    };

    struct RunResult {
        int startLevel = 0;
        int endLevel = 0;
        int ringsCleared = 0;
        int score = 0;
        int bonusShots = 0;
        int continues = 0;
        double seconds = 0;
        bool finished = false;  // ended by a death, not by a limit
    };

    AutoplaySession(engine::Scene& scene, Options options)
        : scene_(scene), options_(options), player_(options.player.Make(options.bot)) {}

    // Plays the whole session headless on a loop of its own; prints one line per
    // run and a summary when out is given.
    std::vector<RunResult> Play(std::FILE* out);
    // Plays on a given loop (a window, or a test's): the player becomes its input.
    std::vector<RunResult> Play(engine::HostLoop& loop, std::FILE* out);
    // Joins a loop whose frames are run by someone else (the browser's frame
    // callback), until finished(); Detach gives the loop its own input back.
    void Attach(engine::HostLoop& loop, std::FILE* out);
    void Detach(engine::HostLoop& loop);

    void BeforeStep(engine::HostLoop& loop) override;
    void AfterDraw(engine::HostLoop& loop) override;
    bool finished() const { return phase_ == Phase::Done; }

    const std::vector<RunResult>& results() const { return results_; }
    const AutoplayPlayer& player() const { return *player_; }

private:
    enum class Phase { Menu, Playing, EndPause, Video, RestartPause, FinalPause, Done };

    void Enter(Phase phase);
    bool Waited(double seconds) const { return waited_ >= seconds - 1e-6; }
    bool OutOfTime() const;
    bool RunLimitReached() const;
    void StartRun();
    void FinishRun();
    void PrintRun(const RunResult& r) const;
    void PrintSummary() const;

    engine::Scene& scene_;
    Options options_;
    std::unique_ptr<AutoplayPlayer> player_;
    std::FILE* out_ = nullptr;
    Phase phase_ = Phase::Menu;
    double waited_ = 0;  // game seconds spent in the current phase
    double sessionStart_ = -1;
    double runStart_ = 0;
    double videoPressed_ = 0;
    int bonusBefore_ = 0;
    RunResult run_;
    std::vector<RunResult> results_;
};

}  // namespace glowshot
