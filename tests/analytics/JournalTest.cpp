/*
 * Checks the journal that carries analytics records logged since the last whole save over a
 * process that dies. Some tests drive the package itself, with Start, a pause that triggers a
 * save, and Restart standing for a kill. Others place hand-made journal files beside the saved log
 * and look at what is read back. Journal files are numbered generations, and those the saved file
 * already holds must be skipped. In nearly all tests the evidence is the order of record types,
 * since a lost, repeated or misplaced record shows there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string_view>

#include "analytics/EventJournal.h"
#include "analytics/LocalStore.h"
#include "analytics/StoredEventLog.h"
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
            // The 8 is the length of "type":" with its quotes, so start lands on the value's first
            // character and the value runs to the next quote. Each record must have the field:
            // npos + 8 would wrap round to 7 and cut out a wrong piece.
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
        // Directory iteration has no fixed order, so the names are sorted to make comparisons with
        // a literal list stable.
        std::sort(names.begin(), names.end());
        return names;
    }
    // The types of the records a start would find on disk.
    Types StoredEventLogTypes() const {
        Types types;
        // Reads the files without starting the package, so no session_start of a new run is mixed
        // into the result.
        for (const std::string& record : StoredEventLog::Read(data.File("zt_an_el")).records) {
            const size_t start = record.find("\"type\":\"") + 8;
            types.push_back(record.substr(start, record.find('"', start) - start));
        }
        return types;
    }
};



TEST_F(JournalTest, RecordsLoggedAfterTheLastSaveOutliveAProcessThatWasNeverTold) {
    Start();
    // The pause saves what is logged so far; the two events after it can come back only through
    // the journal.
    scene->SendApplicationPause(true);
    Analytics::LogEvent("after_save");
    Analytics::LogEvent("last");
    Restart();  // no pause, no quit: as after a kill
    Start();
    // The second start adds a session_start but no second install, so it recognised the earlier
    // run.
    EXPECT_EQ(LoggedTypes(), (Types{"install", "session_start", "after_save", "last", "session_start"}));
}

TEST_F(JournalTest, EveryWholeSaveStartsAnEmptyJournalSoNothingComesBackTwice) {
    Start();
    Analytics::LogEvent("one");
    scene->SendApplicationPause(true);
    // The save finishes apart from the pause call, so the directory may be inspected only after
    // this wait.
    ASSERT_TRUE(Analytics::WaitForSaves(5));
    Analytics::LogEvent("two");
    scene->SendApplicationPause(true);
    ASSERT_TRUE(Analytics::WaitForSaves(5));
    EXPECT_TRUE(JournalFiles().empty()) << "the saved file holds them all";
    Analytics::LogEvent("three");
    // The first record after a save opens a new journal file, which must hold "three" alone for
    // the final list to show each event once.
    EXPECT_EQ(JournalFiles().size(), 1u);
    Restart();
    Start();
    EXPECT_EQ(LoggedTypes(), (Types{"install", "session_start", "one", "two", "three", "session_start"}));
}

TEST_F(JournalTest, AFailedSaveKeepsTheJournalItWouldHaveReplaced) {
    Start();
    // A directory under the temporary's name blocks the save from creating its file, which is a
    // failure that can be produced at will.
    std::filesystem::create_directory(data.File("zt_an_el.tmp"));  // the save cannot make its temporary
    LogCapture log;
    scene->SendApplicationPause(true);
    ASSERT_TRUE(Analytics::WaitForSaves(5));
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].text.rfind("SaveEventLog: ", 0), 0u);
    Restart();
    // The obstacle goes away only after the restart, so the first run had no chance of a later
    // save that succeeds.
    std::filesystem::remove(data.File("zt_an_el.tmp"));
    Start();
    // The install and the first session_start were never saved, so they can only have come from
    // the journal that the failed save left in place.
    EXPECT_EQ(LoggedTypes(), (Types{"install", "session_start", "session_start"}));
}

TEST_F(JournalTest, AGenerationThatOutlivedTheSaveHoldingItIsSkippedAndRemoved) {
    Start();
    Analytics::LogEvent("one");
    std::string generation;
    ASSERT_EQ(JournalFiles(), (std::vector<std::string>{"zt_an_el.j1"}));
    std::ifstream(data.File("zt_an_el.j1"), std::ios::binary) >> std::noskipws >> generation;
    scene->SendApplicationPause(true);
    ASSERT_TRUE(Analytics::WaitForSaves(5));
    ASSERT_TRUE(JournalFiles().empty());
    // As if the process died between the save's rename and the removal.
    std::ofstream(data.File("zt_an_el.j1"), std::ios::binary) << generation;
    Restart();
    Start();
    EXPECT_EQ(LoggedTypes(), (Types{"install", "session_start", "one", "session_start"})) << "each record once";
    // The second start logs its own session_start, and that record goes into generation 2 instead
    // of reusing the number 1.
    EXPECT_EQ(JournalFiles(), (std::vector<std::string>{"zt_an_el.j2"})) << "the left-over generation is gone";
}

TEST_F(JournalTest, GenerationNumbersNearTheirEndStartAgainAndLoseNothing) {
    std::string bytes;
    EventJournal::AppendEntry(bytes, "{\"type\":\"first\"}");
    EventJournal::AppendEntry(bytes, "{\"type\":\"second\"}");
    // This is 2^64 - 1, the largest unsigned 64-bit number, so the generation after it cannot
    // simply be one higher.
    std::ofstream(data.File("zt_an_el.j18446744073709551615"), std::ios::binary) << bytes;
    Start();
    // Replayed records come ahead of those of the new run. With no saved file present, the run
    // also counts as an install.
    EXPECT_EQ(LoggedTypes(), (Types{"first", "second", "install", "session_start"}));
    Analytics::LogEvent("after");
    Restart();  // a kill: what the journal holds comes back, in order
    Start();
    const Types expected{"first", "second", "install", "session_start", "after", "session_start"};
    EXPECT_EQ(LoggedTypes(), expected);
    // After this save the file holds the records, and the next start must not read them from the
    // journal as well.
    scene->SendApplicationPause(true);
    ASSERT_TRUE(Analytics::WaitForSaves(5));
    Restart();
    Start();
    Types again = expected;
    again.push_back("session_start");
    EXPECT_EQ(LoggedTypes(), again) << "replayed once, then held by the saved file";
    // A name shorter than "zt_an_el.j1000" has at most three digits, which shows that the
    // numbering began again from a small number.
    for (const std::string& name : JournalFiles()) EXPECT_LT(name.size(), std::string("zt_an_el.j1000").size()) << name;
}

TEST_F(JournalTest, ASaveWakesTheWriterAtOnce) {
    Start();
    // The saves fail at their first step (their temporary cannot be made), so no disk flush is waited for.
    std::filesystem::create_directory(data.File("zt_an_el.tmp"));
    LogCapture log;
    for (int save = 0; save < 5; ++save) {
        scene->SendApplicationPause(true);
        // The wait also ends for a save that failed. Its short limit of 0.2 seconds is what proves
        // that the writer was woken by the request.
        EXPECT_TRUE(Analytics::WaitForSaves(0.2)) << "save " << save << " waited for the writer's next round";
    }
    // One line for each failed save: five lines show that all five requests were attempted and
    // none was merged into another.
    EXPECT_EQ(log.Lines().size(), 5u);
}

struct JournalBytes {
    const char* what;
    std::string tail;       // written after two whole entries
    Types kept;             // what is read of the tail
    bool damaged;           // one error line; otherwise a torn end, ignored
};

void PrintTo(const JournalBytes& c, std::ostream* os) { *os << c.what << (c.damaged ? " (damage)" : " (a torn end)"); }

// The fixture already derives from GoogleTest's Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class JournalReplayTest : public JournalTest, public ::testing::WithParamInterface<JournalBytes> {};

TEST_P(JournalReplayTest, KeepsEveryWholeEntryAroundATornOrBadStretch) {
    std::string bytes;
    EventJournal::AppendEntry(bytes, "{\"type\":\"first\"}");
    EventJournal::AppendEntry(bytes, "{\"type\":\"second\"}");
    bytes += GetParam().tail;
    // Generation 7 stands alone, with no saved file and no earlier generations, and must be picked
    // up all the same.
    std::ofstream(data.File("zt_an_el.j7"), std::ios::binary) << bytes;
    LogCapture log;
    Start(Zentrofa::Analytics::LogLevel::FATAL);
    Types expected{"first", "second"};
    expected.insert(expected.end(), GetParam().kept.begin(), GetParam().kept.end());
    expected.insert(expected.end(), {"install", "session_start"});
    EXPECT_EQ(LoggedTypes(), expected);
    EXPECT_EQ(log.Lines().size(), GetParam().damaged ? 1u : 0u);
    // EXPECT_EQ does not end the test on failure, so the emptiness check keeps the index below
    // from reading past an empty list.
    if (GetParam().damaged && !log.Lines().empty()) {
        EXPECT_EQ(log.Lines()[0].text.rfind("LoadEventLog: the journal", 0), 0u) << log.Lines()[0].text;
    }
    // Moves the replayed records into the saved file. The start that follows must then find
    // neither the records nor the damage in a journal again.
    scene->SendApplicationPause(true);
    ASSERT_TRUE(Analytics::WaitForSaves(5));
    Restart();
    LogCapture again;
    Start(Zentrofa::Analytics::LogLevel::FATAL);
    expected.push_back("session_start");
    EXPECT_EQ(LoggedTypes(), expected) << "replayed once, then held by the saved file";
    EXPECT_TRUE(again.Lines().empty()) << "the damage is reported once";
}

std::string Entry(const char* type) {
    std::string entry;
    EventJournal::AppendEntry(entry, std::string("{\"type\":\"") + type + "\"}");
    return entry;
}

// The length word and the sum take the first eight bytes. Keeping 3 tears the entry inside its
// length, while keeping 12 leaves the header whole and tears the text.
std::string EntryCut(size_t keep) { return Entry("third").substr(0, keep); }

std::string EntryWithBadSum() {
    std::string entry = Entry("third");
    // Byte 5 lies in the sum, which fills bytes 4 to 7. One flipped bit there makes the check fail
    // while the length stays right, so a reader can still tell where the next entry begins.
    entry[5] ^= 0x40;
    return entry;
}

// An entry as an earlier build wrote it: the length, then the CRC-32 of the text alone.
std::string EarlierEntry(const std::string& text) {
    // The common CRC-32 in its reflected form, worked out bit by bit: it starts from all ones and
    // is inverted at the end.
    uint32_t crc = 0xFFFFFFFFu;
    for (const char ch : text) {
        // Without the cast, a byte above 127 could be sign-extended and disturb the upper 24 bits
        // of the sum.
        crc ^= static_cast<unsigned char>(ch);
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    crc ^= 0xFFFFFFFFu;
    std::string entry;
    for (const uint32_t word : {static_cast<uint32_t>(text.size()), crc}) {
        // Lowest byte first: the 16 characters of {"type":"third"} give the length bytes 10 00 00
        // 00 in hex.
        for (int i = 0; i < 4; ++i) entry += static_cast<char>((word >> (8 * i)) & 0xFF);
    }
    return entry + text;
}

// Eight zero bytes are a trap for the reader: in the earlier layout they are a length of 0 with
// the sum 0, and the CRC-32 of an empty text is indeed 0. They must still produce no record.
std::string Zeros(size_t n) { return std::string(n, '\0'); }

// A bad stretch with nothing whole behind it passes as a torn end and is ignored silently. Once a
// whole entry follows, it is damage, and two such stretches still give one error line. The absurd
// length counts as damage even with nothing readable after it. Its string needs the explicit size
// of 8, because the literal would otherwise end at its first zero byte.
INSTANTIATE_TEST_SUITE_P(
    Tails, JournalReplayTest,
    ::testing::Values(JournalBytes{"torn_header", EntryCut(3), {}, false},
                      JournalBytes{"torn_text", EntryCut(12), {}, false},
                      JournalBytes{"last_entry_with_a_bad_sum", EntryWithBadSum(), {}, false},
                      JournalBytes{"eight_zero_bytes", Zeros(8), {}, false},
                      JournalBytes{"a_zero_filled_block", Zeros(4096), {}, false},
                      JournalBytes{"torn_text_then_zeros", EntryCut(12) + Zeros(500), {}, false},
                      JournalBytes{"bad_sum_with_more_behind", EntryWithBadSum() + Entry("fourth"), {"fourth"}, true},
                      JournalBytes{"zeros_with_more_behind", Zeros(64) + Entry("third"), {"third"}, true},
                      JournalBytes{"two_damaged_stretches",
                                   "not an entry at all" + Entry("third") + EntryWithBadSum() + Entry("fifth"),
                                   {"third", "fifth"}, true},
                      JournalBytes{"absurd_length", std::string("\xff\xff\xff\xff\0\0\0\0", 8) + "xx", {}, true},
                      JournalBytes{"entries_of_an_earlier_build",
                                   EarlierEntry("{\"type\":\"third\"}") + EarlierEntry("{\"type\":\"fourth\"}"),
                                   {"third", "fourth"}, false}),
    [](const auto& info) { return std::string(info.param.what); });

// The turns of an upload, as a start finds them after a kill.
struct TurnsCase {
    const char* what;
    std::string entries;  // after a file that holds "a" (an upload's batch in flight when `inFlight`)
    bool inFlight;
    Types found;
};

void PrintTo(const TurnsCase& c, std::ostream* os) { *os << c.what; }

class JournalTurnsTest : public JournalTest, public ::testing::WithParamInterface<TurnsCase> {};

TEST_P(JournalTurnsTest, AConfirmedBatchStaysOutAFailedOneGoesBehindACutOffOneFirst) {
    const TurnsCase& c = GetParam();
    std::string error;
    // The saved file is written with the number 4, between the two journals below: generation 5
    // has to be replayed and generation 3 has to be skipped. The argument after it is the number
    // of records in flight, here the single "a" or none.
    ASSERT_TRUE(LocalStore::WriteEventLog(data.File("zt_an_el"), 4, c.inFlight ? 1 : 0, {"{\"type\":\"a\"}"}, error));
    std::ofstream(data.File("zt_an_el.j5"), std::ios::binary) << c.entries;
    // No expected list contains this type, so reading the older generation by mistake fails every
    // case.
    std::ofstream(data.File("zt_an_el.j3"), std::ios::binary) << Entry("held_by_the_file");
    EXPECT_EQ(StoredEventLogTypes(), c.found);
}

// Builds an entry that has a kind but no text, which is how the turns of an upload are noted
// between the records.
std::string Mark(EventJournal::Kind kind) {
    std::string entry;
    EventJournal::AppendEntry(entry, kind);
    return entry;
}

const std::string kStarted = Mark(EventJournal::Kind::UploadStarted);
const std::string kConfirmed = Mark(EventJournal::Kind::UploadConfirmed);
const std::string kFailed = Mark(EventJournal::Kind::UploadFailed);

// In "failed", the start puts "a" in flight, "b" is logged meanwhile, and the failure moves "a"
// behind it: b, a. Without an outcome, "a" keeps its place in front. A new start after a cut-off
// one takes the whole log, so its confirmation removes both "a" and "b" and leaves only "c". A
// confirmation or failure with no start before it changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Turns, JournalTurnsTest,
    ::testing::Values(TurnsCase{"records_only", Entry("b"), false, {"a", "b"}},
                      TurnsCase{"confirmed", kStarted + Entry("b") + kConfirmed, false, {"b"}},
                      TurnsCase{"confirmed_after_a_save_during_the_upload", Entry("b") + kConfirmed, true, {"b"}},
                      TurnsCase{"failed", kStarted + Entry("b") + kFailed, false, {"b", "a"}},
                      TurnsCase{"cut_off", kStarted + Entry("b"), false, {"a", "b"}},
                      TurnsCase{"cut_off_then_a_new_start", Entry("b") + kStarted + Entry("c"), true, {"a", "b", "c"}},
                      TurnsCase{"cut_off_then_a_confirmed_start", Entry("b") + kStarted + kConfirmed + Entry("c"), true, {"c"}},
                      TurnsCase{"a_turn_without_its_start", kConfirmed + Entry("b") + kFailed, false, {"a", "b"}}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace

// The journal's bytes on disk are a format: a generation an earlier process
// wrote is read by this build as it was meant. Each entry below was made by
// hand from the format (the word with its length, the CRC-32 of the word and
// the payload, the kind and the text), not by the writer under test.
TEST_F(JournalTest, GoldenEntriesOfEveryKindAreReadAndWrittenByteForByte) {
    using namespace std::literals;
    // Each entry is paired with the call that should write the same bytes. The last has no call
    // because that layout is only read.
    const std::pair<std::string_view, std::function<void(std::string&)>> golden[] = {
        {"\x0d\x00\x00\x10\x47\x9f\xc2\x51\x72\x7b\x22\x74\x79\x70\x65\x22\x3a\x22\x61\x22\x7d"sv,
         [](std::string& out) { EventJournal::AppendEntry(out, R"({"type":"a"})"); }},
        {"\x01\x00\x00\x10\x7a\xec\x8c\x78\x73"sv,
         [](std::string& out) { EventJournal::AppendEntry(out, EventJournal::Kind::UploadStarted); }},
        {"\x01\x00\x00\x10\x1e\xfc\x3b\x65\x63"sv,
         [](std::string& out) { EventJournal::AppendEntry(out, EventJournal::Kind::UploadConfirmed); }},
        {"\x0d\x00\x00\x10\x1e\x21\x84\x53\x72\x7b\x22\x74\x79\x70\x65\x22\x3a\x22\x62\x22\x7d"sv,
         [](std::string& out) { EventJournal::AppendEntry(out, R"({"type":"b"})"); }},
        {"\x0d\x00\x00\x10\x29\x4b\x46\x52\x72\x7b\x22\x74\x79\x70\x65\x22\x3a\x22\x63\x22\x7d"sv,
         [](std::string& out) { EventJournal::AppendEntry(out, R"({"type":"c"})"); }},
        // An upload that took the first record of the log only.
        {"\x05\x00\x00\x10\x00\xae\x86\xa9\x73\x01\x00\x00\x00"sv,
         [](std::string& out) { EventJournal::AppendEntry(out, EventJournal::Kind::UploadStarted, "\x01\x00\x00\x00"sv); }},
        {"\x01\x00\x00\x10\x91\x08\x51\x15\x66"sv,
         [](std::string& out) { EventJournal::AppendEntry(out, EventJournal::Kind::UploadFailed); }},
        // A record as the first builds wrote it: the length alone, the sum of the text alone.
        {"\x0c\x00\x00\x00\xcf\x3c\x97\x4b\x7b\x22\x74\x79\x70\x65\x22\x3a\x22\x64\x22\x7d"sv, nullptr},
    };
    std::string bytes;
    for (size_t i = 0; i < std::size(golden); ++i) {
        const auto& [entry, write] = golden[i];
        // The journal is built from the hand-made bytes, not from the writer's output, so the
        // reading is tested even when the writer's check below fails.
        bytes += entry;
        if (!write) continue;
        std::string written;
        write(written);
        EXPECT_EQ(written, entry) << "the writer's bytes for entry " << i;
    }
    std::ofstream(data.File("zt_an_el.j1"), std::ios::binary) << bytes;
    // No saved file exists here, so everything found comes from replaying this one journal from
    // its first entry to its last.
    const StoredEventLog::Found found = StoredEventLog::Read(data.File("zt_an_el"));
    EXPECT_TRUE(found.journalErrors.empty()) << (found.journalErrors.empty() ? "" : found.journalErrors.front());
    // a is confirmed; the upload of b fails and b goes behind c; d comes last.
    EXPECT_EQ(found.records, (std::vector<std::string>{R"({"type":"c"})", R"({"type":"b"})", R"({"type":"d"})"}));
}
