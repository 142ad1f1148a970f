// The SQLite store is what was answered: its files are the owner's alone; a
// damaged file refuses the start and is left as it was; a file deleted or
// replaced under the collector, or found malformed while writing, stops
// every later write (503) with one line; a full disk still starts and
// answers 503 until there is room; a failed group fails all its batches.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "CollectorTestSupport.h"
#include "collector/wire/BatchReader.h"

namespace {

using namespace collector_testing;

// ---- a disk that can be full: SQLite's file layer with writes that fail on demand ----

class FullDisk {
public:
    // The value for SqliteOptions::vfs that sends a store through this layer. It works only after
    // Register().
    static constexpr const char* kName = "glowshot_full_disk";
    // One switch for each file opened through this layer. It is atomic so that a store thread may
    // read it while the test flips it.
    static std::atomic<bool>& Full() {
        static std::atomic<bool> full{false};
        return full;
    }
    // Copies SQLite's default layer and changes its name, its file size and its xOpen. What is
    // left, such as deleting files or reading the clock, stays the default's own. Later calls do
    // nothing, because the static is initialised once.
    static void Register() {
        static const bool once = [] {
            // SQLite keeps the pointer it is given at registration, so the layer has to outlive
            // this call. Hence a static, not a local.
            static sqlite3_vfs vfs = *sqlite3_vfs_find(nullptr);
            Base() = sqlite3_vfs_find(nullptr);
            vfs.zName = kName;
            // SQLite allocates this many bytes for each file it opens, so one block holds a File
            // and, behind it, the default layer's own file structure.
            vfs.szOsFile = static_cast<int>(sizeof(File)) + Base()->szOsFile;
            vfs.xOpen = Open;
            // The 0 leaves the default layer as the default: stores opened without naming kName
            // never meet the full disk.
            sqlite3_vfs_register(&vfs, 0);
            return true;
        }();
        (void)once;
    }

private:
    struct File {
        // Must stay the first member: SQLite only knows the sqlite3_file at the start of the
        // block, and the casts between the two types rely on the same address.
        sqlite3_file base;
        sqlite3_file* real;  // the default layer's file, right after this one
    };
    static sqlite3_vfs*& Base() {
        static sqlite3_vfs* base = nullptr;
        return base;
    }
    static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

    // Opens the file through the default layer into the space behind File, then puts this layer's
    // method table in front. The default's function must be handed Base(), not the copied layer
    // SQLite passes in.
    static int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out) {
        File* file = reinterpret_cast<File*>(f);
        file->real = reinterpret_cast<sqlite3_file*>(file + 1);
        const int rc = Base()->xOpen(Base(), name, file->real, flags, out);
        // SQLite calls xClose only on a file whose pMethods is set, so null after a failed open
        // keeps the forwarders away from a file that was not opened.
        file->base.pMethods = rc == SQLITE_OK ? Methods(file->real->pMethods) : nullptr;
        return rc;
    }
    // The table is built once, from the first file opened, and shared by the later ones. Each
    // forwarder looks up the methods of the file it is called on, so a file whose own table
    // differs still reaches its own functions.
    static const sqlite3_io_methods* Methods(const sqlite3_io_methods* real) {
        static sqlite3_io_methods m = [real] {
            sqlite3_io_methods m = *real;
            m.xClose = [](sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); };
            m.xRead = [](sqlite3_file* f, void* p, int n, sqlite3_int64 at) { return Real(f)->pMethods->xRead(Real(f), p, n, at); };
            // The one method that changes behaviour: while the disk is "full" it reports
            // SQLITE_FULL and leaves the file untouched. Reads, locks and syncs still pass, so a
            // store can be opened and counted in that state.
            m.xWrite = [](sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
                return Full() ? SQLITE_FULL : Real(f)->pMethods->xWrite(Real(f), p, n, at);
            };
            m.xTruncate = [](sqlite3_file* f, sqlite3_int64 n) { return Real(f)->pMethods->xTruncate(Real(f), n); };
            m.xSync = [](sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); };
            m.xFileSize = [](sqlite3_file* f, sqlite3_int64* n) { return Real(f)->pMethods->xFileSize(Real(f), n); };
            m.xLock = [](sqlite3_file* f, int l) { return Real(f)->pMethods->xLock(Real(f), l); };
            m.xUnlock = [](sqlite3_file* f, int l) { return Real(f)->pMethods->xUnlock(Real(f), l); };
            m.xCheckReservedLock = [](sqlite3_file* f, int* r) { return Real(f)->pMethods->xCheckReservedLock(Real(f), r); };
            m.xFileControl = [](sqlite3_file* f, int op, void* a) { return Real(f)->pMethods->xFileControl(Real(f), op, a); };
            m.xSectorSize = [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); };
            m.xDeviceCharacteristics = [](sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); };
            // Write-ahead logging keeps its index in shared memory obtained here. It does not pass
            // through xWrite, so the switch does not affect it.
            m.xShmMap = [](sqlite3_file* f, int page, int size, int extend, void volatile** p) {
                return Real(f)->pMethods->xShmMap(Real(f), page, size, extend, p);
            };
            m.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
                return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
            };
            m.xShmBarrier = [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); };
            m.xShmUnmap = [](sqlite3_file* f, int del) { return Real(f)->pMethods->xShmUnmap(Real(f), del); };
            m.xFetch = [](sqlite3_file* f, sqlite3_int64 at, int n, void** p) { return Real(f)->pMethods->xFetch(Real(f), at, n, p); };
            m.xUnfetch = [](sqlite3_file* f, sqlite3_int64 at, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), at, p); };
            return m;
        }();
        return &m;
    }
};

