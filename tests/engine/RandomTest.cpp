/*
 * Checks that a seed fixes the random sequence and that Range keeps to its bounds. The generator's
 * state is shared by all calls, so each test seeds it first and the results depend on the order of
 * draws.
 */
#include <gtest/gtest.h>

#include "engine/Random.h"

using namespace engine;

TEST(RandomTest, SameSeedSameSequenceAndPinnedValues) {
    Random::InitState(42);
    std::vector<uint32_t> first;
    for (int i = 0; i < 5; ++i) first.push_back(Random::NextUInt());
    Random::InitState(42);
    for (uint32_t v : first) EXPECT_EQ(Random::NextUInt(), v);
    // Pinned: a change here changes every seeded level table.
    Random::InitState(1);
    EXPECT_EQ(Random::Range(0, 1000000), 472710);
    // This is the second draw after seeding, so its value also depends on the draw above.
    EXPECT_FLOAT_EQ(Random::Range(0.75f, 3.0f), 2.1934772f);
}

TEST(RandomTest, IntegerRangeExcludesItsUpperBoundAndCollapsesToA) {
    Random::InitState(7);
    int seen[3] = {0, 0, 0};
    for (int i = 0; i < 3000; ++i) {
        const int v = Random::Range(2, 5);
        ASSERT_GE(v, 2);
        ASSERT_LT(v, 5);
        ++seen[v - 2];
    }
    // An even spread gives about 1000 each; 800 leaves room for chance.
    for (int count : seen) EXPECT_GT(count, 800);
    EXPECT_EQ(Random::Range(2, 2), 2);
    EXPECT_EQ(Random::Range(5, 3), 5);
    EXPECT_EQ(Random::Range(-2, -1), -2);
}

TEST(RandomTest, FloatRangeStaysWithinBothBounds) {
    Random::InitState(9);
    float lo = 10, hi = -10;
    for (int i = 0; i < 20000; ++i) {
        const float v = Random::Range(0.75f, 3.0f);
        ASSERT_GE(v, 0.75f);
        ASSERT_LE(v, 3.0f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // Each outer 0.01 is 1/225 of the range, about 89 of the 20000 draws.
    EXPECT_LT(lo, 0.76f);
    EXPECT_GT(hi, 2.99f);
    for (int i = 0; i < 1000; ++i) ASSERT_LE(glm::length(Random::insideUnitSphere()), 1.0f);
}
