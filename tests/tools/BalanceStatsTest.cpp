/*
 * Checks the statistics behind the balance report against fixed numbers: intervals for clear rates
 * and medians, outlier flags, pooled blocks of levels and steps between blocks. The functions are
 * called directly with hand-made counts, so no scene or assets are needed.
 */
#include <gtest/gtest.h>

#include "stats/BalanceStats.h"

using namespace glowshot::balance;

TEST(BalanceStats, WilsonIntervalStaysInsideZeroToOneAndMatchesKnownValues) {
    struct Case {
        int cleared, runs;
        double low, high;
    };
    // The values fit z = 1.96. For 5 of 10, z² is 3.8416 and the half width is 1.96 × sqrt(0.025 +
    // 0.009604) / 1.38416 = 0.2634, which gives 0.2366 to 0.7634 around 0.5. With 0 runs the
    // formula would divide by zero, so the full range is expected instead.
    const Case cases[] = {
        {0, 10, 0.0, 0.2775},    // none cleared: the interval still reaches up
        {5, 10, 0.2366, 0.7634},
        {10, 10, 0.7225, 1.0},   // all cleared: not a certainty
        {95, 100, 0.8882, 0.9785},
        {40, 200, 0.1505, 0.2609},
        {0, 1, 0.0, 0.7935},
        {0, 0, 0.0, 1.0},        // nothing measured: nothing known
    };
    for (const Case& c : cases) {
        const Interval i = WilsonInterval({c.cleared, c.runs});
        EXPECT_NEAR(i.low, c.low, 1e-4) << c.cleared << "/" << c.runs;
        EXPECT_NEAR(i.high, c.high, 1e-4) << c.cleared << "/" << c.runs;
    }
}

TEST(BalanceStats, OutliersAreLevelsOutOfLineWithBothNeighbours) {
    constexpr auto N = Outlier::None, E = Outlier::Easier, H = Outlier::Harder;
    struct Case {
        const char* what;
        std::vector<Rate> rates;
        std::vector<Outlier> flags;
    };
    // A flag needs a level clear of both neighbours on the same side. In the spike, 60 of 100 has
    // an interval of about 0.50 to 0.69, above the 0.29 and 0.23 where its neighbours end. In the
    // alternating case a flagged level still counts as a neighbour, so both inner levels are
    // flagged.
    const Case cases[] = {
        {"a steady fall", {{95, 100}, {70, 100}, {40, 100}, {10, 100}}, {N, N, N, N}},
        {"a spike up between two hard levels", {{20, 100}, {60, 100}, {15, 100}}, {N, E, N}},
        {"a dip between two easy levels", {{90, 100}, {40, 100}, {85, 100}}, {N, H, N}},
        {"a bump the intervals cannot tell", {{10, 20}, {14, 20}, {9, 20}}, {N, N, N}},
        {"above one neighbour only", {{90, 100}, {60, 100}, {20, 100}}, {N, N, N}},
        {"the ends have one neighbour", {{100, 100}, {10, 100}, {100, 100}, {10, 100}}, {N, H, E, N}},
        {"too few levels", {{100, 100}, {0, 100}}, {N, N}},
    };
    for (const Case& c : cases) EXPECT_EQ(FlagOutliers(c.rates), c.flags) << c.what;
}

TEST(BalanceStats, DecilesPoolTheirLevelsAndCompareWithTheBlockBefore) {
    const std::vector<int> levels = {1, 50, 100, 150, 250, 900, 1000, 1200};
    const std::vector<Rate> rates = {{90, 100}, {80, 100}, {70, 100}, {75, 100}, {85, 100}, {30, 100}, {20, 100}, {25, 100}};
    const std::vector<Decile> d = PoolDeciles(levels, rates);
    // Eight levels give six entries because blocks without a level are left out; index is
    // therefore the block's number, not its position. Up to level 1000 it equals (level - 1) /
    // 100, so 100 stays in block 0 and 150 falls in block 1. Level 1200 would give 11 but is
    // expected in 10.
    ASSERT_EQ(d.size(), 6u);
    EXPECT_EQ(d[0].index, 0);
    EXPECT_EQ(d[0].pooled.cleared, 240);  // levels 1, 50 and 100
    EXPECT_EQ(d[0].pooled.runs, 300);
    EXPECT_EQ(d[0].trend, Trend::First);
    // Falls and rises are judged differently. The intervals of 240/300 (about 0.75 to 0.84) and
    // 75/100 (about 0.66 to 0.82) overlap, yet this is Falls, while the overlapping rise on the
    // next line is only WithinInterval.
    EXPECT_EQ(d[1].trend, Trend::Falls);           // 75 % after 80 %
    EXPECT_EQ(d[2].trend, Trend::WithinInterval);  // 85 % after 75 %: the intervals overlap
    EXPECT_EQ(d[3].index, 8);   // level 900 closes the block 801-900
    EXPECT_EQ(d[4].index, 9);   // level 1000 closes the table
    EXPECT_EQ(d[5].index, 10);  // past the table's end
    EXPECT_EQ(PoolDeciles({1, 150}, {{10, 100}, {90, 100}})[1].trend, Trend::Rises);
}

TEST(BalanceStats, MedianOfOddAndEvenCounts) {
    EXPECT_DOUBLE_EQ(Median({30, 10, 20}), 20);
    // The input is unsorted; in order, the middle two are 20 and 30, and their mean is 25.
    EXPECT_DOUBLE_EQ(Median({40, 10, 30, 20}), 25);
    EXPECT_DOUBLE_EQ(Median({}), 0);
}

TEST(BalanceStats, TheMediansIntervalComesFromItsOrderStatistics) {
    std::vector<double> hundred;
    // Each value equals its rank, so the expected bounds can be read directly as ranks.
    for (int i = 1; i <= 100; ++i) hundred.push_back(i);
    const Interval i = MedianInterval(hundred);
    EXPECT_DOUBLE_EQ(i.low, 40);   // ranks 40 and 61 of 100
    EXPECT_DOUBLE_EQ(i.high, 61);
    // With a single value both ranks have to land on it.
    const Interval one = MedianInterval({7});
    EXPECT_DOUBLE_EQ(one.low, 7);
    EXPECT_DOUBLE_EQ(one.high, 7);
}

TEST(BalanceStats, AStepBetweenBlocksIsJudgedAgainstTheNoise) {
    struct Case {
        const char* what;
        Rate before, after;
        bool beyondNoise, accepted;
    };
    // Acceptance does not follow from the noise test: a fall is accepted either way, and a rise of
    // one point passes while two points do not, though neither is beyond the noise. Near 50 % with
    // 1000 runs a side, the standard error of the difference is about 2.2 points, so a two-point
    // rise cannot be told from chance.
    const Case cases[] = {
        {"a clear fall", {800, 1000}, {700, 1000}, true, true},
        {"a fall the runs cannot tell", {800, 1000}, {790, 1000}, false, true},
        {"flat", {500, 1000}, {500, 1000}, false, true},
        {"one point up", {500, 1000}, {510, 1000}, false, true},
        {"two points up, within the noise", {500, 1000}, {520, 1000}, false, false},
        {"a clear rise", {300, 1000}, {400, 1000}, true, false},
    };
    for (const Case& c : cases) {
        const Step s = StepBetween(c.before, c.after);
        EXPECT_EQ(s.beyondNoise, c.beyondNoise) << c.what;
        EXPECT_EQ(s.Accepted(), c.accepted) << c.what;
    }
}