// ---- shared ----

Batch Read(const std::vector<std::string>& records) {
    // Joins the records into one JSON array: two records a and b give [a,b], and an empty list
    // gives [].
    std::string json = "[";
    for (size_t i = 0; i < records.size(); ++i) json += (i ? "," : "") + records[i];
    BatchReading r = BatchReader().ReadJson(json + "]");
    // EXPECT, because gtest's ASSERT macros return without a value and this function has to return
    // a batch.
    EXPECT_TRUE(r.ok()) << r.reason;
    r.batch.receivedMs = 1;
    // The batch is a member of a local, which a plain return would copy; the move has to be
    // spelled out.
    return std::move(r.batch);
}

// Gives n records one millisecond apart: n = 3 passes from, from + 1 and from + 2. Tests use a
// different sid for each batch to keep their records distinct.
std::vector<std::string> Records(const std::string& sid, int n, int64_t from = 1704067200000) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(MakeRecord("level_start", from + i, sid, "\"level_id\":\"101\""));
    return out;
}

int64_t Stored(RecordStore& store) { return InProcessCollector::Total(store.Counts({})); }

// Counts occurrences, not lines: a line that holds the text twice counts as two.
int Lines(const std::string& log, const std::string& part) {
    int n = 0;
    for (size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) ++n;
    return n;
}

// The permission bits alone, without the file type. A missing file gives 0, so it fails a
// comparison with 0600 or 0700 instead of passing unnoticed.
mode_t Mode(const std::string& path) {
    struct stat s {};
    return stat(path.c_str(), &s) == 0 ? s.st_mode & 0777 : 0;
}

// A store of a few thousand records, closed: its file alone holds them.
void MakeStore(const std::string& path, int records = 3000) {
    std::string error;
    auto store = SqliteStore::Open(path, error);
    // A failed ASSERT leaves this helper only; the calling test goes on.
    ASSERT_TRUE(store) << error;
    const Batch batch = Read(Records("made", records));
    ASSERT_TRUE(store->Write({&batch}).at(0).ok);
}

// Random bytes over the file from `from` for `length` bytes.
void Scribble(const std::string& path, size_t from, size_t length) {
    // Opening with both in and out keeps the existing content; out alone would empty the file
    // first.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    // The fixed seed gives the same noise on each run, and the same bytes again for each call of
    // equal length.
    std::mt19937 random(7);
    std::string noise(length, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    // The range is not cut to the file: noise that runs past the end makes the file longer.
    f.seekp(static_cast<std::streamoff>(from));
    f.write(noise.data(), static_cast<std::streamsize>(noise.size()));
}

// The pages (4 KiB, counted from 1) of one table or index, from SQLite's own page map.
std::vector<int64_t> PagesOf(const std::string& path, const char* name) {
    // The list is empty when the name has no pages, but also when the file cannot be opened or
    // this SQLite was built without dbstat.
    sqlite3* db = nullptr;
    std::vector<int64_t> pages;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT pageno FROM dbstat WHERE name = ?1", -1, &s, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(s, 1, name, -1, SQLITE_STATIC);
            while (sqlite3_step(s) == SQLITE_ROW) pages.push_back(sqlite3_column_int64(s, 0));
        }
        // The statement goes before the connection, since sqlite3_close refuses while one is still
        // open. Both calls accept null, so the failure paths need no branch of their own.
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return pages;
}

