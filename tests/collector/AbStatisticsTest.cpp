// The A/B panel's statistics against textbook values (R's prop.test without
// continuity correction, Welch's test with the normal distribution,
// chi-squared tables).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "collector/dashboard/AbStatistics.h"

namespace {

using namespace glowshot::collector;

// Tails are compared for several degrees of freedom, with two edge cases: at x = 0 the whole
// distribution lies above, so the tail is 1, and at x = 60 on 4 it is almost nothing.
TEST(AbStatisticsTest, ChiSquaredTailMatchesTheTables) {
    struct Case {
        double x;
        int df;
        double tail;
    };
    for (const Case& c : {Case{3.841459, 1, 0.05}, Case{6.634897, 1, 0.01}, Case{5.991465, 2, 0.05}, Case{11.0705, 5, 0.05},
                          Case{20.0, 10, 0.0292527}, Case{0.0, 3, 1.0}, Case{0.1015, 1, 0.750037}, Case{60.0, 4, 2.9e-12}}) {
        // The tolerance is relative, with a floor. For a tail of 0.05 it is about 5e-6; for
        // 2.9e-12 the 1e-9 floor takes over, so that case checks just that the result is near
        // zero.
        EXPECT_NEAR(ChiSquaredTail(c.x, c.df), c.tail, c.tail * 1e-4 + 1e-9) << "chi-squared " << c.x << " on " << c.df;
    }
    EXPECT_NEAR(NormalTwoSided(1.959964), 0.05, 1e-6);
    EXPECT_NEAR(NormalTwoSided(-2.575829), 0.01, 1e-6);
}

TEST(AbStatisticsTest, ComparesProportionsAsTheTextbookDoes) {
    // 40 of 200 against 60 of 200: z = 2.309 on the pooled rate, p = 0.0209; the interval on the unpooled error.
    const Difference d = CompareProportions(40, 200, 60, 200);
    EXPECT_DOUBLE_EQ(d.a, 0.2);
    EXPECT_DOUBLE_EQ(d.b, 0.3);
    EXPECT_NEAR(d.difference, 0.1, 1e-12);
    // p is optional, so its presence is asserted before it is dereferenced.
    ASSERT_TRUE(d.p);
    EXPECT_NEAR(*d.p, 0.020921, 1e-5);
    // The interval is for group 2 minus group 1. Its error is sqrt(0.2 * 0.8 / 200 + 0.3 * 0.7 /
    // 200) = 0.0430116, while the pooled rate of 0.25 behind p gives 0.0433.
    EXPECT_NEAR(d.low, 0.1 - 1.959964 * 0.0430116, 1e-5);
    EXPECT_NEAR(d.high, 0.1 + 1.959964 * 0.0430116, 1e-5);
    EXPECT_NEAR(*CompareProportions(50, 100, 50, 100).p, 1.0, 1e-12);
    // Nobody returned in either group: nothing to test.
    EXPECT_FALSE(CompareProportions(0, 100, 0, 100).p);
    // A group of no players has no rate, so p stays empty.
    EXPECT_FALSE(CompareProportions(3, 0, 1, 10).p);
}

TEST(AbStatisticsTest, ComparesMeansFromSumsAndSquares) {
    // 50 players at mean 10, sd 2 against 50 at mean 11, sd 2: se 0.4, z 2.5, p 0.0124.
    const Difference d = CompareMeans(50, 500, 49 * 4 + 50 * 100, 50, 550, 49 * 4 + 50 * 121);
    // The arguments are count, sum and sum of squares. The squares are built as (n - 1) * sd² + n
    // * mean², here 196 + 5000 = 5196, so the sample variance comes back as (5196 - 500² / 50) /
    // 49 = 4.
    EXPECT_NEAR(d.a, 10, 1e-12);
    EXPECT_NEAR(d.b, 11, 1e-12);
    ASSERT_TRUE(d.p);
    EXPECT_NEAR(*d.p, 0.012419, 1e-5);
    EXPECT_NEAR(d.low, 1 - 1.959964 * 0.4, 1e-5);
    EXPECT_NEAR(d.high, 1 + 1.959964 * 0.4, 1e-5);
    // Unequal spreads and sizes (Welch): sd 1 of 30 against sd 3 of 120.
    const Difference w = CompareMeans(30, 30 * 5.0, 29 * 1.0 + 30 * 25.0, 120, 120 * 5.5, 119 * 9.0 + 120 * 30.25);
    // Each variance is divided by its own group's size, without pooling.
    EXPECT_NEAR(*w.p, NormalTwoSided(0.5 / std::sqrt(1.0 / 30 + 9.0 / 120)), 1e-12);
    // Every player the same: no variance, no p-value.
    EXPECT_FALSE(CompareMeans(10, 20, 40, 10, 20, 40).p);
}

TEST(AbStatisticsTest, ChecksTheSampleRatioAgainstTheSplit) {
    struct Case {
        std::vector<int64_t> observed;
        std::vector<double> weights;
        double chiSquared, p;
    };
    for (const Case& c : {Case{{5000, 5200}, {1, 1}, 3.921569, 0.047670}, Case{{1000, 1000}, {1, 1}, 0, 1},
                          Case{{250, 750}, {1, 3}, 0, 1}, Case{{480, 1000, 520}, {1, 2, 1}, 1.6, 0.449329}}) {
        // Expected counts are the total shared out by weight: 2000 over 1:2:1 gives 500, 1000 and
        // 500, so 480, 1000 and 520 yield 400/500 + 0 + 400/500 = 1.6 on two degrees of freedom.
        const SampleRatio r = CheckSampleRatio(c.observed, c.weights);
        EXPECT_NEAR(r.chiSquared, c.chiSquared, 1e-5);
        ASSERT_TRUE(r.p);
        EXPECT_NEAR(*r.p, c.p, 1e-5);
    }
    // A single group leaves no degree of freedom, hence no p.
    EXPECT_FALSE(CheckSampleRatio({100}, {1}).p);
}

TEST(AbStatisticsTest, SaysTheVerdictInPlainWords) {
    struct Case {
        Difference d;
        int64_t players1, players2;
        std::string verdict;
    };
    const Difference higher = CompareProportions(40, 200, 60, 200), lower = CompareProportions(60, 200, 40, 200);
    // The player count outranks p: with 99 players in one group even p = 0.021 gives no winner,
    // while 100 is enough for a verdict.
    for (const Case& c : {Case{higher, 200, 200, "group 2 higher, p = 0.021"}, Case{lower, 200, 200, "group 1 higher, p = 0.021"},
                          Case{higher, 99, 200, "not enough players yet"},
                          Case{CompareProportions(50, 100, 52, 100), 100, 100, "no clear difference, p = 0.78"},
                          Case{CompareProportions(100, 1000, 300, 1000), 1000, 1000, "group 2 higher, p < 0.001"},
                          Case{CompareProportions(0, 100, 0, 100), 100, 100, "no difference to test"}}) {
        EXPECT_EQ(Verdict(c.d, c.players1, c.players2, 1, 2), c.verdict);
    }
}

}  // namespace
