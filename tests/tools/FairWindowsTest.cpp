/*
 * Tests the filter on generated rings from both ends. The generator is run in a real scene with an
 * accept callback that logs each draw, to show that refusing records leaves the random sequence
 * alone. FairWindows is then asked about hand-made rings whose open time can be worked out on
 * paper.
 */
#include <gtest/gtest.h>

#include "engine/HeadlessRunner.h"
#include "engine/Random.h"
#include "engine/Scene.h"
#include "game/level/LevelGenerator.h"
#include "levelgen/FairWindows.h"

using namespace glowshot;

namespace {

// Generates a table at `level`, seeing every record the generator draws, in order.
std::vector<Level> Generate(int level, const std::function<bool(const Level&)>& accept, std::vector<Level>& drawn,
                            int& refused) {
    // The fixed seed makes two calls comparable draw by draw.
    engine::Random::InitState(21);
    engine::Scene scene;
    LevelGenerator* generator = nullptr;
    // Level and callback are set while the scene is being built, before the first step runs the
    // generator.
    scene.Build([&] {
        generator = &scene.CreateObject("gen").AddComponent<LevelGenerator>();
        generator->level = level;
        generator->accept = [&](const Level& r) {
            drawn.push_back(r);
            return accept(r);
        };
    });
    engine::HeadlessRunner(scene).Step();
    // The generator belongs to the local scene, so its count and records are taken out before the
    // scene goes.
    refused = generator->refused;
    return generator->records();
}

bool Same(const Level& a, const Level& b) {
    // Floats are compared exactly on purpose: equal draws from the same seed have equal bits.
    return a.difficulty == b.difficulty && a.turnSpeed == b.turnSpeed && a.animationCurveIndex == b.animationCurveIndex &&
           a.enemyPartDegrees == b.enemyPartDegrees;
}

std::vector<engine::AnimationCurve> FlatCurves() {
    // Curves that stay at 1 leave the ring's turn speed as its fastest turn.
    return std::vector<engine::AnimationCurve>(31, engine::AnimationCurve({{0, 1}, {1, 1}}));
}

}  // namespace

TEST(FairWindows, TheGeneratorsPostFilterOnlyDropsRecordsItDrewAsEver) {
    std::vector<Level> all, drawn;
    // Starting at -1 shows that a count of 0 was really written by the generator.
    int none = -1, refused = -1;
    Generate(100, [](const Level&) { return true; }, all, none);
    ASSERT_EQ(all.size(), 6000u);
    EXPECT_EQ(none, 0);
    const auto narrow = [](const Level& r) { return LevelGenerator::WidestGap(r.enemyPartDegrees) > 2; };
    const std::vector<Level> table = Generate(100, narrow, drawn, refused);

    // The same draws in the same order: the filter changes no record, only which stay.
    ASSERT_GT(drawn.size(), all.size());
    // The size check above makes drawn[i] valid here and proves that the filter refused something.
    for (size_t i = 0; i < all.size(); ++i) ASSERT_TRUE(Same(drawn[i], all[i])) << "draw " << i;
    std::vector<Level> kept;
    for (const Level& r : drawn) {
        if (narrow(r)) kept.push_back(r);
    }
    EXPECT_EQ(refused, static_cast<int>(drawn.size() - kept.size()));
    // kept is still in draw order, while the table is sorted, so it gets the same sort before the
    // position-by-position comparison.
    LevelGenerator::SortByDifficulty(kept);
    ASSERT_EQ(table.size(), 6000u);
    ASSERT_EQ(kept.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i) ASSERT_TRUE(Same(table[i], kept[i])) << "record " << i;
}

TEST(FairWindows, ARingMustKeepThePathClearLongEnoughAtItsFastestTurn) {
    const FairWindows windows(0.16f, FlatCurves());
    const std::vector<int> gapsOfTwo = {0, 3, 6, 9, 12, 15, 18};  // widest gap two slots: 54 degrees between centres
    struct Case {
        const char* what;
        Level ring;
        bool kept;
    };
    // A slot is 18 degrees and a turn speed of 1 is 60 degrees a second; the sign is only the
    // direction. Gaps of two leave 54 - 2 × 10.2 = 33.6 degrees open: 0.28 s at 120, 0.187 s at
    // 180, but 0.14 s at 240, under the required 0.16. Every second slot leaves 36 - 20.4 = 15.6
    // degrees, or 0.13 s at 120.
    const Case cases[] = {
        {"gaps of two, 120 degrees a second", Level(1, 2.0f, 0, gapsOfTwo), true},
        {"gaps of two, 240 degrees a second", Level(1, -4.0f, 0, gapsOfTwo), false},
        {"gaps of two, 180 degrees a second", Level(1, 3.0f, 0, gapsOfTwo), true},
        {"two enemies, 240 degrees a second", Level(1, 4.0f, 0, {0, 10}), true},
        {"every second slot, 120 degrees a second", Level(1, 2.0f, 0, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18}), false},
        {"no enemies", Level(1, 3.0f, 0, {}), true},
    };
    for (const Case& c : cases) EXPECT_EQ(windows.Accepts(c.ring), c.kept) << c.what;
    EXPECT_NEAR(FairWindows::ContactDegrees(), 10.2f, 0.1f);
    EXPECT_NEAR(windows.OpenSeconds(Level(1, 3.0f, 0, gapsOfTwo)), (54 - 2 * FairWindows::ContactDegrees()) / 180, 1e-4);
    // The same ring was refused above with 0.16, so the threshold of 0 alone lets it through.
    EXPECT_TRUE(FairWindows(0, FlatCurves()).Accepts(Level(1, -4.0f, 0, gapsOfTwo)));  // no filter
}