// ---- the tests ----

TEST(StoreSafetyTest, TheFilesAreTheOwnersAlone) {
    testing_support::TempDir folder;
    StoreSettings settings;
    // Two levels that do not exist yet, so the modes checked below are those of folders the store
    // itself had to create.
    settings.dataDir = folder.File("a/data");
    std::string error;
    auto store = OpenStore(settings, error);
    ASSERT_TRUE(store) << error;
    const Batch batch = Read(Records("s", 3));
    ASSERT_TRUE(store->Write({&batch}).at(0).ok);
    EXPECT_EQ(Mode(folder.File("a")), 0700u);
    EXPECT_EQ(Mode(settings.dataDir), 0700u);
    // The -wal and -shm files belong to an open store and SQLite normally removes them at the last
    // close, so they are checked after a write and before the reset.
    for (const char* file : {"records.sqlite", "records.sqlite-wal", "records.sqlite-shm"}) {
        EXPECT_EQ(Mode(settings.dataDir + "/" + file), 0600u) << file;
    }
    store.reset();
    // A store made before, open to all, is narrowed at the next start.
    chmod(settings.dataDir.c_str(), 0755);
    chmod((settings.dataDir + "/records.sqlite").c_str(), 0644);
    store = OpenStore(settings, error);
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(Mode(settings.dataDir), 0700u);
    EXPECT_EQ(Mode(settings.dataDir + "/records.sqlite"), 0600u);
}

struct Damage {
    const char* name;
    size_t from, length;  // bytes of random noise
};
// gtest prints the parameter in its failure messages; with this it shows the case's name instead
// of raw bytes.
std::ostream& operator<<(std::ostream& out, const Damage& d) { return out << d.name; }

class DamagedStoreTest : public ::testing::TestWithParam<Damage> {};

// Runs the real program as a child, because a refused start shows in its exit status and its
// output.
TEST_P(DamagedStoreTest, RefusesToStartInOneLineAndIsLeftAsItIs) {
    testing_support::TempDir folder;
    const std::string data = folder.File("data"), path = data + "/records.sqlite";
    std::filesystem::create_directories(data);
    MakeStore(path);
    Scribble(path, GetParam().from, GetParam().length);
    // Taken after the damage, so the comparison at the end tells whether the collector changed
    // even one byte of the damaged file.
    const std::string before = ReadAll(path);
    const std::string log = folder.File("collector.log");
    const pid_t pid = Spawn({GLOWSHOT_COLLECTOR, "--plain-http", "--port", "0", "--data-dir", data}, log);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitExit(pid, 60), 2) << ReadAll(log);
    const std::string said = ReadAll(log);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("is damaged"), std::string::npos) << said;
    // Compared inside EXPECT_TRUE so that a failure prints the short message and not two binary
    // files.
    EXPECT_TRUE(ReadAll(path) == before) << "the damaged file was written";
}

