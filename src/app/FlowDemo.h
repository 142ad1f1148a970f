#pragma once
// The headless flow demo: menu, a run, hits at a steady pace through the rings
// and two level-ups, a death, the continue, a second death and the menu.
#include <cstdio>

namespace glowshot {

class FlowDemo {
public:
    struct Options {
        double hitInterval = 0.1;   // game seconds between delivered hits
        int levelUps = 2;           // level-ups to play through before the deaths
        double maxGameSeconds = 600;
    };

    // 0 when the demo went all the way, 1 when it got stuck, 2 on a bad level table.
    static int Run(const Options& options, std::FILE* out);
};

}  // namespace glowshot
