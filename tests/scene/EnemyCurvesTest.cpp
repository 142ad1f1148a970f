#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "game/level/LevelGenerator.h"
#include "scene/EnemyCurves.h"

using namespace glowshot;

namespace {

struct Sampled {
    // The starting extremes lie far outside the speeds allowed below, so the first sample replaces
    // both.
    float lowest = 10, highest = -10, mean = 0;
};

// A minute of the curve at 60 frames a second, as the groups read it.
Sampled Sample(const engine::AnimationCurve& c) {
    Sampled s;
    // Summed in double, as adding 3600 floats would build up rounding error in the mean.
    double sum = 0;
    for (int f = 0; f < 3600; ++f) {
        // Dividing by a float gives steps of 1/60 s. An integer division would read the same value
        // 60 times in a row.
        const float v = c.Evaluate(f / 60.0f);
        s.lowest = std::min(s.lowest, v);
        s.highest = std::max(s.highest, v);
        sum += v;
    }
    s.mean = static_cast<float>(sum / 3600);
    return s;
}

}  // namespace

// The table is sorted by a key that multiplies by the curve's weight: a
// heavier curve has to turn its group faster, or the sort rewards the wrong thing.
TEST(EnemyCurvesTest, HeavierWeightsTurnFasterOnAverage) {
    const auto curves = EnemyCurves::Build();
    const auto& weights = LevelGenerator::CurveDifficulties();
    ASSERT_EQ(curves.size(), weights.size());
    std::vector<size_t> byWeight(weights.size());
    std::iota(byWeight.begin(), byWeight.end(), 0);
    // Sorts the indices, not the weights, so a failure can name its curve. Curves of equal weight
    // keep their order in the table.
    std::stable_sort(byWeight.begin(), byWeight.end(), [&](size_t a, size_t b) { return weights[a] < weights[b]; });
    // Comparing neighbours is enough to order the whole list. For weights 1, 2, 2 the first pair
    // must rise and the second must have equal means.
    for (size_t k = 1; k < byWeight.size(); ++k) {
        const size_t lighter = byWeight[k - 1], heavier = byWeight[k];
        const float a = Sample(curves[lighter]).mean, b = Sample(curves[heavier]).mean;
        if (weights[heavier] > weights[lighter]) {
            EXPECT_GT(b, a) << "curve " << heavier << " (weight " << weights[heavier] << ") against curve " << lighter;
        } else {
            EXPECT_NEAR(b, a, 1e-3) << "equal weights, curves " << lighter << " and " << heavier;
        }
    }
    // Neighbours might differ by very little, so this also asks for a clear spread: the mean of
    // curve 16 must be more than 1.4 times that of curve 0.
    EXPECT_GT(Sample(curves[16]).mean, 1.4f * Sample(curves[0]).mean) << "the heaviest against the lightest";
}

TEST(EnemyCurvesTest, EveryCurveKeepsTurningOneWayWithinAHumanSpeedAndLoopsWithoutAJump) {
    const auto curves = EnemyCurves::Build();
    const auto& weights = LevelGenerator::CurveDifficulties();
    for (size_t i = 0; i < curves.size(); ++i) {
        const Sampled s = Sample(curves[i]);
        EXPECT_GT(s.lowest, 0.5f) << "curve " << i << " nearly stops the group";
        // Above the cap no group is timed by a person; under it the generator's
        // fair window drops the rings whose gaps then close too fast.
        EXPECT_LE(s.highest, 2.0f) << "curve " << i << " passes the curves' speed cap";
        EXPECT_NEAR(curves[i].Evaluate(0), curves[i].Evaluate(EnemyCurves::ShapeFor(weights[i]).period), 1e-4)
            << "curve " << i << " jumps where it loops";
    }
    EXPECT_LT(EnemyCurves::ShapeFor(weights[16]).period, EnemyCurves::ShapeFor(weights[0]).period)
        << "the heaviest curve swings quicker";
}