// With 4 KiB pages, offset 4096 is the start of page 2, and 32 pages reach page 33. Offset 200 *
// 1024 is 50 whole pages in, so that noise covers the 16 pages 51 to 66. The header case
// overwrites SQLite's 100-byte file header.
INSTANTIATE_TEST_SUITE_P(Stores, DamagedStoreTest,
                         ::testing::Values(Damage{"Header", 0, 100}, Damage{"Pages2To33", 4096, 32 * 4096},
                                           Damage{"LastPages", 200 * 1024, 64 * 1024}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StoreSafetyTest, ALargeStoreIsCheckedWhenAskedAndStopsAtTheDamageItMeets) {
    testing_support::TempDir folder;
    const std::string path = folder.File("records.sqlite");
    MakeStore(path);
    // The records' identity index: every new record is looked up in it, and the schema stays readable.
    const std::vector<int64_t> pages = PagesOf(path, "records_identity");
    // Without this check an empty list would damage nothing and the test would go on with a sound
    // store.
    ASSERT_FALSE(pages.empty());
    // Pages count from 1, so page 5 starts at byte 4 * 4096 = 16384.
    for (const int64_t page : pages) Scribble(path, static_cast<size_t>(page - 1) * 4096, 4096);
    SqliteOptions large;  // as if the file were too large to read at every start
    large.checkedUpTo = 0;
    std::string error;
    bool damaged = false;
    // The same file is opened twice: with every page checked it is refused as damaged, and without
    // that check it opens, so the damage is first met by a write.
    SqliteOptions asked = large;
    asked.checkEveryPage = true;
    EXPECT_FALSE(SqliteStore::Open(path, error, asked, &damaged));
    EXPECT_TRUE(damaged) << error;
    auto store = SqliteStore::Open(path, error, large, &damaged);
    ASSERT_TRUE(store) << error;
    // Capturing starts after the store is open, so the single line counted below comes from the
    // writes.
    testing::internal::CaptureStderr();
    std::vector<bool> answers;
    for (int i = 0; i < 3; ++i) {
        // A new sid for each round makes the records new, so each has to be looked up in the
        // damaged index.
        const Batch batch = Read(Records("after" + std::to_string(i), 50));
        answers.push_back(store->Write({&batch}).at(0).ok);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answers, (std::vector<bool>{false, false, false}));
    // Three writes fail but the stop is announced once.
    EXPECT_EQ(Lines(log, "stopped taking batches"), 1) << log;
    EXPECT_NE(store->Stopped().find("malformed"), std::string::npos) << store->Stopped();
}

TEST(StoreSafetyTest, AStoreDeletedOrReplacedUnderTheCollectorAnswers503) {
    for (const bool replaced : {false, true}) {
        InProcessCollector collector({}, nullptr);
        // An accepted batch first, so the 503 answers below can only follow from what happens to
        // the file.
        EXPECT_EQ(collector.Post(FormBody(Records("before", 5))).first, 200);
        const std::string path = collector.folder().File("records.sqlite");
        if (replaced) {
            // The replacement is a sound store with records of its own, so nothing in its content
            // is a reason to refuse it.
            MakeStore(collector.folder().File("other.sqlite"), 10);
            // The rename puts another file under the same path, while a file already open stays
            // the old one, now without that name.
            std::filesystem::rename(collector.folder().File("other.sqlite"), path);
        } else {
            // Removing a name that does not exist is not an error, so it does not matter which
            // side files are there.
            for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
        }
        testing::internal::CaptureStderr();
        std::vector<int> statuses;
        for (int i = 0; i < 4; ++i) statuses.push_back(collector.Post(FormBody(Records("after" + std::to_string(i), 5))).first);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(statuses, (std::vector<int>{503, 503, 503, 503})) << (replaced ? "replaced" : "deleted");
        EXPECT_EQ(Lines(log, replaced ? "was replaced by another file" : "was deleted"), 5) << log;  // the stop, then each 503
        // Tells the stop's own line apart from the 503 lines, which repeat the reason: 1 + 4 = 5
        // above, 1 here.
        EXPECT_EQ(Lines(log, "glowshot-collector: the store"), 1) << log;
    }
}

TEST(StoreSafetyTest, AFullDiskStartsAnswersUntilThereIsRoomAndFailsAWholeGroup) {
    FullDisk::Register();
    testing_support::TempDir folder;
    const std::string path = folder.File("records.sqlite");
    // Made through the default layer, before the switch is set, so its 10 records are really on
    // disk.
    MakeStore(path, 10);
    FullDisk::Full() = true;
    SqliteOptions options;
    options.vfs = FullDisk::kName;
    std::string error;
    testing::internal::CaptureStderr();
    auto store = SqliteStore::Open(path, error, options);  // nothing written at start
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(Stored(*store), 10);
    const Batch first = Read(Records("g1", 20)), second = Read(Records("g2", 30));
    // Two failing rounds, so that the log check below shows one line for the whole full period and
    // not one for each write.
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (const WriteOutcome& o : store->Write({&first, &second})) {
            EXPECT_FALSE(o.ok);
            EXPECT_NE(o.error.find("full"), std::string::npos) << o.error;
        }
    }
    // Still the 10 from the start: no part of either batch was kept.
    EXPECT_EQ(Stored(*store), 10);
    FullDisk::Full() = false;
    // The very same batches again. That they add all 20 and 30 records shows the failed rounds
    // left none behind to be taken for duplicates; 10 + 20 + 30 gives the 60 below.
    const std::vector<WriteOutcome> outcomes = store->Write({&first, &second});
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_TRUE(outcomes[0].ok && outcomes[1].ok) << outcomes[0].error << outcomes[1].error;
    EXPECT_EQ(outcomes[0].added, 20);
    EXPECT_EQ(outcomes[1].added, 30);
    EXPECT_EQ(Stored(*store), 60);
    EXPECT_EQ(Lines(log, "the disk is full"), 1) << log;
    EXPECT_EQ(Lines(log, "there is room on the disk again"), 1) << log;
    // Unlike a damaged, deleted or replaced file, a full disk does not stop the store for good.
    EXPECT_TRUE(store->Stopped().empty());
}

