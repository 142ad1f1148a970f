/*
 * Checks how JSON text becomes level records and how the manager component picks a record for a
 * level and ring. Text reaches the parser directly or through a file in a temporary folder, and a
 * fault yields one message and an empty record list. The manager tests write a table, point the
 * resource root at its folder and only then build the component, because the table is read while
 * the scene is being built.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/Debug.h"
#include "engine/HeadlessRunner.h"
#include "engine/Resources.h"
#include "game/level/JSONManager.h"
#include "game/level/LevelTableReader.h"
#include "support/CaseNames.h"
#include "support/TempDir.h"

using namespace glowshot;

namespace {
// The two records list their members in opposite orders and include a negative speed, a whole
// number where a float is expected, and the highest allowed curve index and slot, 30 and 19.
const char* kTwoRecords = R"([
 {"difficulty": 0.5, "turnSpeed": -1.25, "animationCurveIndex": 3, "enemyPartDegrees": [0, 5]},
 {"enemyPartDegrees": [1, 2, 19], "animationCurveIndex": 30, "turnSpeed": 3, "difficulty": 2.75}
])";
}

TEST(LevelTableReaderTest, ReadsRecordsWhateverTheMemberOrder) {
    auto result = LevelTableReader::Parse(kTwoRecords, "Levels.json");
    ASSERT_TRUE(result.ok()) << result.error;
    ASSERT_EQ(result.levels.size(), 2u);
    const Level& a = result.levels[0];
    EXPECT_FLOAT_EQ(a.difficulty, 0.5f);
    EXPECT_FLOAT_EQ(a.turnSpeed, -1.25f);
    EXPECT_EQ(a.animationCurveIndex, 3);
    EXPECT_EQ(a.enemyPartDegrees, (std::vector<int>{0, 5}));
    const Level& b = result.levels[1];
    EXPECT_FLOAT_EQ(b.difficulty, 2.75f);
    EXPECT_FLOAT_EQ(b.turnSpeed, 3.0f);
    EXPECT_EQ(b.animationCurveIndex, 30);
    EXPECT_EQ(b.enemyPartDegrees, (std::vector<int>{1, 2, 19}));
}

// Twenty entries, slots 0 to 19, is the upper limit; the fault table below has the matching case
// with 21.
TEST(LevelTableReaderTest, ARecordMayFillEverySlot) {
    auto result = LevelTableReader::Parse(
        R"([{"difficulty":1,"turnSpeed":1,"animationCurveIndex":0,)"
        R"("enemyPartDegrees":[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19]}])", "Levels.json");
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.levels[0].enemyPartDegrees.size(), 20u);
}

TEST(LevelTableReaderTest, MemberNamesAreReadWithTheirEscapesAndOthersAreIgnored) {
    auto result = LevelTableReader::Parse(
        R"([{"diff\u0069culty":1.5,"turnSpeed":2,"note":{"a":[1,"x"]},"animationCurveInde\u0078":4,)"
        R"("enemyPartDegrees":[3],"d":0,"turnSpeedy":9}])", "Levels.json");
    ASSERT_TRUE(result.ok()) << result.error;
    const Level& l = result.levels.at(0);
    EXPECT_FLOAT_EQ(l.difficulty, 1.5f);
    EXPECT_FLOAT_EQ(l.turnSpeed, 2.0f) << "a longer name that starts the same is another member";
    EXPECT_EQ(l.animationCurveIndex, 4);
    EXPECT_EQ(l.enemyPartDegrees, (std::vector<int>{3}));
}

TEST(LevelTableReaderTest, LoadReadsTheFileAsParseReadsItsText) {
    testing_support::TempDir dir;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Load opens it.
    std::ofstream(dir.File("Levels.json"), std::ios::binary) << kTwoRecords;
    const auto loaded = LevelTableReader::Load(dir.File("Levels.json"));
    ASSERT_TRUE(loaded.ok()) << loaded.error;
    const auto parsed = LevelTableReader::Parse(kTwoRecords, "Levels.json");
    ASSERT_EQ(loaded.levels.size(), parsed.levels.size());
    for (size_t i = 0; i < parsed.levels.size(); ++i) {
        EXPECT_EQ(loaded.levels[i].enemyPartDegrees, parsed.levels[i].enemyPartDegrees) << i;
        EXPECT_EQ(loaded.levels[i].turnSpeed, parsed.levels[i].turnSpeed) << i;
    }
    EXPECT_EQ(LevelTableReader::Load(dir.File("none.json")).error,
              "level table " + dir.File("none.json") + ": missing or unreadable");
}

// Holds plain pointers without owning them, so rows must be built from string literals.
struct BadTable {
    const char* text;
    const char* expected;  // the message after "level table t.json: "
};

void PrintTo(const BadTable& c, std::ostream* os) { *os << '"' << c.text << "\" -> " << c.expected; }

class LevelTableErrorTest : public ::testing::TestWithParam<BadTable> {};

// The list must be empty even when records before the faulty one were good, as in the rows that
// fail at record 1 or 2.
TEST_P(LevelTableErrorTest, OneClearMessageAndNoRecords) {
    auto result = LevelTableReader::Parse(GetParam().text, "t.json");
    EXPECT_TRUE(result.levels.empty());
    EXPECT_EQ(result.error, std::string("level table t.json: ") + GetParam().expected);
}

// A macro rather than a constant, so that the compiler can join it with the neighbouring literals
// into one table text.
#define GOOD R"({"difficulty":1,"turnSpeed":1,"animationCurveIndex":0,"enemyPartDegrees":[0,2]})"
// Record numbers in the messages count from 0. The value 1e39 fits a double but exceeds the
// largest float, about 3.4e38. 4294967296 is 2^32 and would become slot 0 if cut to 32 bits, so
// the range must be checked on the wide value. Test names come from the expected message, so two
// rows should not expect the same one.
INSTANTIATE_TEST_SUITE_P(
    Faults, LevelTableErrorTest,
    ::testing::Values(
        BadTable{"", "not valid JSON (Empty: no JSON found)"},
        BadTable{R"([{"difficulty":1,"turnSpeed)", "not valid JSON (A string is opened, but never closed.)"},
        BadTable{R"({"difficulty":1})", "the text is not a JSON array"},
        BadTable{"[]", "the table holds no records"},
        BadTable{"[" GOOD ", 7]", "record 1: not an object"},
        BadTable{"[" GOOD "," GOOD R"(, {"difficulty":1,"turnSpeed":1,"animationCurveIndex":0}])",
                 "record 2: member \"enemyPartDegrees\" is missing"},
        BadTable{R"([{"difficulty":"hard","turnSpeed":1,"animationCurveIndex":0,"enemyPartDegrees":[]}])",
                 "record 0: member \"difficulty\" is not a number"},
        BadTable{R"([{"difficulty":1e39,"turnSpeed":1,"animationCurveIndex":0,"enemyPartDegrees":[]}])",
                 "record 0: member \"difficulty\" is out of range for a 32-bit float"},
        BadTable{R"([{"difficulty":1,"turnSpeed":1,"animationCurveIndex":1.5,"enemyPartDegrees":[]}])",
                 "record 0: member \"animationCurveIndex\" is not an integer"},
        BadTable{R"([{"difficulty":1,"turnSpeed":1,"animationCurveIndex":31,"enemyPartDegrees":[]}])",
                 "record 0: member \"animationCurveIndex\" is 31, outside 0 to 30"},
        BadTable{R"([{"difficulty":1,"turnSpeed":1,"animationCurveIndex":0,"enemyPartDegrees":[0,4294967296]}])",
                 "record 0: member \"enemyPartDegrees\" is 4294967296, outside 0 to 19"},
        BadTable{R"([{"difficulty":1,"turnSpeed":1,"animationCurveIndex":0,"enemyPartDegrees":5}])",
                 "record 0: member \"enemyPartDegrees\" is not an array"},
        BadTable{"[" GOOD "] [" GOOD "]", "text after the closing bracket"},
        BadTable{"[" GOOD R"(, {"difficulty":1,"turnSpeed":1,"animationCurveIndex":0,"enemyPartDegrees":)"
                 "[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,0]}]",
                 "record 1: member \"enemyPartDegrees\" has more than 20 entries"}),
    [](const ::testing::TestParamInfo<BadTable>& info) { return testing_support::CaseName(info.param.expected); });
#undef GOOD

// Members are destroyed in reverse order, so the scene goes before the temporary folder that its
// table came from.
class JSONManagerTest : public ::testing::Test {
protected:
    // The file and the root must be in place before Build, which makes the component read the
    // table. A second call in the same test replaces the file and adds another manager to the same
    // scene; the pointer then refers to the newest.
    void Load(const std::string& text) {
        std::ofstream(dir.File("Levels.json"), std::ios::binary | std::ios::trunc) << text;
        engine::Resources::SetRoot(dir.path());
        scene.Build([&] { manager = &scene.CreateObject("JSONManager").AddComponent<JSONManager>(); });
    }
    // Record i gets difficulty i + 1, which lets a test tell from the value which record it was
    // given.
    std::string Table(int records) {
        std::string t = "[";
        for (int i = 0; i < records; ++i) {
            t += (i ? "," : "") + std::string(R"({"difficulty":)") + std::to_string(i + 1) +
                 R"(,"turnSpeed":1,"animationCurveIndex":0,"enemyPartDegrees":[0,2]})";
        }
        return t + "]";
    }
    testing_support::TempDir dir;
    engine::Scene scene;
    JSONManager* manager = nullptr;
};

TEST_F(JSONManagerTest, RecordIndexIsSixPerLevelTwoPerRingAndPastTheEndReplaysTheTopLevel) {
    Load(Table(6000));
    ASSERT_TRUE(manager->loaded());
    // The index is (level - 1) × 6 + ring × 2, so level 1000 with ring 2 gives 5994 + 4 = 5998. A
    // table of 6000 records holds 1000 levels, and higher ones use level 1000. For level
    // 2147483647 the plain product would not fit an int, so the limit has to act before that
    // product is narrowed to one.
    const struct { int level, ring, index; } cases[] = {
        {1, 0, 0}, {1, 2, 4}, {2, 0, 6}, {1000, 0, 5994}, {1000, 2, 5998},
        {1001, 0, 5994}, {1001, 2, 5998}, {2147483647, 1, 5996},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(manager->RecordIndexFor(c.level, c.ring), c.index) << "level " << c.level << " ring " << c.ring;
    }
    EXPECT_FLOAT_EQ(manager->GetLevelValues(5998).difficulty, 5999);
    // Addresses are compared, not values, so returning a copy or a temporary would not satisfy
    // these two checks.
    EXPECT_EQ(&manager->GetLevelValues(4), &manager->GetLevelValues(4)) << "the stored record itself";
    EXPECT_EQ(&manager->GetLevelValues(6000), &manager->GetLevelValues(5999)) << "never past the end";
}

TEST_F(JSONManagerTest, ShortTablesStillServeEveryRing) {
    Load(Table(8));  // one whole level (0, 2, 4) and part of the next
    EXPECT_EQ(manager->RecordIndexFor(2, 0), 6);
    // Level 2 with ring 1 would need index 8, but the last index is 7, so the same ring of level 1
    // is used: 0 + 2 = 2.
    EXPECT_EQ(manager->RecordIndexFor(2, 1), 2) << "level 2 is not whole: replay level 1";
    Load(Table(3));
    // Here even level 1 is incomplete: ring 2 would be index 4, so the last record, 2, stands in.
    EXPECT_EQ(manager->RecordIndexFor(1, 2), 2);
}

TEST_F(JSONManagerTest, MissingOrBadTableLogsOneLineNamingTheFileAndKeepsNothing) {
    // Must exist before Load, as the error is logged while the scene is built.
    engine::LogCapture log;
    Load(R"([{"difficulty":1,"turnSpeed":1,"animationCurveIndex":0,"enemyPartDegrees":[0]}, {}])");
    EXPECT_FALSE(manager->loaded());
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].kind, engine::LogKind::Error);
    EXPECT_EQ(log.Lines()[0].text, "level table " + dir.File("Levels.json") + ": record 1: member \"difficulty\" is missing");
    // The file's first record has one enemy and the expected one has two, which proves that the
    // good record before the fault was dropped and a built-in fallback is returned.
    EXPECT_EQ(manager->GetLevelValues(0).enemyPartDegrees.size(), 2u) << "a safe record, never a crash";

    log.Clear();
    std::filesystem::remove(dir.File("Levels.json"));
    // A fresh component is needed to trigger another read; the resource root still points at the
    // same folder, now without the table.
    scene.Build([&] { manager = &scene.CreateObject("JSONManager2").AddComponent<JSONManager>(); });
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].text, "level table " + dir.File("Levels.json") + ": missing or unreadable");
}
