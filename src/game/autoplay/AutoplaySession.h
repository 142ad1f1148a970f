#pragma once
// Headless play with the autoplay bot: menu, start, play until death, back
// to the menu, for a number of runs or of game seconds.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "game/autoplay/AutoplayBot.h"

namespace engine {
class Scene;
}

namespace glowshot {

class AutoplaySession {
public:
    struct Options {
        int runs = 3;
        double gameSeconds = 0;       // 0: no limit besides the runs
        double maxRunSeconds = 3600;  // a run still going after this is stopped and counted
        AutoplayBot::Settings bot;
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

    AutoplaySession(engine::Scene& scene, Options options) : scene_(scene), options_(options), bot_(options.bot) {}

    // Plays the runs, printing one line per run and a summary when out is given.
    std::vector<RunResult> Play(std::FILE* out);

private:
    engine::Scene& scene_;
    Options options_;
    AutoplayBot bot_;
};

}  // namespace glowshot