TEST(StoreSafetyTest, AStoreOfTheFirstSchemaGainsTheQuarantine) {
    testing_support::TempDir folder;
    const std::string path = folder.File("records.sqlite");
    MakeStore(path, 10);
    // A plain SQLite connection, past the store's own code, turns a current file back into an old
    // one.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // As today's collector left it: no quarantine, no summaries, an index on sid.
    ASSERT_EQ(sqlite3_exec(db,
                           "DROP TABLE quarantine; DROP TABLE type_days; DROP TABLE level_days; DROP TABLE players; "
                           "DROP TABLE player_days; DROP TABLE player_levels; DROP TABLE player_groups; DROP TABLE sessions; "
                           "CREATE INDEX records_by_sid ON records(sid); PRAGMA user_version = 1",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    std::string error;
    auto store = SqliteStore::Open(path, error);
    ASSERT_TRUE(store) << error;
    std::vector<std::string> records = Records("q", 2);
    // Lacks what the other records carry, and so ends in the quarantine. The batch is still
    // accepted: 10 + 2 = 12 records are stored and one is set aside.
    records.push_back(R"({"type":"x","time":1})");
    const Batch batch = Read(records);
    ASSERT_TRUE(store->Write({&batch}).at(0).ok);
    EXPECT_EQ(Stored(*store), 12);
    EXPECT_EQ(store->Quarantine(10).records, 1);
    EXPECT_TRUE(PagesOf(path, "records_by_sid").empty()) << "the index on sid was kept";
}

}  // namespace

// The log is copied into the file while the collector runs, so it does not grow without end:
// the file itself only grows by a checkpoint.
TEST(StoreSafetyTest, TheLogIsCopiedIntoTheFileWhileWritesGoOn) {
    testing_support::TempDir folder;
    const std::string path = folder.File("records.sqlite");
    SqliteOptions options;
    // A low threshold, so that a few small batches are enough to bring on a checkpoint.
    options.checkpointFrames = 16;
    std::string error;
    auto store = SqliteStore::Open(path, error, options);
    ASSERT_TRUE(store) << error;
    // Measured after opening, so whatever the start itself writes to the file does not count as
    // growth.
    const auto before = std::filesystem::file_size(path);
    bool grown = false;
    // Ends at the first growth. The limit of 200 rounds, with 10 ms of sleep in each, makes a
    // store that never checkpoints fail instead of hang.
    for (int i = 0; i < 200 && !grown; ++i) {
        const Batch batch = Read(Records("s" + std::to_string(i), 20));
        ASSERT_TRUE(store->Write({&batch}).at(0).ok);
        // Leaves time for a copy that runs beside the writes.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        grown = std::filesystem::file_size(path) > before;
    }
    EXPECT_TRUE(grown) << "the file stayed at " << before << " bytes; the log at "
                       << std::filesystem::file_size(path + "-wal");
}
