// What every store must give: each record once however often it comes, and
// the dashboard's counts of a known data set, the same from SQLite and from
// ClickHouse (its cases skip where clickhouse-server is not installed).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <set>

#include "ClickHouseServer.h"
#include "CollectorTestSupport.h"
#include "collector/wire/BatchReader.h"
#include "collector/dashboard/Dashboard.h"
#include "analytics/RecordWriter.h"
#include "collector/load/LoadRun.h"

namespace {

using namespace glowshot::collector;
using namespace collector_testing;

constexpr int64_t D0 = 19723;  // 2024-01-01
const std::string kApp = "com.test.app";

// The known data set: three players, five sessions, one A/B test.
struct DataSet {
    struct Session {
        std::vector<std::string> records;
    };
    std::vector<Session> sessions;

    void Play(const std::string& udid, int group, const std::string& sid, int64_t day,
              const std::vector<std::pair<std::string, std::string>>& events) {
        Session s;
        int64_t time = day * 86400000 + 10 * 3600000;  // 10:00 UTC, then one record every 10 s
        for (const auto& [type, extra] : events) {
            const std::string members = "\"ab_levelEndInterstitial\":" + std::to_string(group) + (extra.empty() ? "" : "," + extra);
            s.records.push_back(MakeRecord(type, time, sid, members, udid, kApp));
            time += 10000;
        }
        sessions.push_back(std::move(s));
    }
    static std::pair<std::string, std::string> Level(const char* type, int id) {
        return {type, "\"level_id\":\"" + std::to_string(id) + "\""};
    }

    DataSet() {
        Play("u1", 1, "s1", D0,
             {{"install", ""}, {"session_start", ""}, Level("level_start", 101), Level("level_success", 101),
              Level("level_start", 102), Level("level_success", 102), Level("level_start", 103),
              Level("level_success", 103), Level("level_start", 201), {"level_failed", "\"score\":60,\"level_id\":\"201\""},
              {"ad_displayed", R"("ad_type":"REWARDED","ad_source":"Continue","level_id":"201")"},
              {"AdFinished", R"("Adtype":"Rewarded","Success":1)"}, Level("level_resumed", 201),
              {"level_failed", "\"score\":61,\"level_id\":\"201\""},
              {"ad_displayed", R"("ad_type":"INTERSTITIAL","ad_source":"Interstitial","level_id":"201")"},
              {"AdFinished", R"("Adtype":"Interstitial")"}});
        Play("u1", 1, "s2", D0 + 1,
             {{"session_start", ""}, Level("level_start", 201), Level("level_success", 201), Level("level_start", 202),
              Level("level_success", 202), Level("level_start", 203), Level("level_success", 203),
              Level("level_start", 301), {"level_failed", "\"score\":90,\"level_id\":\"301\""}});
        Play("u2", 2, "s3", D0,
             {{"install", ""}, {"session_start", ""}, Level("level_start", 101),
              {"level_failed", "\"score\":0,\"level_id\":\"101\""},
              {"ad_displayed", R"("ad_type":"REWARDED","ad_source":"Continue","level_id":"101")"},
              {"AdFinished", R"("Adtype":"Rewarded","Success":0)"}});
        Play("u2", 2, "s4", D0 + 7,
             {{"session_start", ""}, Level("level_start", 101), Level("level_success", 101), Level("level_start", 102),
              Level("level_success", 102), Level("level_start", 103), Level("level_success", 103)});
        Play("u3", 1, "s5", D0 + 1,
             {{"install", ""}, {"session_start", ""}, Level("level_start", 101), Level("level_success", 101),
              Level("level_start", 102), {"level_failed", "\"score\":20,\"level_id\":\"102\""}, {"BannerClicked", ""}});
    }
};

class StoreContractTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        StoreSettings settings;
        if (GetParam() == "ClickHouse") {
            if (ClickHouseServer::Binary().empty()) GTEST_SKIP() << "clickhouse-server is not installed";
            clickhouse_ = std::make_unique<ClickHouseServer>();
            ASSERT_TRUE(clickhouse_->ready()) << clickhouse_->log();
            settings.url = clickhouse_->StoreUrl();
        } else {
            settings.dataDir = folder_.path();
        }
        std::string error;
        store_ = OpenStore(settings, error);
        ASSERT_TRUE(store_) << error;
    }

    Batch Read(const std::vector<std::string>& records, int64_t receivedMs = 1) {
        std::string json = "[";
        for (size_t i = 0; i < records.size(); ++i) json += (i ? "," : "") + records[i];
        BatchReading r = BatchReader().ReadJson(json + "]");
        EXPECT_TRUE(r.ok()) << r.reason;
        r.batch.receivedMs = receivedMs;
        return std::move(r.batch);
    }
    void Write(const std::vector<std::string>& records, int64_t receivedMs = 1) {
        const Batch batch = Read(records, receivedMs);
        const std::vector<WriteOutcome> outcomes = store_->Write({&batch});
        ASSERT_EQ(outcomes.size(), 1u);
        ASSERT_TRUE(outcomes[0].ok) << outcomes[0].error;
    }
    int64_t Stored(const CountFilter& filter = {}) { return InProcessCollector::Total(store_->Counts(filter)); }
    DayRange All(const std::string& app = kApp) { return {app, D0 - 1, D0 + 60}; }

    testing_support::TempDir folder_;
    std::unique_ptr<ClickHouseServer> clickhouse_;
    std::unique_ptr<RecordStore> store_;
};

