/*
 * Generates level tables from fixed seeds in a throwaway scene and checks slot layout, value
 * ranges, sort order, JSON text and file output. The random state is shared by the whole process,
 * so it is seeded right before each generation; a table then depends on its seed and level alone.
 * The layout, sorting and text functions are static and are also tested on their own, with
 * hand-made input or with the generated records.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "engine/Debug.h"
#include "engine/HeadlessRunner.h"
#include "engine/Random.h"
#include "engine/Scene.h"
#include "game/level/LevelGenerator.h"
#include "game/level/LevelTableReader.h"
#include "support/TempDir.h"

using namespace glowshot;

namespace {

// The records come back by value because the generator lives in the local scene and must not be
// used after this function returns.
std::vector<Level> Generate(int level, uint64_t seed) {
    engine::Random::InitState(seed);
    engine::Scene scene;
    LevelGenerator* generator = nullptr;
    scene.Build([&] {
        generator = &scene.CreateObject("gen").AddComponent<LevelGenerator>();
        // The level has to be set before the first step, since generation happens in that step and
        // reads it.
        generator->level = level;
    });
    engine::HeadlessRunner(scene).Step();  // Start generates
    return generator->records();
}

}  // namespace

// One row of the layout test, with one entry in slots per enemy. For 7 enemies, spacing 3 and gap
// 2 the runs are 0 1, then 4 5, then 8 9 10: each gap leaves two slots empty.
struct SlotCase {
    int enemies, spacing, gap;
    std::vector<int> slots;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of SlotCase;
// otherwise failures print raw bytes.
void PrintTo(const SlotCase& c, std::ostream* os) {
    *os << c.enemies << " enemies, spacing " << c.spacing << ", gap " << c.gap << " -> slots";
    for (int slot : c.slots) *os << ' ' << slot;
}

class SlotLayoutTest : public ::testing::TestWithParam<SlotCase> {};

TEST_P(SlotLayoutTest, RunsOfEnemiesSplitByGaps) {
    const auto& c = GetParam();
    EXPECT_EQ(LevelGenerator::LayOutSlots(c.enemies, c.spacing, c.gap), c.slots);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SlotLayoutTest,
    ::testing::Values(SlotCase{2, 2, 1, {0, 2}}, SlotCase{2, 2, 9, {0, 10}},
                      SlotCase{5, 2, 1, {0, 1, 3, 4, 5}},
                      // the walk reaches slot 19 after ten enemies; the rest stay 0
                      SlotCase{12, 3, 5, {0, 1, 2, 3, 9, 10, 11, 12, 18, 19, 0, 0}},
                      SlotCase{12, 11, 1, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 0, 0}},
                      SlotCase{3, 2, 9, {0, 10, 0}}, SlotCase{7, 3, 2, {0, 1, 4, 5, 8, 9, 10}}),
    [](const ::testing::TestParamInfo<SlotCase>& info) {
        // gtest requires unique names made of letters, digits and underscores, so two rows may not
        // share the same three numbers.
        const SlotCase& c = info.param;
        return std::to_string(c.enemies) + "_enemies_spacing_" + std::to_string(c.spacing) + "_gap_" + std::to_string(c.gap);
    });

TEST(LevelGeneratorTest, LevelOneGivesTwoEnemiesAGapApartInRange) {
    const auto levels = Generate(1, 5);
    ASSERT_EQ(levels.size(), 6000u);
    for (const Level& l : levels) {
        ASSERT_EQ(l.enemyPartDegrees.size(), 2u);
        EXPECT_EQ(l.enemyPartDegrees[0], 0);
        // The second enemy sits at gap + 1, so gaps of 1 to 9 give slots 2 to 10, matching the
        // first two layout rows.
        EXPECT_GE(l.enemyPartDegrees[1], 2);
        EXPECT_LE(l.enemyPartDegrees[1], 10);
    }
}

TEST(LevelGeneratorTest, RecordsStayInTheirRangesAndAreSortedByDifficulty) {
    const auto levels = Generate(100, 11);
    float previous = 0;
    bool bothSigns[2] = {false, false};
    // Both start at the opposite end of the range, so the final checks pass only if some record
    // really has 2 enemies and another has 12.
    size_t smallest = 12, largest = 0;
    for (const Level& l : levels) {
        EXPECT_GE(l.difficulty, previous);
        previous = l.difficulty;
        EXPECT_GE(std::abs(l.turnSpeed), 0.75f);
        EXPECT_LE(std::abs(l.turnSpeed), 3.0f);
        // The comparison serves as the index: 0 for negative speeds, 1 for positive ones. Zero
        // cannot slip in as negative, because the check above demands at least 0.75.
        bothSigns[l.turnSpeed > 0] = true;
        EXPECT_GE(l.animationCurveIndex, 0);
        EXPECT_LE(l.animationCurveIndex, 30);
        smallest = std::min(smallest, l.enemyPartDegrees.size());
        largest = std::max(largest, l.enemyPartDegrees.size());
        // difficulty = |speed| × √n × √s × weight, and the sign never enters it
        EXPECT_GT(l.difficulty, 0);
    }
    EXPECT_TRUE(bothSigns[0] && bothSigns[1]);
    EXPECT_EQ(smallest, 2u);
    EXPECT_EQ(largest, 12u);
    // The front record has the lowest difficulty, so this bounds the whole table: 0.75 × √2 × √2 ×
    // 0.316 is about 0.474, less a little for rounding.
    EXPECT_GE(levels.front().difficulty, 0.75f * std::sqrt(2.0f) * std::sqrt(2.0f) * 0.316f - 1e-5f);
}

TEST(LevelGeneratorTest, SameSeedSameTableAndTheTextReadsBackExactly) {
    const auto a = Generate(100, 77);
    const auto b = Generate(100, 77);
    const std::string text = LevelGenerator::ToJson(a);
    EXPECT_EQ(text, LevelGenerator::ToJson(b));
    EXPECT_NE(text, LevelGenerator::ToJson(Generate(100, 78)));
    // Pinned: the same seed must give this table on every compiler.
    EXPECT_EQ(text.substr(0, text.find('\n', 2)), "[\n{\"difficulty\":0.60426176,\"turnSpeed\":-0.78066087,\"animationCurveIndex\":0,\"enemyPartDegrees\":[0,10,0]},");
    auto back = LevelTableReader::Parse(text, "generated");
    ASSERT_TRUE(back.ok()) << back.error;
    ASSERT_EQ(back.levels.size(), a.size());
    // Floats are compared exactly here, so the text must carry enough digits to restore the same
    // 32-bit value.
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(back.levels[i].difficulty, a[i].difficulty) << i;
        ASSERT_EQ(back.levels[i].turnSpeed, a[i].turnSpeed) << i;
        ASSERT_EQ(back.levels[i].animationCurveIndex, a[i].animationCurveIndex) << i;
        ASSERT_EQ(back.levels[i].enemyPartDegrees, a[i].enemyPartDegrees) << i;
    }
}

TEST(LevelGeneratorTest, RecordsOfEqualDifficultyKeepTheirGenerationOrder) {
    // Enough records that the library's sort partitions rather than inserts.
    std::vector<Level> records;
    // Five difficulties occur, 40 records each, in the order 0, 2, 4, 1, 3. The curve index
    // carries the creation order, so it may exceed the range of real records.
    for (int i = 0; i < 200; ++i) records.emplace_back(static_cast<float>((i * 7) % 5), 1.0f, i, std::vector<int>{0, 2});
    LevelGenerator::SortByDifficulty(records);
    for (size_t i = 1; i < records.size(); ++i) {
        const Level &a = records[i - 1], &b = records[i];
        ASSERT_LE(a.difficulty, b.difficulty);
        if (a.difficulty == b.difficulty) {
            ASSERT_LT(a.animationCurveIndex, b.animationCurveIndex) << "generation order, at " << i;
        }
    }
}

TEST(LevelGeneratorTest, SafeToJsonWritesTheWholeTableOrNothing) {
    testing_support::TempDir dir;
    engine::Random::InitState(1);
    engine::Scene scene;
    LevelGenerator* generator = nullptr;
    scene.Build([&] { generator = &scene.CreateObject("gen").AddComponent<LevelGenerator>(); });
    generator->GenerateLevel();
    generator->outputPath = dir.File("Levels.json");
    ASSERT_TRUE(generator->SafeToJson());
    std::ifstream in(generator->outputPath);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, LevelGenerator::ToJson(generator->records()));
    generator->outputPath = dir.File("missing/folder/Levels.json");
    // Capturing starts after the successful write, so the single line expected below belongs to
    // the failed one.
    engine::LogCapture log;
    EXPECT_FALSE(generator->SafeToJson());
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].kind, engine::LogKind::Error);
    EXPECT_FALSE(std::filesystem::exists(generator->outputPath));
}
