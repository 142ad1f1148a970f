/*
 * Checks how user properties and the event log survive on disk: round trips, first starts without
 * files, damaged or unreadable files, failed saves and an older layout. Fixture tests put the disk
 * into a state first, then call Start and judge the result by captured log lines and by what
 * Analytics holds in memory. Saves run apart from the caller, so the pause test calls WaitForSaves
 * before it looks at a file. The codec and list-shape tests call LocalStore directly, without
 * starting Analytics.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "analytics/LocalStore.h"
#include "engine/Debug.h"
#include "support/AnalyticsFixture.h"
#include "support/CaseNames.h"

using namespace Zentrofa::Analytics;
using engine::LogCapture;

class LocalStoreTest : public testing_support::AnalyticsFixture {
protected:
    // Puts raw bytes in place without going through LocalStore's own writers, so a test can plant
    // content they would not produce.
    void Write(const char* name, const std::vector<uint8_t>& bytes) {
        // The stream is a temporary: it closes at the end of this statement, so the bytes are in
        // the file before a following Start or load reads it.
        std::ofstream(data.File(name), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

TEST_F(LocalStoreTest, EveryKindComesBackWithItsKindAndOrder) {
    ValueMap nested;
    nested.Set("inner", Value(int16_t{-3}));
    ValueMap all;
    // The keys go in out of alphabetical order, so an encoding that sorted them would give them
    // back in another order.
    all.Set("z", Value(int32_t{7}));
    all.Set("i64", Value(int64_t{1} << 40));
    // 0.1f widened to double is not 0.1, so the two kinds cannot share one stored form without
    // changing a value.
    all.Set("f", Value(0.1f));
    all.Set("d", Value(0.1));
    all.Set("dec", Value(Decimal{"1.10"}));
    all.Set("s", Value("é\n"));
    all.Set("e", Value(EnumName{"BANNER"}));
    all.Set("b", Value(false));
    all.Set("i8", Value(int8_t{-8}));
    // The unsigned values lie above the signed maximum of their width (200 over 127, 60000 over
    // 32767, 4000000000 over 2147483647), so a trip through the signed type would change them.
    all.Set("u8", Value(uint8_t{200}));
    all.Set("u16", Value(uint16_t{60000}));
    all.Set("u32", Value(uint32_t{4000000000u}));
    all.Set("u64", Value(uint64_t{18000000000000000000ull}));
    all.Set("c", Value('q'));
    all.Set("list", Value(ValueList{Value(int32_t{1}), Value("two")}));
    all.Set("map", Value(nested));
    all.Set("null", Value());
    EXPECT_EQ(LocalStore::DecodeProperties(LocalStore::EncodeProperties(all)), all);
}

TEST_F(LocalStoreTest, AFreshDeviceHasNoFilesAndSaysSoOnlyAtDebug) {
    LogCapture quiet;
    Start(LogLevel::WARNING);
    EXPECT_TRUE(quiet.Lines().empty());
    Restart();
    // The second start must find a fresh device too. remove_all does not fail when the path is
    // already absent.
    std::filesystem::remove_all(data.File("zt_an_el"));
    std::filesystem::remove_all(data.File("zt_an_us"));
    LogCapture talkative;
    Start(LogLevel::DEBUG, "https://127.0.0.1:9");  // a collector: its absence would be a line of its own
    // Pins the load order as well: the properties are looked for before the event log. Lines after
    // these two are left open.
    EXPECT_EQ(talkative.Lines()[0].text, "LoadUserProperties: Could not find file \"" + data.File("zt_an_us") + "\"");
    EXPECT_EQ(talkative.Lines()[1].text, "LoadEventLog: Could not find file \"" + data.File("zt_an_el") + "\"");
}

struct BadFile {
    const char* name;
    std::vector<uint8_t> bytes;
    // What the error line must start with, which also tells which of the two loaders complained.
    const char* prefix;
    const char* what;  // how it is damaged
};

// GoogleTest finds this by argument lookup when it prints a parameter; without it a failure would
// show the struct as raw bytes.
void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name << ": " << c.what; }

// Lists nested 50,000 deep (a 50 kB file) after the given start.
std::vector<uint8_t> NestedDeep(std::vector<uint8_t> start) {
    start.insert(start.end(), 50000, 0x81);
    // The innermost item completes the nesting, so the depth is what the loader has to cope with,
    // not a file that stops early.
    start.push_back(0x01);
    return start;
}

// LocalStoreTest already brings in testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would add a second copy of that base.
class DamagedFileTest : public LocalStoreTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(DamagedFileTest, OneErrorLineAtAnyLevelAnEmptyStoreAndTheFileReplacedLater) {
    Write(GetParam().name, GetParam().bytes);
    LogCapture log;
    Start(LogLevel::FATAL);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].kind, engine::LogKind::Error);
    // rfind with position 0 can match only at the start, so this is a "starts with" test.
    EXPECT_EQ(log.Lines()[0].text.rfind(GetParam().prefix, 0), 0u) << log.Lines()[0].text;
    EXPECT_TRUE(Analytics::UserProperties().empty());
    EXPECT_EQ(Analytics::EventLog().size(), 2u) << "install and session_start only";
    // Gives the properties something to save; the pause then writes over the damaged file, and the
    // next start reads the result.
    Analytics::SetUserProperty("k", Value(int32_t{1}));
    scene->SendApplicationPause(true);
    Restart();
    LogCapture after;
    Start(LogLevel::FATAL);
    EXPECT_TRUE(after.Lines().empty()) << "both files are good again";
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedFileTest,
    ::testing::Values(BadFile{"zt_an_el", {0xff, 0x00, 0x13}, "LoadEventLog: ", "not CBOR"},
                      BadFile{"zt_an_el", {0x9f, 0x61, 0x61}, "LoadEventLog: ", "a truncated array"},
                      BadFile{"zt_an_el", {0xa1, 0x61, 0x6b, 0x61, 0x76}, "LoadEventLog: ", "a map, not a list"},
                      BadFile{"zt_an_us", {0x82, 0x01, 0x02}, "LoadUserProperties: ", "a list, not a map"},
                      BadFile{"zt_an_us", {0xa1, 0x61, 0x6b, 0x01}, "LoadUserProperties: ", "a value without its kind"},
                      BadFile{"zt_an_el", NestedDeep({}), "LoadEventLog: ", "nested deep"},
                      BadFile{"zt_an_el", {0x83, 0x01, 0x05, 0x81, 0x61, 0x61}, "LoadEventLog: ", "five in flight of one"},
                      BadFile{"zt_an_el", {0x83, 0x01, 0x00, 0x81, 0x01}, "LoadEventLog: ", "a number among the records"},
                      BadFile{"zt_an_el", {0x82, 0x01, 0x00}, "LoadEventLog: ", "a header cut short"},
                      BadFile{"zt_an_el", NestedDeep({0x81}), "LoadEventLog: ", "nested deep inside the list"},
                      BadFile{"zt_an_us", NestedDeep({}), "LoadUserProperties: ", "nested deep"},
                      BadFile{"zt_an_us", NestedDeep({0xa1, 0x61, 0x6b, 0x82, 0x10}), "LoadUserProperties: ",
                              "a list value nested deep"}),
    [](const ::testing::TestParamInfo<BadFile>& info) {
        // The file name is part of the case name because "nested deep" occurs for both files, and
        // GoogleTest needs unique names within a suite.
        return testing_support::CaseName(std::string(info.param.name) + " " + info.param.what);
    });

struct UnreadableFile {
    // Used unchanged as the test name, so letters, digits and underscores only. The test body also
    // compares it with "no_permission", so renaming that case would disable its skip.
    const char* what;
    const char* name;
    const char* prefix;
    // A plain function pointer: the lambdas in the table convert to it only as long as they
    // capture nothing.
    void (*make)(const std::string& path);
};

void PrintTo(const UnreadableFile& c, std::ostream* os) { *os << c.name << ": " << c.what; }

class UnreadableFileTest : public LocalStoreTest, public ::testing::WithParamInterface<UnreadableFile> {};

// A file that is there but cannot be read is not a fresh device: the error line at every level.
TEST_P(UnreadableFileTest, IsReportedAsAFailureNotAsMissing) {
    const UnreadableFile& c = GetParam();
    if (std::string(c.what) == "no_permission" && ::geteuid() == 0) GTEST_SKIP() << "root reads any file";
    c.make(data.File(c.name));
    LogCapture log;
    Start(LogLevel::FATAL);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].kind, engine::LogKind::Error);
    // "cannot " sets this apart from the "Could not find file" line of a fresh device.
    EXPECT_EQ(log.Lines()[0].text.rfind(std::string(c.prefix) + "cannot ", 0), 0u) << log.Lines()[0].text;
}

// Three ways to be present yet unreadable: a link to itself never resolves, a folder has no bytes
// to read as a file, and a file without permissions refuses to open.
INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableFileTest,
    ::testing::Values(
        UnreadableFile{"link_loop", "zt_an_el", "LoadEventLog: ",
                       [](const std::string& path) { std::filesystem::create_symlink(path, path); }},
        UnreadableFile{"folder", "zt_an_us", "LoadUserProperties: ",
                       [](const std::string& path) { std::filesystem::create_directory(path); }},
        UnreadableFile{"no_permission", "zt_an_el", "LoadEventLog: ",
                       [](const std::string& path) {
                           // The temporary stream has closed by the end of this statement, before
                           // the permissions go.
                           std::ofstream(path) << "x";
                           std::filesystem::permissions(path, std::filesystem::perms::none);
                       }}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(LocalStoreTest, PauseSavesTheLogResumeDoesNotAndAFailedSaveKeepsMemory) {
    Start();
    scene->SendApplicationPause(false);
    // Without this wait, a missing file could just mean that a save was still under way.
    ASSERT_TRUE(Analytics::WaitForSaves(5));
    EXPECT_FALSE(std::filesystem::exists(data.File("zt_an_el")));
    scene->SendApplicationPause(true);
    ASSERT_TRUE(Analytics::WaitForSaves(5));
    std::vector<std::string> saved;
    std::string error;
    ASSERT_EQ(LocalStore::LoadEventLog(data.File("zt_an_el"), saved, error), LocalStore::Load::Ok);
    EXPECT_EQ(saved, Analytics::EventLog());

    std::filesystem::create_directory(data.File("zt_an_el.tmp"));  // the temporary cannot be made
    // Capturing starts after the good save, so the single line expected below belongs to the
    // failed one.
    LogCapture log;
    Analytics::LogEvent("more");
    scene->SendApplicationPause(true);
    ASSERT_TRUE(Analytics::WaitForSaves(5));
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].text.rfind("SaveEventLog: ", 0), 0u);
    // install, session_start and "more": the failed save dropped nothing from memory.
    EXPECT_EQ(Analytics::EventLog().size(), 3u);
    std::vector<std::string> still;
    LocalStore::LoadEventLog(data.File("zt_an_el"), still, error);
    EXPECT_EQ(still, saved) << "the last good file survives a failed save";
    // With the obstacle gone, another pause is enough to save the log, including the event logged
    // before the failure.
    std::filesystem::remove(data.File("zt_an_el.tmp"));
    scene->SendApplicationPause(true);
    ASSERT_TRUE(Analytics::WaitForSaves(5));
    LocalStore::LoadEventLog(data.File("zt_an_el"), still, error);
    // `still` held two records from the load above, so a count of three also shows that loading
    // replaces the vector's content instead of adding to it.
    EXPECT_EQ(still.size(), 3u);
}

struct ListShape {
    const char* what;
    size_t records, length;  // how many records, of how many bytes each
};

void PrintTo(const ListShape& c, std::ostream* os) { *os << c.what << ": " << c.records << " of " << c.length << " bytes"; }

class EventLogShapeTest : public ::testing::TestWithParam<ListShape> {
protected:
    testing_support::TempDir data;
};

// The heads of the list and of its texts change form at 24, 256, 65,536 and
// 2^32: each side of every edge comes back whole, whichever way the file was written.
TEST_P(EventLogShapeTest, ComesBackWholeOnEachSideOfTheCountEdges) {
    const ListShape& c = GetParam();
    std::vector<std::string> records(c.records);
    // Neighbouring records differ by letter (record 0 is all 'a', 25 all 'z', 26 'a' again), so a
    // shifted or swapped record shows up unless the texts are empty.
    for (size_t i = 0; i < records.size(); ++i) records[i] = std::string(c.length, static_cast<char>('a' + i % 26));
    // The views point into `records`, which must stay unchanged until both files are written.
    const std::vector<std::string_view> views(records.begin(), records.end());
    std::string error;
    // Half the records count as in flight, rounded down: 12 of 25, 0 of 1. The number may not
    // exceed the record count, or the loader would reject the file as damaged.
    ASSERT_TRUE(LocalStore::WriteEventLog(data.File("written"), 9, records.size() / 2, views, error)) << error;
    FileBytes bytes;
    // The second way to the same content: encode into memory, then write the finished bytes.
    LocalStore::EncodeEventLog(9, records.size() / 2, views, bytes);
    ASSERT_TRUE(LocalStore::WriteFile(data.File("encoded"), bytes, error)) << error;
    for (const char* name : {"written", "encoded"}) {
        EventLogFile file;
        ASSERT_EQ(LocalStore::LoadEventLog(data.File(name), file, error), LocalStore::Load::Ok) << name << ": " << error;
        EXPECT_EQ(file.records, records) << name;
        EXPECT_EQ(file.lastGeneration, 9u) << name;
        EXPECT_EQ(file.inFlight, records.size() / 2) << name;
    }
}

// Counts cross their edges with short texts and lengths cross theirs with three records, which
// keeps the files small: the longest texts make 3 x 65536 = 196608 bytes.
INSTANTIATE_TEST_SUITE_P(
    Edges, EventLogShapeTest,
    ::testing::Values(ListShape{"none", 0, 10}, ListShape{"one", 1, 10}, ListShape{"23_records", 23, 10},
                      ListShape{"24_records", 24, 10}, ListShape{"25_records", 25, 10}, ListShape{"255_records", 255, 3},
                      ListShape{"256_records", 256, 3}, ListShape{"65535_records", 65535, 1},
                      ListShape{"65536_records", 65536, 1}, ListShape{"empty_texts", 30, 0},
                      ListShape{"texts_of_23", 3, 23}, ListShape{"texts_of_24", 3, 24}, ListShape{"texts_of_255", 3, 255},
                      ListShape{"texts_of_256", 3, 256}, ListShape{"texts_of_65536", 3, 65536}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(LocalStoreTest, AnEarlierBuildsBareListOfRecordsStillLoads) {
    // The list holds the records themselves, with no generation or in-flight count beside them, so
    // the loader has to tell the two layouts apart.
    Write("zt_an_el", {0x82, 0x67, '{', '"', 'a', '"', ':', '1', '}', 0x67, '{', '"', 'b', '"', ':', '2', '}'});
    EventLogFile file;
    std::string error;
    ASSERT_EQ(LocalStore::LoadEventLog(data.File("zt_an_el"), file, error), LocalStore::Load::Ok) << error;
    EXPECT_EQ(file.records, (std::vector<std::string>{"{\"a\":1}", "{\"b\":2}"}));
    EXPECT_EQ(file.lastGeneration, 0u) << "it names no generation: the journal is all newer";
}