TEST_P(StoreContractTest, KeepsEachRecordOnceHoweverOftenItComes) {
    const DataSet data;
    const auto& a = data.sessions[0].records;
    Write({a[0], a[1], a[2]});
    Write({a[0], a[1], a[2]});  // the whole batch again
    Write({a[2], a[3], a[3]});  // one seen before, one twice in the same batch
    // Two batches in one write, as the batch writer hands them over.
    const Batch b1 = Read({a[4], a[5]}), b2 = Read({a[5], a[6]});
    for (const WriteOutcome& o : store_->Write({&b1, &b2})) ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(Stored(), 7);
    EXPECT_EQ(Stored({std::string("s1"), std::nullopt}), 7);
    EXPECT_EQ(Stored({std::string("s2"), std::nullopt}), 0);
}

TEST_P(StoreContractTest, KeepsAQuarantinedRecordOnceWithItsReason) {
    const DataSet data;
    const auto& a = data.sessions[0].records;
    const std::string noSid = R"({"type":"level_start","time":1704067200000})";
    const std::string notAnObject = R"(["a",1])";
    Write({a[0], noSid, a[1]}, 5);
    Write({a[0], noSid, a[1], notAnObject}, 6);  // resent, with one more
    EXPECT_EQ(Stored(), 2);
    const QuarantineFigures q = store_->Quarantine(10);
    EXPECT_EQ(q.records, 2);
    std::map<std::string, std::string> reasons;
    for (const auto& e : q.last) reasons[e.text] = e.reason;
    EXPECT_EQ(reasons, (std::map<std::string, std::string>{{noSid, "no \"sid\""}, {notAnObject, "not a JSON object"}}));
    EXPECT_EQ(store_->Quarantine(1).last.size(), 1u);
}

