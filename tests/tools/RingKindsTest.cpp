/*
 * Checks how RingKinds sorts rings by enemies, widest gap and speed, and how it counts stalls, on
 * small tables built in place. Flat curves keep each ring's speed constant, so the expected
 * figures follow from the Level values alone.
 */
#include <gtest/gtest.h>

#include "balance/RingKinds.h"

using namespace glowshot;
using namespace glowshot::balance;

namespace {

// A value of 1 from start to end leaves a speed of 1.0 at 60 degrees a second, so 0.5 gives 30 and
// -2.0 gives 120.
std::vector<engine::AnimationCurve> FlatCurves() {
    return std::vector<engine::AnimationCurve>(31, engine::AnimationCurve({{0, 1}, {1, 1}}));
}

}  // namespace

TEST(RingKinds, ARingsKindIsItsEnemiesItsWidestGapAndItsSpeed) {
    const std::vector<Level> table = {
        Level(1, 0.5f, 0, {0, 10}),                      // 30 degrees a second
        Level(1, -2.0f, 0, {0, 3, 6, 9, 12, 15, 18}),    // 120 degrees a second, gaps of two
        Level(1, 3.0f, 0, {0, 1, 2, 0, 0}),              // three distinct slots; the walk left two at 0
    };
    const RingKinds kinds(table, FlatCurves());
    struct Case {
        int record, enemies, widestGap, band;
    };
    // The ring has 20 slots and a gap wraps round: with slots 0, 1 and 2 taken, 3 to 19 are free,
    // which makes 17.
    for (const Case& c : {Case{0, 2, 9, 0}, Case{1, 7, 2, 3}, Case{2, 3, 17, 4}}) {
        const RingKinds::Kind k = kinds.KindOf(c.record);
        EXPECT_EQ(k.enemies, c.enemies) << c.record;
        EXPECT_EQ(k.widestGap, c.widestGap) << c.record;
        EXPECT_EQ(k.band, c.band) << c.record;
    }
    EXPECT_FLOAT_EQ(kinds.MeanDegreesPerSecond(1), 120);
}

TEST(RingKinds, AStallIsARingWaitedOnLongerThanTenSecondsCountedOncePerRecord) {
    const std::vector<Level> table(6, Level(1, 1.0f, 0, {0, 10}));
    RingKinds kinds(table, FlatCurves());
    kinds.Add("expert", {0, false, 10.0f});  // exactly ten seconds: patient, not stalled
    kinds.Add("expert", {2, false, 10.5f});
    kinds.Add("expert", {2, true, 14.0f});   // the same ring again
    kinds.Add("expert", {4, false, 11.0f}, false);
    kinds.Add("average", {0, true, 2.0f});
    // Records 2 and 4 are the two stalls; all four expert rings count as scanned, repeats
    // included.
    EXPECT_EQ(kinds.Stalls("expert"), 2);
    EXPECT_EQ(kinds.RingsScanned("expert"), 4);
    EXPECT_EQ(kinds.Stalls("average"), 0);
    const std::string report = kinds.StallReport("expert");
    EXPECT_NE(report.find("level    1 ring 2 (record 2): slots [0,10], 60°/s, waited 14.0 s"), std::string::npos) << report;
    EXPECT_NE(kinds.Report().find("100.0 % of      1 rings"), std::string::npos) << kinds.Report();  // the average's death
}
