#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "analytics/EventJournal.h"
#include "engine/Debug.h"
#include "support/AnalyticsFixture.h"

using namespace Zentrofa::Analytics;
using engine::LogCapture;

namespace {

using Types = std::vector<std::string>;

class JournalTest : public testing_support::AnalyticsFixture {
protected:
    std::vector<std::string> LoggedTypes() const {
        std::vector<std::string> types;
        for (const std::string& record : Analytics::EventLog()) {
            const size_t start = record.find("\"type\":\"") + 8;
            types.push_back(record.substr(start, record.find('"', start) - start));
        }
        return types;
    }
    std::vector<std::string> JournalFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(data.path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("zt_an_el.j", 0) == 0) names.push_back(name);
        }
        return names;
    }
};



TEST_F(JournalTest, RecordsLoggedAfterTheLastSaveOutliveAProcessThatWasNeverTold) {
    Start();
    scene->SendApplicationPause(true);
    Analytics::LogEvent("after_save");
    Analytics::LogEvent("last");
    Restart();  // no pause, no quit: as after a kill
    Start();
    EXPECT_EQ(LoggedTypes(), (Types{"install", "session_start", "after_save", "last", "session_start"}));
}

TEST_F(JournalTest, EveryWholeSaveStartsAnEmptyJournalSoNothingComesBackTwice) {
    Start();
    Analytics::LogEvent("one");
    scene->SendApplicationPause(true);
    ASSERT_TRUE(Analytics::WaitForSaves(5));
    Analytics::LogEvent("two");
    scene->SendApplicationPause(true);
    ASSERT_TRUE(Analytics::WaitForSaves(5));
    EXPECT_TRUE(JournalFiles().empty()) << "the saved file holds them all";
    Analytics::LogEvent("three");
    EXPECT_EQ(JournalFiles().size(), 1u);
    Restart();
    Start();
    EXPECT_EQ(LoggedTypes(), (Types{"install", "session_start", "one", "two", "three", "session_start"}));
}

TEST_F(JournalTest, AFailedSaveKeepsTheJournalItWouldHaveReplaced) {
    Start();
    std::filesystem::create_directory(data.File("zt_an_el.tmp"));  // the save cannot make its temporary
    LogCapture log;
    scene->SendApplicationPause(true);
    ASSERT_TRUE(Analytics::WaitForSaves(5));
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].text.rfind("SaveEventLog: ", 0), 0u);
    Restart();
    std::filesystem::remove(data.File("zt_an_el.tmp"));
    Start();
    EXPECT_EQ(LoggedTypes(), (Types{"install", "session_start", "session_start"}));
}

struct JournalBytes {
    const char* what;
    std::string tail;       // written after two whole entries
    bool damaged;           // an error line; otherwise a torn last entry, ignored
};

void PrintTo(const JournalBytes& c, std::ostream* os) { *os << c.what << (c.damaged ? " (damage)" : " (a torn end)"); }

class JournalReplayTest : public JournalTest, public ::testing::WithParamInterface<JournalBytes> {};

TEST_P(JournalReplayTest, KeepsTheWholeEntriesBeforeATornOrBadOne) {
    std::string bytes;
    EventJournal::AppendEntry(bytes, "{\"type\":\"first\"}");
    EventJournal::AppendEntry(bytes, "{\"type\":\"second\"}");
    bytes += GetParam().tail;
    std::ofstream(data.File("zt_an_el.j7"), std::ios::binary) << bytes;
    LogCapture log;
    Start(Zentrofa::Analytics::LogLevel::FATAL);
    EXPECT_EQ(LoggedTypes(), (Types{"first", "second", "install", "session_start"}));
    EXPECT_EQ(log.Lines().size(), GetParam().damaged ? 1u : 0u);
    if (GetParam().damaged && !log.Lines().empty()) {
        EXPECT_EQ(log.Lines()[0].text.rfind("LoadEventLog: the journal", 0), 0u) << log.Lines()[0].text;
    }
    scene->SendApplicationPause(true);
    ASSERT_TRUE(Analytics::WaitForSaves(5));
    Restart();
    Start(Zentrofa::Analytics::LogLevel::FATAL);
    EXPECT_EQ(LoggedTypes(), (Types{"first", "second", "install", "session_start", "session_start"}))
        << "replayed once, then held by the saved file";
}

std::string EntryCut(size_t keep) {
    std::string entry;
    EventJournal::AppendEntry(entry, "{\"type\":\"third\"}");
    return entry.substr(0, keep);
}

std::string EntryWithBadSum() {
    std::string entry;
    EventJournal::AppendEntry(entry, "{\"type\":\"third\"}");
    entry[5] ^= 0x40;
    return entry;
}

INSTANTIATE_TEST_SUITE_P(
    Tails, JournalReplayTest,
    ::testing::Values(JournalBytes{"torn_header", EntryCut(3), false},
                      JournalBytes{"torn_text", EntryCut(12), false},
                      JournalBytes{"last_entry_with_a_bad_sum", EntryWithBadSum(), false},
                      JournalBytes{"bad_sum_with_more_behind", EntryWithBadSum() + EntryCut(100), true},
                      JournalBytes{"absurd_length", std::string("\xff\xff\xff\xff\0\0\0\0", 8) + "xx", true}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