TEST_P(StoreContractTest, CountsAKnownDataSet) {
    const DataSet data;
    int64_t received = 1000;
    for (const auto& s : data.sessions) Write(s.records, received++);
    const DayRange range = All();

    const std::vector<AppSummary> apps = store_->Apps();
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].app, kApp);
    EXPECT_EQ(apps[0].records, 45);
    EXPECT_EQ(apps[0].firstDay, D0);
    EXPECT_EQ(apps[0].lastDay, D0 + 7);

    EXPECT_EQ(store_->Counts({std::string("s1"), std::nullopt}),
              (TypeCounts{{"AdFinished", 2}, {"ad_displayed", 2}, {"install", 1}, {"level_failed", 2},
                          {"level_resumed", 1}, {"level_start", 4}, {"level_success", 3}, {"session_start", 1}}));

    const std::vector<DayActivity> days = store_->Daily(range);
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ((std::vector<int64_t>{days[0].day, days[0].installs, days[0].sessions, days[0].players}),
              (std::vector<int64_t>{D0, 2, 2, 2}));
    EXPECT_EQ((std::vector<int64_t>{days[1].day, days[1].installs, days[1].sessions, days[1].players}),
              (std::vector<int64_t>{D0 + 1, 1, 2, 2}));
    EXPECT_EQ((std::vector<int64_t>{days[2].day, days[2].installs, days[2].sessions, days[2].players}),
              (std::vector<int64_t>{D0 + 7, 0, 1, 1}));

    // Sessions of 150, 80, 50, 60 and 60 s.
    EXPECT_EQ(store_->SessionLengths(range, Dashboard::LengthEdges()).sessions,
              (std::vector<int64_t>{0, 0, 1, 3, 1, 0, 0, 0}));

    const std::vector<LevelFigures> funnel = store_->Funnel(range);
    ASSERT_EQ(funnel.size(), 3u);
    auto row = [](const LevelFigures& f) {
        return std::vector<int64_t>{f.level, f.playersStarted, f.playersCleared, f.playersFailed, f.attempts, f.clears, f.fails};
    };
    EXPECT_EQ(row(funnel[0]), (std::vector<int64_t>{1, 3, 2, 2, 4, 2, 2}));
    EXPECT_EQ(row(funnel[1]), (std::vector<int64_t>{2, 1, 1, 1, 2, 1, 2}));
    EXPECT_EQ(row(funnel[2]), (std::vector<int64_t>{3, 1, 0, 1, 1, 0, 1}));

    const std::vector<LevelPlayers> stops = store_->LastLevels(range);
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ((std::vector<int64_t>{stops[0].level, stops[0].players, stops[1].level, stops[1].players}),
              (std::vector<int64_t>{1, 2, 3, 1}));

    const std::vector<Cohort> cohorts = store_->Retention(range);
    ASSERT_EQ(cohorts.size(), 2u);
    EXPECT_EQ((std::vector<int64_t>{cohorts[0].day, cohorts[0].installs, cohorts[0].day1, cohorts[0].day7}),
              (std::vector<int64_t>{D0, 2, 1, 1}));
    EXPECT_EQ((std::vector<int64_t>{cohorts[1].day, cohorts[1].installs, cohorts[1].day1, cohorts[1].day7}),
              (std::vector<int64_t>{D0 + 1, 1, 0, 0}));

    const AdFigures ads = store_->Ads(range);
    EXPECT_EQ((std::vector<int64_t>{ads.interstitials, ads.rewardedShown, ads.rewardedFinished, ads.rewardedCompleted,
                                    ads.continues, ads.bannerClicks}),
              (std::vector<int64_t>{1, 2, 2, 1, 1, 1}));

    const std::vector<GroupFigures> groups = store_->AbTests(range);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].test, "levelEndInterstitial");
    EXPECT_EQ((std::vector<int64_t>{groups[0].group, groups[0].players, groups[1].group, groups[1].players}),
              (std::vector<int64_t>{1, 2, 2, 1}));
    ASSERT_EQ(groups[0].funnel.size(), 3u);
    EXPECT_EQ(row(groups[0].funnel[0]), (std::vector<int64_t>{1, 2, 1, 1, 2, 1, 1}));
    EXPECT_EQ(row(groups[0].funnel[1]), (std::vector<int64_t>{2, 1, 1, 1, 2, 1, 2}));
    ASSERT_EQ(groups[1].funnel.size(), 1u);
    EXPECT_EQ(row(groups[1].funnel[0]), (std::vector<int64_t>{1, 1, 1, 1, 2, 1, 1}));

    // The newest write first: the last session's seven records.
    std::set<std::string> last;
    for (const StoredRecord& r : store_->LastRecords(kApp, 7)) {
        EXPECT_EQ(r.receivedMs, 1004);
        last.insert(r.text);
    }
    EXPECT_EQ(last, std::set<std::string>(data.sessions[4].records.begin(), data.sessions[4].records.end()));
    EXPECT_EQ(store_->LastRecords("", 100).size(), 45u);
    EXPECT_TRUE(store_->LastRecords("another.app", 10).empty());

    // A range that leaves out the later days.
    EXPECT_EQ(store_->Daily({kApp, D0, D0}).size(), 1u);
    EXPECT_EQ(store_->Funnel({kApp, D0 + 7, D0 + 7}).at(0).attempts, 1);
}

