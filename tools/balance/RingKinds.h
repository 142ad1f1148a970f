#pragma once
// What kind of ring kills whom: every ring played in a pass, tallied by its
// kind (how many enemies, the widest run of free slots, how fast the group
// turns on average) and by who played it, as deaths per ring; and the rings
// where a player waited long for a window to fire through (stalls).
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/AnimationCurve.h"
#include "game/level/Level.h"

#include "BalancePass.h"

namespace glowshot::balance {

class RingKinds {
public:
    static constexpr float kBandDegrees = 40;   // speed bands of 40 degrees a second
    static constexpr float kStallSeconds = 10;  // a wait longer than this for a window is a stall

    struct Kind {
        int enemies = 0;    // distinct slots
        int widestGap = 0;  // free slots side by side, round the group
        int band = 0;       // mean speed / kBandDegrees
    };

    RingKinds(std::vector<Level> table, const std::vector<engine::AnimationCurve>& curves);

    Kind KindOf(int record) const;
    // The group's mean turn in degrees a second: |turnSpeed| × the curve's mean factor × 60 frames.
    float MeanDegreesPerSecond(int record) const;

    // Tallies the rings of every run of the pass; `withDeaths` false counts
    // stalls only (a pass whose deaths are not a fresh ring's).
    void Add(const BalancePass& pass, bool withDeaths = true);
    void Add(const std::string& contender, const RingOutcome& ring, bool withDeaths = true);

    // Deaths per ring by speed band, by widest gap, by enemies, and the deadliest kinds.
    std::string Report() const;
    // The rings where `contender` waited longer than kStallSeconds.
    std::string StallReport(const std::string& contender) const;
    int Stalls(const std::string& contender) const;
    // Rings `contender` played in the passes added.
    int RingsScanned(const std::string& contender) const;

private:
    struct Tally {
        int rings = 0;
        int deaths = 0;
    };
    struct Stall {
        int record;
        float wait;
    };
    std::string Column(const std::vector<std::pair<std::string, std::vector<Tally>>>& rows) const;

    std::vector<Level> table_;
    std::vector<float> meanFactors_;
    std::vector<std::string> contenders_;  // in the order first seen
    std::map<std::tuple<int, int, int, int>, Tally> tallies_;  // contender, enemies, gap, band
    std::map<std::string, std::vector<Stall>> stalls_;
    std::map<std::string, int> ringsSeen_;
};

}  // namespace glowshot::balance
