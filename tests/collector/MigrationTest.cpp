// A store that today's collector made (schema 1: the records alone) is
// brought up to the summaries when it opens, and then answers every panel
// exactly as a store that kept them from the start.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "CollectorTestSupport.h"
#include "collector/dashboard/Dashboard.h"
#include "collector/load/LoadRun.h"
#include "collector/store/Migrations.h"
#include "collector/wire/BatchReader.h"

namespace {

using namespace glowshot::collector;
using namespace collector_testing;

constexpr int64_t D0 = 19723;  // 2024-01-01

int64_t UserVersion(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr);
    sqlite3_step(s);
    const int64_t v = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
    return v;
}

// The statement that made a table or index; empty when there is none.
std::string SchemaOf(const std::string& path, const char* name) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_schema WHERE name = ?1", -1, &s, nullptr);
    sqlite3_bind_text(s, 1, name, -1, SQLITE_STATIC);
    std::string sql;
    if (sqlite3_step(s) == SQLITE_ROW) sql = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return sql;
}

// The store as a collector of schema 1 leaves it: its tables and indexes are those of schema 1 (the identity
// by digest alone, an index by type and one of the A/B rows by day), the summaries gone.
void MakeSchemaOne(const std::string& path) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    const int rc = sqlite3_exec(db,
                                "BEGIN; DROP TABLE type_days; DROP TABLE level_days; DROP TABLE players; DROP TABLE player_days; "
                                "DROP TABLE player_levels; DROP TABLE player_groups; DROP TABLE sessions; "
                                "DROP INDEX records_identity; CREATE UNIQUE INDEX records_identity ON records(rid); "
                                "CREATE INDEX records_by_type ON records(app_id, type, day); "
                                "CREATE INDEX ab_members_by_day ON ab_members(app_id, day); "
                                "PRAGMA user_version = 1; COMMIT;",
                                nullptr, nullptr, &message);
    EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

// Every panel's answer for the app's whole history and for a group.
std::vector<std::string> EveryPanel(RecordStore& store) {
    Dashboard dashboard(store, std::nullopt);
    std::vector<std::string> out;
    for (const Dashboard::Params& p : {Dashboard::Params{{"app", "sim"}, {"from", "2024-01-01"}, {"to", "2024-02-15"}},
                                       Dashboard::Params{{"app", "sim"}, {"from", "2024-01-03"}, {"to", "2024-01-09"},
                                                         {"group", "levelEndInterstitial:2"}, {"version", "1.0.0"}}}) {
        for (const char* endpoint : {"counts", "apps", "daily", "active", "sessions", "funnel", "stops", "retention", "ads",
                                     "abtests", "records"}) {
            const Dashboard::Answer a = dashboard.Api(endpoint, p);
            EXPECT_EQ(a.status, 200) << endpoint << ": " << a.body;
            out.push_back(std::string(endpoint) + " " + a.body);
        }
    }
    return out;
}

TEST(MigrationTest, AStoreOfTheRecordsAloneGainsItsSummariesAtStart) {
    testing_support::TempDir folder;
    const std::string path = folder.File("records.sqlite");
    LoadOptions o;
    o.installs = 60;
    o.recordsPerInstall = 120;
    o.appId = "sim";
    o.firstMs = D0 * 86400000;
    std::vector<std::string> answers;
    std::vector<Batch> batches;
    for (const auto& records : LoadRun::Batches(o)) {
        std::string json = "[";
        for (size_t i = 0; i < records.size(); ++i) json += (i ? "," : "") + records[i];
        batches.push_back(BatchReader().ReadJson(json + "]").batch);
    }
    std::vector<const Batch*> all;
    for (const Batch& b : batches) all.push_back(&b);
    {
        std::string error;
        auto store = SqliteStore::Open(path, error);
        ASSERT_TRUE(store) << error;
        for (const WriteOutcome& w : store->Write(all)) ASSERT_TRUE(w.ok) << w.error;
        answers = EveryPanel(*store);
    }
    EXPECT_EQ(UserVersion(path), kSqliteSchemaVersion);
    MakeSchemaOne(path);
    ASSERT_EQ(UserVersion(path), 1);

    testing::internal::CaptureStderr();
    std::string error;
    auto store = SqliteStore::Open(path, error);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(store) << error;
    EXPECT_NE(log.find("updating"), std::string::npos) << log;
    EXPECT_NE(log.find("updated to schema 2: 7200 records"), std::string::npos) << log;
    EXPECT_EQ(UserVersion(path), kSqliteSchemaVersion);
    EXPECT_NE(log.find("updated to schema 3"), std::string::npos) << log;
    EXPECT_EQ(EveryPanel(*store), answers);
    EXPECT_EQ(SchemaOf(path, "records_identity"), "CREATE UNIQUE INDEX records_identity ON records(sid, rid)");
    EXPECT_EQ(SchemaOf(path, "records_by_type"), "");
    EXPECT_EQ(SchemaOf(path, "ab_members_by_day"), "");
    // The identity by session still keeps each record once.
    for (const WriteOutcome& w : store->Write(all)) {
        ASSERT_TRUE(w.ok) << w.error;
        EXPECT_EQ(w.added, 0);
    }
    EXPECT_EQ(EveryPanel(*store), answers);

    // Once up to date, a start changes nothing and says nothing.
    store.reset();
    testing::internal::CaptureStderr();
    store = SqliteStore::Open(path, error);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(EveryPanel(*store), answers);
}

}  // namespace