TEST_P(StoreContractTest, FunnelMatchesTheRawRecords) {
    LoadOptions o;
    o.installs = 120;
    o.recordsPerInstall = 60;
    o.appId = "sim";
    o.firstMs = D0 * 86400000;
    std::vector<std::string> all;
    std::vector<Batch> batches;
    for (const auto& records : LoadRun::Batches(o)) {
        batches.push_back(Read(records));
        all.insert(all.end(), records.begin(), records.end());
    }
    // Many batches a write, as the batch writer hands them over under load.
    for (size_t from = 0; from < batches.size(); from += 500) {
        std::vector<const Batch*> some;
        for (size_t i = from; i < std::min(batches.size(), from + 500); ++i) some.push_back(&batches[i]);
        for (const WriteOutcome& outcome : store_->Write(some)) ASSERT_TRUE(outcome.ok) << outcome.error;
    }
    // The same figures worked out from the records' texts alone.
    struct Level {
        std::set<std::string> started, cleared, failed;
        int64_t attempts = 0, clears = 0, fails = 0;
    };
    std::map<int64_t, Level> expected;
    for (const std::string& text : all) {
        const auto r = nlohmann::json::parse(text);
        if (!r.contains("level_id")) continue;
        const int64_t id = std::stoll(r["level_id"].get<std::string>());
        Level& l = expected[id / 100];
        const std::string type = r["type"], udid = r["udid"];
        if (type == "level_start" && id % 100 == 1) ++l.attempts, l.started.insert(udid);
        if (type == "level_success" && id % 100 == 3) ++l.clears, l.cleared.insert(udid);
        if (type == "level_failed") ++l.fails, l.failed.insert(udid);
    }
    std::erase_if(expected, [](const auto& l) { return l.second.attempts + l.second.clears + l.second.fails == 0; });
    const std::vector<LevelFigures> funnel = store_->Funnel(All("sim"));
    ASSERT_EQ(funnel.size(), expected.size());
    ASSERT_GT(funnel.size(), 3u);
    for (const LevelFigures& f : funnel) {
        const Level& l = expected.at(f.level);
        EXPECT_EQ(f.attempts, l.attempts) << "level " << f.level;
        EXPECT_EQ(f.clears, l.clears) << "level " << f.level;
        EXPECT_EQ(f.fails, l.fails) << "level " << f.level;
        EXPECT_EQ(f.playersStarted, static_cast<int64_t>(l.started.size())) << "level " << f.level;
        EXPECT_EQ(f.playersCleared, static_cast<int64_t>(l.cleared.size())) << "level " << f.level;
        EXPECT_EQ(f.playersFailed, static_cast<int64_t>(l.failed.size())) << "level " << f.level;
    }
}

TEST_P(StoreContractTest, OutsideTextInQueriesStaysText) {
    const std::vector<std::string> hostile = {
        R"(it's "quoted" \ and a back\slash; DROP TABLE records; --)", "line\nbreak\ttab\u0001", "é 漢字 ' OR '1'='1",
        R"(\' UNION SELECT 1 --)"};
    for (size_t i = 0; i < hostile.size(); ++i) {
        std::string app;
        Zentrofa::Analytics::RecordWriter::AppendString(app, hostile[i]);  // as the package escapes it
        std::string record = MakeRecord("install", D0 * 86400000 + static_cast<int64_t>(i), "sid" + std::to_string(i), "",
                                        "u" + std::to_string(i), "X");
        record.replace(record.find("\"X\""), 3, app);
        Write({record});
    }
    Write({MakeRecord("install", D0 * 86400000, "plain", "", "u9", kApp)});
    for (size_t i = 0; i < hostile.size(); ++i) {
        EXPECT_EQ(Stored({std::nullopt, hostile[i]}), 1) << hostile[i];
        EXPECT_EQ(store_->Daily(All(hostile[i])).at(0).installs, 1) << hostile[i];
    }
    EXPECT_EQ(Stored({std::string("sid0' OR '1'='1"), std::nullopt}), 0);
    EXPECT_EQ(Stored(), static_cast<int64_t>(hostile.size() + 1));
    EXPECT_EQ(store_->Apps().size(), hostile.size() + 1);
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreContractTest, ::testing::Values("Sqlite", "ClickHouse"),
                         [](const auto& info) { return info.param; });

}  // namespace
