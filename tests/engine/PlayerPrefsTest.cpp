/*
 * Checks the preferences store on real files in a temporary folder: what survives a close, a kill,
 * a damaged file and a disk that refuses writes. Most tests follow one path: write through
 * PlayerPrefs, close it, change the file or its surroundings, open it again with a log capture in
 * place, then read. Two outcomes are kept apart: a damaged store is replaced by a fresh one, while
 * a sound store that cannot be written keeps its values and the session's writes live in memory.
 * PlayerPrefs is static, so a test has to close it before it touches the file.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "engine/Debug.h"
#include "engine/PlayerPrefs.h"
#include "support/FaultyDisk.h"
#include "support/TempDir.h"

using namespace engine;
namespace fs = std::filesystem;

class PlayerPrefsTest : public ::testing::Test {
protected:
    void SetUp() override { PlayerPrefs::Open(dir.path()); }
    // Some tests have closed the store themselves by now, so this may be a second Close in a row.
    void TearDown() override { PlayerPrefs::Close(); }
    testing_support::TempDir dir;
};

TEST_F(PlayerPrefsTest, TypedValuesSurviveAReopenAndDefaultsFillTheRest) {
    PlayerPrefs::SetInt("Level", 7);
    PlayerPrefs::SetFloat("Volume", 0.25f);
    // Quotes and a semicolon would break or end a statement that had the value pasted into its
    // text; the same string must come back unchanged.
    PlayerPrefs::SetString("Name", "it's \"quoted\"; DROP TABLE prefs;");
    PlayerPrefs::SetInt("Level", 8);  // overwrite
    PlayerPrefs::Close();  // as a process that ends right after the write
    PlayerPrefs::Open(dir.path());
    // The default differs from both written values: 8 is the overwrite, 7 would be the first write
    // and 1 a lost key.
    EXPECT_EQ(PlayerPrefs::GetInt("Level", 1), 8);
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("Volume"), 0.25f);
    EXPECT_EQ(PlayerPrefs::GetString("Name"), "it's \"quoted\"; DROP TABLE prefs;");
    EXPECT_EQ(PlayerPrefs::GetInt("HighScore", 0), 0);
    // The key exists but holds a string, so -1 shows that the text is neither converted nor read
    // as 0.
    EXPECT_EQ(PlayerPrefs::GetInt("Name", -1), -1) << "another kind reads as the default";
}

TEST_F(PlayerPrefsTest, HasKeyDeleteKeyAndDeleteAll) {
    PlayerPrefs::SetInt("a", 1);
    // The second key shows that DeleteKey leaves the others alone, and then gives DeleteAll
    // something to remove.
    PlayerPrefs::SetInt("b", 2);
    EXPECT_TRUE(PlayerPrefs::HasKey("a"));
    PlayerPrefs::DeleteKey("a");
    EXPECT_FALSE(PlayerPrefs::HasKey("a"));
    EXPECT_TRUE(PlayerPrefs::HasKey("b"));
    PlayerPrefs::DeleteAll();
    EXPECT_FALSE(PlayerPrefs::HasKey("b"));
}

TEST_F(PlayerPrefsTest, DamagedStoreIsMovedAsideWithOneLineAndDefaultsFollow) {
    PlayerPrefs::SetInt("Level", 5);
    PlayerPrefs::Close();
    const fs::path file = fs::path(dir.path()) / PlayerPrefs::kFileName;
    // The whole file becomes 4096 letters, so not even the SQLite header is left.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(4096, 'x');
    // The capture has to be in place before Open, which is where the line is logged.
    LogCapture log;
    PlayerPrefs::Open(dir.path());
    // An assertion that stops the test, since the next lines index the first entry.
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].kind, LogKind::Error);
    EXPECT_NE(log.Lines()[0].text.find("damaged"), std::string::npos);
    EXPECT_EQ(PlayerPrefs::GetInt("Level", 1), 1);
    PlayerPrefs::SetInt("Level", 2);
    EXPECT_EQ(PlayerPrefs::GetInt("Level", 1), 2);
    int aside = 0;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        // The comparison adds 1 for a name with the mark and 0 for any other, so the sum counts
        // the files moved aside.
        aside += entry.path().filename().string().find(".damaged-") != std::string::npos;
    }
    EXPECT_EQ(aside, 1) << "the damaged file is kept for a look";
}

TEST_F(PlayerPrefsTest, AStoreWithABrokenIndexIsDamageToo) {
    PlayerPrefs::SetInt("Level", 5);
    PlayerPrefs::SetInt("HighScore", 900);
    PlayerPrefs::Close();
    // Two bytes of the key's index entry (its last copy in the file) change; the table row stays.
    const fs::path file = fs::path(dir.path()) / PlayerPrefs::kFileName;
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The key is stored twice, in the table row and in the index of the primary key. The next
    // assertion makes sure that the first and last copies are different places, so the change
    // below cannot hit the only one.
    const size_t at = bytes.rfind("HighScore");
    ASSERT_NE(at, std::string::npos);
    ASSERT_NE(bytes.find("HighScore"), at) << "the key is in the table and in its index";
    // Offset 7 of HighScore is its r, so the entry becomes HighScoxx. The length stays the same,
    // so nothing else in the page moves and only the index disagrees with its table.
    bytes.replace(at + 7, 2, "xx");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;

    LogCapture log;
    PlayerPrefs::Open(dir.path());
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].kind, LogKind::Error);
    EXPECT_NE(log.Lines()[0].text.find("damaged"), std::string::npos);
    EXPECT_EQ(PlayerPrefs::GetInt("Level", 1), 1) << "a fresh store";
    PlayerPrefs::SetInt("HighScore", 42);
    EXPECT_EQ(PlayerPrefs::GetInt("HighScore"), 42);
    // The second close and open show that the fresh store is on the disk and not just in memory.
    PlayerPrefs::Close();
    PlayerPrefs::Open(dir.path());
    EXPECT_EQ(PlayerPrefs::GetInt("HighScore"), 42);
}

TEST_F(PlayerPrefsTest, AProcessKilledRightAfterItsWritesKeepsThem) {
    PlayerPrefs::SetInt("Level", 3);
    PlayerPrefs::Close();  // the child opens its own connection
    // An SQLite connection must not be carried over a fork, which is why the parent closes first
    // and opens again only after the child has ended.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        PlayerPrefs::Open(dir.path());
        PlayerPrefs::SetInt("Level", 9);
        PlayerPrefs::SetString("Name", "kept");
        // Deleting a key that was never there must leave the writes before it intact.
        PlayerPrefs::DeleteKey("Missing");
        raise(SIGKILL);  // no close, no sync: what a crash or the task killer does
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Tells the intended kill from a child that ended some other way, which would prove nothing
    // about the writes.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    LogCapture log;
    PlayerPrefs::Open(dir.path());
    // Whatever files a killed process leaves beside the store must not be reported as trouble.
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(PlayerPrefs::GetInt("Level"), 9);
    EXPECT_EQ(PlayerPrefs::GetString("Name"), "kept");
}

TEST_F(PlayerPrefsTest, ASoundFileWithAnotherTableShapeIsDamageToo) {
    // Shapes a fuzzer made: each passes the integrity check yet would fail every write.
    for (const char* shape : {"CREATE TABLE prefs(x)",
                              "CREATE TABLE prefs(key TEXT PRIMARY KEY, kind INTEGER, valuA)",
                              "CREATE TABLE prefs(key TEXT, kind INTEGER, value)"}) {
        PlayerPrefs::Close();
        // Clears the folder of the last round's store, its journals and the copy moved aside, so
        // each shape starts alone.
        for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove_all(entry.path());
        const std::string file = (fs::path(dir.path()) / PlayerPrefs::kFileName).string();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        // The shapes are one lone column, a third column with the wrong name, and the right
        // columns without a primary key. SQLite itself makes each file, so only the table is
        // wrong.
        ASSERT_EQ(sqlite3_exec(db, shape, nullptr, nullptr, nullptr), SQLITE_OK) << shape;
        sqlite3_close(db);

        LogCapture log;
        PlayerPrefs::Open(dir.path());
        ASSERT_EQ(log.Lines().size(), 1u) << shape;
        EXPECT_NE(log.Lines()[0].text.find("damaged"), std::string::npos) << shape;
        // Written, closed and read again, because a value read in the same session could come from
        // memory alone.
        PlayerPrefs::SetInt("Level", 3);
        PlayerPrefs::Close();
        PlayerPrefs::Open(dir.path());
        EXPECT_EQ(PlayerPrefs::GetInt("Level", 1), 3) << shape;
    }
}

TEST_F(PlayerPrefsTest, AStoreWhoseHeaderForbidsWritingIsDamageToo) {
    // A fuzzer's find: a format write version SQLite does not know opens read-only.
    PlayerPrefs::SetInt("Level", 5);
    PlayerPrefs::Close();
    const fs::path file = fs::path(dir.path()) / PlayerPrefs::kFileName;
    {
        std::fstream io(file, std::ios::binary | std::ios::in | std::ios::out);
        // Bytes 18 and 19 of an SQLite file hold its write and read versions. The two puts fill
        // them in a row, and opening for both input and output leaves the rest of the file as it
        // was.
        io.seekp(18);
        io.put(static_cast<char>(0xc1));  // write version
        io.put(1);                        // read version: a rollback journal
    }
    LogCapture log;
    PlayerPrefs::Open(dir.path());
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].text.find("damaged"), std::string::npos) << log.Lines()[0].text;
    PlayerPrefs::SetInt("Level", 3);
    PlayerPrefs::Close();
    PlayerPrefs::Open(dir.path());
    EXPECT_EQ(PlayerPrefs::GetInt("Level", 1), 3) << "the write was kept in memory only";
}

namespace {

using Disk = testing_support::FaultyDisk;

// Looks at one folder only, without going into its subfolders, and gives bare names without their
// path.
std::set<std::string> FilesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

bool AnyMovedAside(const std::string& folder) {
    for (const auto& name : FilesIn(folder)) {
        if (name.find(".damaged-") != std::string::npos) return true;
    }
    return false;
}

}  // namespace

// A disk that cannot take writes is no damage: the player's progress stays on
// it, is still read and shown, and the session goes on in memory.
TEST_F(PlayerPrefsTest, AFullDiskOrAReadOnlyFolderKeepsTheStoredValuesAndRemovesNothing) {
    // The cause is the text the log line must carry, so each kind of refusal has to be told from
    // the other.
    const struct {
        const char* name;
        Disk::Mode mode;
        const char* cause;
    } cases[] = {{"full disk", Disk::Mode::Full, "(disk full)"}, {"read-only folder", Disk::Mode::ReadOnly, "(read-only)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A store is open at the start of every round, from SetUp or from the end of the round
        // before, and must be closed before its files are removed.
        PlayerPrefs::Close();
        for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove_all(entry.path());
        PlayerPrefs::Open(dir.path());
        PlayerPrefs::SetInt("Level", 68);
        PlayerPrefs::SetInt("HighScore", 62340);
        PlayerPrefs::SetInt("CanPlaySound", 0);
        PlayerPrefs::Close();
        // Listed after Close, so these are the files of a store at rest.
        const auto before = FilesIn(dir.path());
        {
            // The fault lasts to the end of this block. The store is closed inside it, before the
            // disk object goes.
            Disk disk(c.mode);
            LogCapture log;
            PlayerPrefs::Open(dir.path());
            ASSERT_EQ(log.Lines().size(), 1u);
            const std::string& line = log.Lines()[0].text;
            // The line must name the folder and the cause but never say damaged, the word the
            // tests above expect for a store that is replaced.
            EXPECT_NE(line.find(dir.path()), std::string::npos) << line;
            EXPECT_NE(line.find(c.cause), std::string::npos) << line;
            EXPECT_EQ(line.find("damaged"), std::string::npos) << line;
            EXPECT_EQ(PlayerPrefs::GetInt("Level", 1), 68) << "the saved level is still the player's";
            EXPECT_EQ(PlayerPrefs::GetInt("HighScore"), 62340);
            EXPECT_EQ(PlayerPrefs::GetInt("CanPlaySound", 1), 0);
            // The disk refuses this write, so 69 can only be read back from memory, and the log
            // must not grow by a second line.
            PlayerPrefs::SetInt("Level", 69);
            EXPECT_EQ(PlayerPrefs::GetInt("Level"), 69) << "the session reads what it wrote";
            EXPECT_EQ(log.Lines().size(), 1u) << "one line, not one per write";
            PlayerPrefs::Close();
        }
        EXPECT_FALSE(AnyMovedAside(dir.path()));
        // Opened without the fault, so the values come from the file: 68, and not the 69 that
        // lived only in the session.
        PlayerPrefs::Open(dir.path());
        EXPECT_EQ(PlayerPrefs::GetInt("Level"), 68) << "what was stored stays";
        EXPECT_EQ(PlayerPrefs::GetInt("HighScore"), 62340);
        PlayerPrefs::Close();
        // Every file from before must still exist; files added since would not fail this.
        for (const auto& name : before) EXPECT_TRUE(fs::exists(fs::path(dir.path()) / name)) << name;
        PlayerPrefs::Open(dir.path());
    }
}

TEST_F(PlayerPrefsTest, ADiskThatFillsDuringPlayKeepsTheSessionsWritesInMemoryWithOneLine) {
    Disk disk;
    PlayerPrefs::Open(dir.path());  // on the disk that will fill
    PlayerPrefs::SetInt("Level", 5);
    PlayerPrefs::SetInt("HighScore", 700);
    // The disk turns full while the store is open, so the trouble shows at a write and not in
    // Open.
    disk.Set(Disk::Mode::Full);
    LogCapture log;
    PlayerPrefs::SetInt("Level", 6);
    PlayerPrefs::SetInt("CanPlaySound", 0);
    // Two writes were refused but only the first is reported.
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].text.find("(disk full)"), std::string::npos) << log.Lines()[0].text;
    EXPECT_EQ(PlayerPrefs::GetInt("Level"), 6);
    EXPECT_EQ(PlayerPrefs::GetInt("CanPlaySound", 1), 0);
    EXPECT_EQ(PlayerPrefs::GetInt("HighScore"), 700) << "every value written before is still read";
    // Healthy again before the reopening, so what is read next is what the file really holds: 5
    // from before the disk filled, not the 6 kept in memory.
    disk.Set(Disk::Mode::Healthy);
    PlayerPrefs::Close();
    PlayerPrefs::Open(dir.path());
    EXPECT_EQ(PlayerPrefs::GetInt("Level"), 5) << "the stored level is untouched";
    EXPECT_FALSE(AnyMovedAside(dir.path()));
    PlayerPrefs::Close();  // before the disk goes: the store's file is opened through it
}

TEST_F(PlayerPrefsTest, ADamagedStoreThatCannotBeMovedAsideSaysSoAndStaysWhereItIs) {
    PlayerPrefs::Close();
    const fs::path file = fs::path(dir.path()) / PlayerPrefs::kFileName;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(4096, 'x');
    // Whatever second the move is stamped with, its name is taken by a folder that is not empty.
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
    // Takes seven names, from one second before now to five after: with now at 100 these are 99 to
    // 105. The spare seconds cover the time that passes before Open tries its move.
    for (auto stamp = now - 1; stamp <= now + 5; ++stamp) {
        const fs::path taken = file.string() + ".damaged-" + std::to_string(stamp);
        fs::create_directories(taken);
        // A file inside keeps the folder from being empty, so a rename cannot simply replace it.
        std::ofstream(taken / "keep") << "x";
    }
    LogCapture log;
    PlayerPrefs::Open(dir.path());
    ASSERT_EQ(log.Lines().size(), 1u);
    const std::string& line = log.Lines()[0].text;
    EXPECT_NE(line.find("could not be moved aside"), std::string::npos) << line;
    EXPECT_EQ(line.find("moved it to"), std::string::npos) << "no move is claimed: " << line;
    // The size shows that the file was neither moved nor overwritten by a fresh store.
    EXPECT_EQ(fs::file_size(file), 4096u) << "the damaged store is where it was";
    PlayerPrefs::SetInt("Level", 2);
    EXPECT_EQ(PlayerPrefs::GetInt("Level", 1), 2) << "play goes on for the session";
}

// The store file itself takes writes, but its folder lets no new file be made
// (a folder of another owner, mode r-x): the rollback journal or the write-ahead
// log cannot be made, which is the folder's doing and no damage of the store.
// Run as another user, since root may write anywhere.
TEST_F(PlayerPrefsTest, AWritableStoreInAFolderThatRefusesNewFilesIsNotMovedAside) {
    if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    constexpr uid_t kNobody = 65534;
    PlayerPrefs::Close();
    // The other user must be able to pass through the temporary folder to reach the one inside it.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    const fs::path folder = fs::path(dir.path()) / "data";
    const fs::path file = folder / PlayerPrefs::kFileName;
    // SQLite needs a different extra file in each mode: a write-ahead log for the first, a
    // rollback journal for the second.
    for (const char* journal : {"WAL", "DELETE"}) {
        SCOPED_TRACE(journal);
        fs::remove_all(folder);
        PlayerPrefs::Open(folder.string());
        PlayerPrefs::SetInt("Level", 68);
        PlayerPrefs::Close();
        {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
            // WAL mode is recorded in the database file itself, so the child's own connection
            // meets it again.
            ASSERT_EQ(sqlite3_exec(db, (std::string("PRAGMA journal_mode=") + journal).c_str(), nullptr, nullptr, nullptr),
                      SQLITE_OK);
            sqlite3_close(db);
        }
        for (const auto& entry : fs::recursive_directory_iterator(folder)) ASSERT_EQ(::chown(entry.path().c_str(), kNobody, kNobody), 0);
        // The iterator above gives what is in the folder but not the folder itself, so that needs
        // its own call.
        ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
        // Replaces the whole mode by read and enter for everybody. Even the owner may then make no
        // new file, while the store's own mode is untouched.
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // What the child found, one bit each: 0 is all well.
            if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(64);
            if (::access(file.c_str(), W_OK) != 0) _exit(65);  // the store itself must take writes
            // The bits add up to 31 at most (1 + 2 + 4 + 8 + 16), so the codes 64 and 65 above
            // cannot be mistaken for a sum of them.
            int found = 0;
            LogCapture log;
            PlayerPrefs::Open(folder.string());
            if (PlayerPrefs::GetInt("Level", 1) != 68) found |= 1;
            if (AnyMovedAside(folder.string())) found |= 2;
            if (log.Lines().size() != 1 || log.Lines()[0].text.find("damaged") != std::string::npos) found |= 4;
            if (log.Lines().empty() || log.Lines()[0].text.find("(permission denied)") == std::string::npos) found |= 8;
            PlayerPrefs::SetInt("Level", 69);
            if (PlayerPrefs::GetInt("Level") != 69) found |= 16;
            PlayerPrefs::Close();
            // A failed expectation in the child would not reach the parent's test result, so the
            // child prints its log lines and answers by exit code.
            for (const auto& line : log.Lines()) std::fprintf(stderr, "child: %s\n", line.text.c_str());
            // Ends at once without running destructors or exit handlers, so the child does not
            // remove the folder the parent still uses.
            _exit(found);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        const int found = WEXITSTATUS(status);
        if (found == 64) GTEST_SKIP() << "cannot act as another user here";
        EXPECT_EQ(found & 1, 0) << "the stored level was not read";
        EXPECT_EQ(found & 2, 0) << "the store was moved aside";
        EXPECT_EQ(found & 4, 0) << "not one line, or one that calls the store damaged";
        EXPECT_EQ(found & 8, 0) << "the line names no cause";
        EXPECT_EQ(found & 16, 0) << "the session does not read what it wrote";
        EXPECT_NE(found, 65) << "the store file itself was not writable";
        // Adds the owner's rights to the mode and leaves its other bits as they are.
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
        EXPECT_FALSE(AnyMovedAside(folder.string()));
        PlayerPrefs::Open(folder.string());
        EXPECT_EQ(PlayerPrefs::GetInt("Level"), 68) << "what was stored stays";
        PlayerPrefs::Close();
    }
    // Leaves the fixture's own store open for TearDown in place of the one in the changed folder.
    PlayerPrefs::Open(dir.path());
}
