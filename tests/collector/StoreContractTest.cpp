// What every store must give: each record once however often it comes, and
// the dashboard's counts of a known data set, the same from SQLite and from
// ClickHouse (its cases skip where clickhouse-server is not installed).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <array>
#include <map>
#include <random>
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

// Days are counted from 1970-01-01 UTC, so day D starts at D * 86400000 ms. For 19723 that is
// 1704067200000, the time written out in the quarantine test's record.
constexpr int64_t D0 = 19723;  // 2024-01-01
const std::string kApp = "com.test.app";

// The known data set: three players, five sessions, one A/B test.
struct DataSet {
    struct Session {
        std::vector<std::string> records;
    };
    // Kept in the order of the Play calls in the constructor. Tests index into it: sessions[0] is
    // s1 and sessions[4] is s5, so a new session belongs at the end.
    std::vector<Session> sessions;

    // Builds one session's records from (type, extra JSON members) pairs. The records stand 10 s
    // apart, so a session of n records lasts (n - 1) * 10 s: the 16 records of s1 give 150 s. An
    // empty extra adds no member and no comma.
    void Play(const std::string& udid, int group, const std::string& sid, int64_t day,
              const std::vector<std::pair<std::string, std::string>>& events) {
        Session s;
        int64_t time = day * 86400000 + 10 * 3600000;  // 10:00 UTC, then one record every 10 s
        for (const auto& [type, extra] : events) {
            // The group goes into each record, not just the first, because the A/B figures and the
            // group filter are read from the records themselves.
            const std::string members = "\"ab_levelEndInterstitial\":" + std::to_string(group) + (extra.empty() ? "" : "," + extra);
            s.records.push_back(MakeRecord(type, time, sid, members, udid, kApp));
            time += 10000;
        }
        sessions.push_back(std::move(s));
    }
    // A level_id holds the level in its hundreds and the stage in the rest: 203 is stage 3 of
    // level 2. The id is sent as a JSON string, not a number.
    static std::pair<std::string, std::string> Level(const char* type, int id) {
        return {type, "\"level_id\":\"" + std::to_string(id) + "\""};
    }

    // The sessions hold 16, 9, 6, 7 and 7 records, 45 in all. The expected figures in
    // CountsAKnownDataSet are worked out by hand from these lists, so adding, dropping or moving
    // one event changes session lengths, funnel rows and counts there.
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
        // u1 clears level 2 at its third attempt event by event: two fails on D0, then a new start
        // and stages 1 to 3 here. The failed 301 leaves u1's highest started level at 3.
        Play("u1", 1, "s2", D0 + 1,
             {{"session_start", ""}, Level("level_start", 201), Level("level_success", 201), Level("level_start", 202),
              Level("level_success", 202), Level("level_start", 203), Level("level_success", 203),
              Level("level_start", 301), {"level_failed", "\"score\":90,\"level_id\":\"301\""}});
        Play("u2", 2, "s3", D0,
             {{"install", ""}, {"session_start", ""}, Level("level_start", 101),
              {"level_failed", "\"score\":0,\"level_id\":\"101\""},
              {"ad_displayed", R"("ad_type":"REWARDED","ad_source":"Continue","level_id":"101")"},
              {"AdFinished", R"("Adtype":"Rewarded","Success":0)"}});
        // u2 comes back exactly seven days after the install, which feeds the day 7 return, and
        // starts level 1 a second time, which separates attempts (2) from players reached (1).
        Play("u2", 2, "s4", D0 + 7,
             {{"session_start", ""}, Level("level_start", 101), Level("level_success", 101), Level("level_start", 102),
              Level("level_success", 102), Level("level_start", 103), Level("level_success", 103)});
        Play("u3", 1, "s5", D0 + 1,
             {{"install", ""}, {"session_start", ""}, Level("level_start", 101), Level("level_success", 101),
              Level("level_start", 102), {"level_failed", "\"score\":20,\"level_id\":\"102\""}, {"BannerClicked", ""}});
    }
};

// Runs each test once per store kind, named by the parameter. SetUp opens an empty store for the
// test, Read and Write pass records through the same JSON reader as real batches, and the tests
// then ask store_ for figures. Nothing is shared between tests, so each may count on starting from
// zero records.
class StoreContractTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        StoreSettings settings;
        if (GetParam() == "ClickHouse") {
            // Skipping inside SetUp keeps the test body from running, so no test meets a null
            // store_. A server that is installed but does not come up is a failure, not a skip.
            if (ClickHouseServer::Binary().empty()) GTEST_SKIP() << "clickhouse-server is not installed";
            clickhouse_ = std::make_unique<ClickHouseServer>();
            ASSERT_TRUE(clickhouse_->ready()) << clickhouse_->log();
            settings.url = clickhouse_->StoreUrl();
        } else {
            settings.dataDir = folder_.path();
        }
        std::string error;
        // The settings choose the kind of store: a url opens ClickHouse, a data folder opens
        // SQLite.
        store_ = OpenStore(settings, error);
        ASSERT_TRUE(store_) << error;
    }

    // Joins the records into one JSON array and reads it as a batch. A bad record within the array
    // must not fail the reading as a whole: the quarantine test sends such records through here
    // and expects ok. receivedMs stands for the arrival time, by which LastRecords orders.
    Batch Read(const std::vector<std::string>& records, int64_t receivedMs = 1) {
        std::string json = "[";
        for (size_t i = 0; i < records.size(); ++i) json += (i ? "," : "") + records[i];
        BatchReading r = BatchReader().ReadJson(json + "]");
        EXPECT_TRUE(r.ok()) << r.reason;
        r.batch.receivedMs = receivedMs;
        // The batch is a member of a local, which a plain return would copy; the move hands it
        // over instead.
        return std::move(r.batch);
    }
    // One batch in, one outcome out. A failed ASSERT here leaves only this helper, and the calling
    // test goes on with its next line.
    void Write(const std::vector<std::string>& records, int64_t receivedMs = 1) {
        const Batch batch = Read(records, receivedMs);
        const std::vector<WriteOutcome> outcomes = store_->Write({&batch});
        ASSERT_EQ(outcomes.size(), 1u);
        ASSERT_TRUE(outcomes[0].ok) << outcomes[0].error;
    }
    // Sums the counts by type. An empty filter counts the whole store; the filter's first two
    // fields narrow it to a sid and an app. Quarantined records are not part of the sum.
    int64_t Stored(const CountFilter& filter = {}) { return InProcessCollector::Total(store_->Counts(filter)); }
    // Starts a day before the data and ends long after it, so that days without records are asked
    // for on both sides.
    DayRange All(const std::string& app = kApp) { return {app, D0 - 1, D0 + 60}; }

    std::vector<Batch> ResentBatches(std::set<std::string>& distinct);
    void WriteInGroups(RecordStore& store, const std::vector<Batch>& batches, size_t from, size_t to);
    void ExpectFiguresOf(const std::set<std::string>& distinct);

    // Members are destroyed in reverse order, so the store closes before the server and the folder
    // it works on go away. Keep store_ last.
    testing_support::TempDir folder_;
    std::unique_ptr<ClickHouseServer> clickhouse_;
    std::unique_ptr<RecordStore> store_;
};

// Covers the three ways a record can repeat: in a later write, within one batch, and across two
// batches of a single write.
TEST_P(StoreContractTest, KeepsEachRecordOnceHoweverOftenItComes) {
    const DataSet data;
    const auto& a = data.sessions[0].records;
    Write({a[0], a[1], a[2]});
    Write({a[0], a[1], a[2]});  // the whole batch again
    Write({a[2], a[3], a[3]});  // one seen before, one twice in the same batch
    // Two batches in one write, as the batch writer hands them over.
    const Batch b1 = Read({a[4], a[5]}), b2 = Read({a[5], a[6]});
    for (const WriteOutcome& o : store_->Write({&b1, &b2})) ASSERT_TRUE(o.ok) << o.error;
    // Thirteen arrivals (3 + 3 + 3 + 2 + 2) hold only a[0] to a[6], hence 7.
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
    // The argument limits the list in last, while records counts what is held. The resent noSid
    // must not add to it, so two distinct texts give 2.
    const QuarantineFigures q = store_->Quarantine(10);
    EXPECT_EQ(q.records, 2);
    std::map<std::string, std::string> reasons;
    // Keyed by text, this map would hide a text listed twice; the count checked just above is what
    // catches a duplicate.
    for (const auto& e : q.last) reasons[e.text] = e.reason;
    EXPECT_EQ(reasons, (std::map<std::string, std::string>{{noSid, "no \"sid\""}, {notAnObject, "not a JSON object"}}));
    EXPECT_EQ(store_->Quarantine(1).last.size(), 1u);
}

// The last records of a range are its days' newest arrivals, whatever order the days came in: a
// phone offline for days sends old days' records after newer ones.
TEST_P(StoreContractTest, LastRecordsAreTheNewestArrivalsOfTheRangesDays) {
    // Arrival k (received k ms) holds a record of day D0 + days[k - 1], one batch each.
    const std::vector<int64_t> days = {2, 0, 1, 0, 2, 9, 1, 0};
    std::vector<std::string> texts;
    for (size_t k = 0; k < days.size(); ++k) {
        // The day comes from days[k], while k also goes into the time and the sid, so no two
        // records are alike and none is dropped as a resend.
        texts.push_back(MakeRecord("session_start", (D0 + days[k]) * 86400000 + 1000 + static_cast<int64_t>(k), "a" + std::to_string(k)));
        Write({texts.back()}, static_cast<int64_t>(k) + 1);
    }
    struct Case {
        int64_t from, to;
        int limit;
        std::vector<int64_t> received;  // newest first
    };
    // Worked from days above: days 0 to 2 hold arrivals 1, 2, 3, 4, 5, 7 and 8, so a limit of 3
    // gives 8, 7, 5. Arrival 6 is on day 9 and stays out although it is newer than 5. Days 3 to 8
    // hold nothing and give an empty list, not an error.
    for (const Case& c : {Case{0, 2, 3, {8, 7, 5}}, Case{0, 0, 2, {8, 4}}, Case{0, 0, 10, {8, 4, 2}},
                          Case{1, 1, 10, {7, 3}}, Case{2, 9, 2, {6, 5}}, Case{3, 8, 5, {}},
                          Case{-3650, 3000, 100, {8, 7, 6, 5, 4, 3, 2, 1}}}) {
        std::vector<int64_t> got;
        for (const StoredRecord& r : store_->LastRecords(DayRange{kApp, D0 + c.from, D0 + c.to}, c.limit)) {
            got.push_back(r.receivedMs);
            // Arrival k has receivedMs k and its text at k - 1, so this ties the returned text to
            // its arrival time.
            EXPECT_EQ(r.text, texts.at(static_cast<size_t>(r.receivedMs - 1)));
        }
        EXPECT_EQ(got, c.received) << "days " << c.from << " to " << c.to << ", " << c.limit << " records";
    }
}

TEST_P(StoreContractTest, CountsAKnownDataSet) {
    const DataSet data;
    int64_t received = 1000;
    // Each session is a batch of its own, received at 1000 to 1004 ms. The last one, s5, is
    // thereby the newest, which the LastRecords check further down needs.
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
    // Daily gives rows only for days with records, so D0 + 2 to D0 + 6 have none. Active below
    // differs: it gives a row for each day of the range, 62 here, with zeros where nobody played.
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ((std::vector<int64_t>{days[0].day, days[0].installs, days[0].sessions, days[0].players}),
              (std::vector<int64_t>{D0, 2, 2, 2}));
    EXPECT_EQ((std::vector<int64_t>{days[1].day, days[1].installs, days[1].sessions, days[1].players}),
              (std::vector<int64_t>{D0 + 1, 1, 2, 2}));
    EXPECT_EQ((std::vector<int64_t>{days[2].day, days[2].installs, days[2].sessions, days[2].players}),
              (std::vector<int64_t>{D0 + 7, 0, 1, 1}));

    // Daily, weekly and monthly players on days of the range: u1 and u3 last seen on D0 + 1, u2 on D0 + 7.
    const std::vector<ActiveDay> active = store_->Active(range);
    ASSERT_EQ(active.size(), static_cast<size_t>(range.toDay - range.fromDay + 1));
    // Rows run from fromDay without gaps, so a day's place is its distance from fromDay.
    auto activeOn = [&](int64_t day) {
        const ActiveDay& a = active.at(static_cast<size_t>(day - range.fromDay));
        return std::vector<int64_t>{a.day, a.daily, a.weekly, a.monthly};
    };
    EXPECT_EQ(activeOn(D0 - 1), (std::vector<int64_t>{D0 - 1, 0, 0, 0}));
    // Weekly and monthly count distinct players over the 7 and 30 days that end on the day itself.
    // The edges show it: on D0 + 8 the week starts at D0 + 2 and has lost u1 and u3, and the month
    // still holds them on D0 + 30 but not on D0 + 31.
    EXPECT_EQ(activeOn(D0 + 1), (std::vector<int64_t>{D0 + 1, 2, 3, 3}));
    EXPECT_EQ(activeOn(D0 + 7), (std::vector<int64_t>{D0 + 7, 1, 3, 3}));
    EXPECT_EQ(activeOn(D0 + 8), (std::vector<int64_t>{D0 + 8, 0, 1, 3}));
    EXPECT_EQ(activeOn(D0 + 30), (std::vector<int64_t>{D0 + 30, 0, 0, 3}));
    EXPECT_EQ(activeOn(D0 + 31), (std::vector<int64_t>{D0 + 31, 0, 0, 1}));

    // Sessions of 150, 80, 50, 60 and 60 s on five player-days.
    const SessionFigures sessions = store_->Sessions(range, Dashboard::LengthEdges());
    // In order the lengths are 50, 60, 60, 80 and 150 s. The two of exactly 60 s share a bucket
    // with 80, so a length equal to an edge belongs to the bucket above it. The median is the
    // third, 60 s, and the 90th percentile the longest.
    EXPECT_EQ(sessions.buckets, (std::vector<int64_t>{0, 0, 1, 3, 1, 0, 0, 0}));
    EXPECT_EQ((std::vector<int64_t>{sessions.sessions, sessions.medianMs, sessions.p90Ms, sessions.playerDays}),
              (std::vector<int64_t>{5, 60000, 150000, 5}));

    const std::vector<LevelFigures> funnel = store_->Funnel(range);
    ASSERT_EQ(funnel.size(), 3u);
    auto row = [](const LevelFigures& f) {
        return std::vector<int64_t>{f.level, f.playersReached, f.playersCleared, f.attempts, f.clears, f.fails};
    };
    // Players count once, at their first start or clear of a level; attempts, clears and fails
    // count records. An attempt is a start of stage 1 and a clear is a success of stage 3, while a
    // fail counts at any stage: u2's at 101 and u3's at 102 make the 2 for level 1.
    EXPECT_EQ(row(funnel[0]), (std::vector<int64_t>{1, 3, 2, 4, 2, 2}));
    EXPECT_EQ(row(funnel[1]), (std::vector<int64_t>{2, 1, 1, 2, 1, 2}));
    EXPECT_EQ(row(funnel[2]), (std::vector<int64_t>{3, 1, 0, 1, 0, 1}));
    // On D0 + 7 alone u2 starts level 1 again (reached before) and clears it for the first time.
    EXPECT_EQ(row(store_->Funnel({kApp, D0 + 7, D0 + 7}).at(0)), (std::vector<int64_t>{1, 0, 1, 1, 1, 0}));

    const std::vector<LevelPlayers> stops = store_->LastLevels(range);
    ASSERT_EQ(stops.size(), 2u);
    // Each player stops at the highest level started: u2 and u3 at level 1, u1 at level 3.
    EXPECT_EQ((std::vector<int64_t>{stops[0].level, stops[0].players, stops[1].level, stops[1].players}),
              (std::vector<int64_t>{1, 2, 3, 1}));

    const std::vector<Cohort> cohorts = store_->Retention(range);
    ASSERT_EQ(cohorts.size(), 2u);
    std::vector<int64_t> back0(kRetentionDays + 1, 0), back1(kRetentionDays + 1, 0);
    // Index n is the share of the cohort with a session n days after the install, as a count of
    // players; index 0 is the install day itself.
    back0[0] = 2, back0[1] = 1, back0[7] = 1;  // u1 and u2 on their install day; u1 the day after; u2 a week after
    back1[0] = 1;
    EXPECT_EQ(cohorts[0].day, D0);
    EXPECT_EQ(cohorts[0].installs, 2);
    EXPECT_EQ(cohorts[0].returned, back0);
    EXPECT_EQ(cohorts[1].day, D0 + 1);
    EXPECT_EQ(cohorts[1].installs, 1);
    EXPECT_EQ(cohorts[1].returned, back1);

    const AdFigures ads = store_->Ads(range);
    // Both rewarded ads finished, but u2's carries Success 0, so only one is completed. Continues
    // is likewise 1 although both ads had the source Continue: only u1 has a level_resumed.
    EXPECT_EQ((std::vector<int64_t>{ads.interstitialsShown, ads.interstitialsClosed, ads.rewardedShown, ads.rewardedFinished,
                                    ads.rewardedCompleted, ads.bannersShown, ads.bannerClicks, ads.continues, ads.playerDays}),
              (std::vector<int64_t>{1, 1, 2, 2, 1, 0, 1, 1, 5}));

    const std::vector<GroupFigures> groups = store_->AbTests(range);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].test, "levelEndInterstitial");
    EXPECT_EQ((std::vector<int64_t>{groups[0].group, groups[0].players, groups[1].group, groups[1].players}),
              (std::vector<int64_t>{1, 2, 2, 1}));
    // Each figure comes as the sum over the players and the sum of their squares. One player with
    // 2 clears gives 2 and 4, where two players with 1 each would give 2 and 2.
    auto sums = [](const GroupFigures& g) {
        return std::vector<double>{g.levelsCleared.sum, g.levelsCleared.squares, g.interstitials.sum, g.interstitials.squares,
                                   g.rewardedCompleted.sum, g.rewardedCompleted.squares};
    };
    EXPECT_EQ(sums(groups[0]), (std::vector<double>{2, 4, 1, 1, 1, 1}));  // u1: 2 levels, 1 interstitial, 1 reward; u3: none
    EXPECT_EQ(sums(groups[1]), (std::vector<double>{1, 1, 0, 0, 0, 0}));
    // Flattens each cohort to day, installs, and players back after 1 and after 7 days. A group's
    // cohorts hold its own installs alone: u1 and u3 give group 1 two cohorts.
    auto d1d7 = [](const GroupFigures& g) {
        std::vector<int64_t> out;
        for (const Cohort& c : g.cohorts) out.insert(out.end(), {c.day, c.installs, c.returned.at(1), c.returned.at(7)});
        return out;
    };
    EXPECT_EQ(d1d7(groups[0]), (std::vector<int64_t>{D0, 1, 1, 0, D0 + 1, 1, 0, 0}));
    EXPECT_EQ(d1d7(groups[1]), (std::vector<int64_t>{D0, 1, 0, 1}));

    // The filters: group 2 is u2 alone; version and os select records.
    DayRange group2 = range;
    group2.abTest = "levelEndInterstitial";
    group2.abGroup = 2;
    EXPECT_EQ(store_->Daily(group2).size(), 2u);
    EXPECT_EQ(store_->Sessions(group2, Dashboard::LengthEdges()).sessions, 2);
    EXPECT_EQ(row(store_->Funnel(group2).at(0)), (std::vector<int64_t>{1, 1, 1, 2, 1, 1}));
    EXPECT_EQ(store_->Retention(group2).at(0).installs, 1);
    EXPECT_EQ(store_->AbTests(group2).size(), 1u);
    EXPECT_EQ(store_->Ads(group2).rewardedShown, 1);
    DayRange otherVersion = range;
    otherVersion.version = "2.0.0";
    // All the records match android and 1.0.0, as the checks below show, so another version must
    // leave nothing: an empty funnel and zero sessions rather than an error.
    EXPECT_TRUE(store_->Funnel(otherVersion).empty());
    EXPECT_EQ(store_->Sessions(otherVersion, Dashboard::LengthEdges()).sessions, 0);
    DayRange android = range;
    android.os = "android";
    android.version = "1.0.0";
    EXPECT_EQ(store_->Funnel(android).size(), 3u);
    CountFilter day0;
    day0.range = DayRange{kApp, D0, D0};
    // The 16 records of s1 and the 6 of s3.
    EXPECT_EQ(InProcessCollector::Total(store_->Counts(day0)), 22);

    // The newest write first: the last session's seven records.
    std::set<std::string> last;
    for (const StoredRecord& r : store_->LastRecords(DayRange{kApp, D0, D0 + 7}, 7)) {
        EXPECT_EQ(r.receivedMs, 1004);
        last.insert(r.text);
    }
    // Compared as a set, since the seven records arrived together and their order among themselves
    // is not laid down here.
    EXPECT_EQ(last, std::set<std::string>(data.sessions[4].records.begin(), data.sessions[4].records.end()));
    // A default DayRange names no app and no days, and so takes in the whole store.
    EXPECT_EQ(store_->LastRecords(DayRange{}, 100).size(), 45u);
    EXPECT_EQ(store_->LastRecords(DayRange{kApp, D0 + 7, D0 + 7}, 100).size(), 7u);
    EXPECT_TRUE(store_->LastRecords(DayRange{"another.app", D0, D0 + 7}, 10).empty());

    // A range that leaves out the later days.
    EXPECT_EQ(store_->Daily({kApp, D0, D0}).size(), 1u);
    EXPECT_EQ(store_->Funnel({kApp, D0 + 7, D0 + 7}).at(0).attempts, 1);
}

// The figures worked out from the distinct records' texts alone, the way the page defines them.
struct Reference {
    // Keeps the smallest time offered and that time's day. Offers may come in any order, which
    // matters because the texts are read in text order, not by time.
    struct Earliest {
        int64_t time = INT64_MAX, day = 0;
        void Offer(int64_t t, int64_t d) {
            if (t < time) time = t, day = d;
        }
    };
    std::map<std::string, int64_t> types;
    std::map<int64_t, std::array<int64_t, 3>> levelRecords;  // attempts, clears, fails in the range
    std::map<std::pair<std::string, int64_t>, Earliest> starts, clears;
    std::map<std::string, Earliest> installs;
    std::map<std::string, std::set<int64_t>> sessionDays;  // per player
    std::map<std::string, int64_t> topLevel;
    std::map<std::string, std::pair<Earliest, int64_t>> groups;  // per player: earliest record, its group
    std::map<std::string, std::array<int64_t, 3>> perPlayer;     // levels cleared, interstitials, rewarded completions
    std::map<std::string, std::pair<Earliest, int64_t>> sessions;  // sid: first record, last time

    Reference(const std::set<std::string>& texts, const DayRange& range) {
        for (const std::string& text : texts) {
            const auto r = nlohmann::json::parse(text);
            const std::string type = r["type"], udid = r["udid"], sid = r["sid"];
            const int64_t time = r["time"], day = time / 86400000;
            const bool in = day >= range.fromDay && day <= range.toDay;
            if (in) ++types[type];
            // No real level has id 0, so 0 serves as "no level" in the tests below.
            const int64_t id = r.contains("level_id") ? std::stoll(r["level_id"].get<std::string>()) : 0;
            const bool start = type == "level_start" && id % 100 == 1, clear = type == "level_success" && id % 100 == 3;
            // The checks come before the map access, since operator[] would create a row. A start
            // of stage 2 alone must not leave a level with all zeros in the expected funnel.
            if (id && in && (start || clear || type == "level_failed")) {
                auto& l = levelRecords[id / 100];
                l[0] += start, l[1] += clear, l[2] += type == "level_failed";
            }
            // A player reaches a level by starting its stage 1, whether or not the range holds
            // that day; the top level is the highest of those.
            if (start) starts[{udid, id / 100}].Offer(time, day), topLevel[udid] = std::max(topLevel[udid], id / 100);
            if (clear) clears[{udid, id / 100}].Offer(time, day);
            if (type == "install") installs[udid].Offer(time, day);
            if (type == "session_start") sessionDays[udid].insert(day);
            auto& g = groups[udid];
            // A player belongs to the group of the earliest record, whatever later records say,
            // and even when that record lies before the range.
            if (time < g.first.time) g = {Earliest{time, day}, r["ab_levelEndInterstitial"].get<int64_t>()};
            if (in) {
                // The access alone creates the player's entry, so someone with records in the
                // range but no clears or ads still counts as a player of the group, with zeros.
                auto& p = perPlayer[udid];
                p[0] += clear;
                p[1] += type == "ad_displayed" && r.value("ad_type", "") == "INTERSTITIAL";
                p[2] += type == "AdFinished" && r.value("Adtype", "") == "Rewarded" && r.value("Success", 0) == 1;
            }
            auto& s = sessions[sid];
            // A session is dated by its first record and lasts until its last, even when the last
            // falls outside the range.
            s.first.Offer(time, day);
            s.second = std::max(s.second, time);
        }
    }
};

// Random batches with copies inside and across them, shuffled: the distinct records in `distinct`.
std::vector<Batch> StoreContractTest::ResentBatches(std::set<std::string>& distinct) {
    LoadOptions o;
    o.installs = 150;
    o.recordsPerInstall = 80;
    o.appId = "sim";
    o.firstMs = D0 * 86400000;
    std::mt19937 random(11);
    std::vector<std::vector<std::string>> sent = LoadRun::Batches(o);
    for (const auto& b : sent) distinct.insert(b.begin(), b.end());
    // A fifth of the batches again, some with a record twice, some cut to a part; then all shuffled.
    const size_t first = sent.size();
    for (size_t i = 0; i < first; ++i) {
        if (random() % 5) continue;
        std::vector<std::string> again = sent[i];
        // The doubled record goes to the end, so the cut on the next line can remove it again: 10
        // records become 11, then 5. Some resends are thus doubled, some are cut, and some come
        // back whole.
        if (random() % 2) again.push_back(again.front());
        if (again.size() > 2 && random() % 2) again.resize(again.size() / 2);
        sent.push_back(again);
    }
    std::shuffle(sent.begin(), sent.end(), random);
    std::vector<Batch> batches;
    for (const auto& records : sent) batches.push_back(Read(records));
    return batches;
}

// Writes batches[from, to) in groups of any size.
void StoreContractTest::WriteInGroups(RecordStore& store, const std::vector<Batch>& batches, size_t from, size_t to) {
    std::mt19937 random(13);
    while (from < to) {
        const size_t n = 1 + random() % 300;
        std::vector<const Batch*> some;
        for (size_t i = from; i < std::min(to, from + n); ++i) some.push_back(&batches[i]);
        for (const WriteOutcome& outcome : store.Write(some)) ASSERT_TRUE(outcome.ok) << outcome.error;
        from += n;
    }
}

// Every figure equals the one worked out from the distinct records, on the whole range and a part of it.
void StoreContractTest::ExpectFiguresOf(const std::set<std::string>& distinct) {
    EXPECT_EQ(Stored(), static_cast<int64_t>(distinct.size()));

    // The narrow range is the harder one: players with a first start, install or session before D0
    // + 2 must not be counted as new inside it, though their later records are.
    for (const DayRange& range : {All("sim"), DayRange{"sim", D0 + 2, D0 + 5}}) {
        SCOPED_TRACE(fmt::format("days {} to {}", range.fromDay - D0, range.toDay - D0));
        const Reference ref(distinct, range);
        auto in = [&](int64_t day) { return day >= range.fromDay && day <= range.toDay; };
        CountFilter all;
        all.range = range;
        EXPECT_EQ(store_->Counts(all), ref.types);

        std::map<int64_t, std::vector<int64_t>> funnel, expected;
        for (const LevelFigures& f : store_->Funnel(range)) {
            funnel[f.level] = {f.playersReached, f.playersCleared, f.attempts, f.clears, f.fails};
        }
        for (const auto& [level, l] : ref.levelRecords) expected[level] = {0, 0, l[0], l[1], l[2]};
        for (const auto& [key, e] : ref.starts) {
            // try_emplace leaves a row that is already there untouched and only then adds one to
            // it, so the record counts set above survive.
            if (in(e.day)) expected.try_emplace(key.second, std::vector<int64_t>(5, 0)).first->second[0]++;
        }
        for (const auto& [key, e] : ref.clears) {
            if (in(e.day)) expected.try_emplace(key.second, std::vector<int64_t>(5, 0)).first->second[1]++;
        }
        EXPECT_EQ(funnel, expected);
        // Keeps the comparison from passing on two nearly empty maps.
        ASSERT_GT(funnel.size(), 3u);

        std::map<int64_t, std::vector<int64_t>> cohorts, expectedCohorts;
        for (const Cohort& c : store_->Retention(range)) {
            cohorts[c.day] = c.returned;
            // The installs go in after the returns as one more element, which is why the expected
            // rows have kRetentionDays + 2 places and count installs in back().
            cohorts[c.day].push_back(c.installs);
        }
        for (const auto& [udid, e] : ref.installs) {
            if (!in(e.day)) continue;
            auto& c = expectedCohorts.try_emplace(e.day, std::vector<int64_t>(kRetentionDays + 2, 0)).first->second;
            ++c.back();
            const auto days = ref.sessionDays.find(udid);
            for (int n = 0; n <= kRetentionDays; ++n) {
                // Adds 1 when the player has a session on that day. The return day may lie after
                // the range's end; only the install day has to be inside.
                c[static_cast<size_t>(n)] += days != ref.sessionDays.end() && days->second.count(e.day + n);
            }
        }
        EXPECT_EQ(cohorts, expectedCohorts);

        std::map<int64_t, int64_t> stops, expectedStops;
        for (const LevelPlayers& l : store_->LastLevels(range)) stops[l.level] = l.players;
        for (const auto& [udid, e] : ref.installs) {
            // Players who installed but never started a level have no top level and are left out
            // of the stops.
            if (in(e.day) && ref.topLevel.count(udid)) ++expectedStops[ref.topLevel.at(udid)];
        }
        EXPECT_EQ(stops, expectedStops);

        std::vector<int64_t> lengths;
        for (const auto& [sid, s] : ref.sessions) {
            if (in(s.first.day)) lengths.push_back(s.second - s.first.time);
        }
        const SessionFigures sf = store_->Sessions(range, Dashboard::LengthEdges());
        // The player-days are handed through from the store's own answer and so are not compared
        // here; CountsAKnownDataSet checks them. Lengths need no order of their own, as the texts
        // give them by sid.
        const SessionFigures want = SessionsOf(lengths, sf.playerDays, Dashboard::LengthEdges());
        EXPECT_EQ((std::vector<int64_t>{sf.sessions, sf.medianMs, sf.p90Ms}), (std::vector<int64_t>{want.sessions, want.medianMs, want.p90Ms}));
        EXPECT_EQ(sf.buckets, want.buckets);

        std::map<int64_t, std::vector<double>> ab, expectedAb;
        for (const GroupFigures& g : store_->AbTests(range)) {
            // Keyed by the group number alone, which is enough while the data carries a single
            // test.
            ab[g.group] = {static_cast<double>(g.players), g.levelsCleared.sum, g.levelsCleared.squares, g.interstitials.sum,
                           g.rewardedCompleted.sum};
        }
        for (const auto& [udid, p] : ref.perPlayer) {
            // The lookup cannot miss: Reference sets a group for each record's player before it
            // touches perPlayer.
            auto& e = expectedAb.try_emplace(ref.groups.at(udid).second, std::vector<double>(5, 0)).first->second;
            // Squares are taken per player and then added: players with 2 and 3 clears give a sum
            // of 5 and squares of 13. All values are whole numbers, so comparing the doubles
            // exactly is sound.
            e[0] += 1, e[1] += static_cast<double>(p[0]), e[2] += static_cast<double>(p[0] * p[0]), e[3] += static_cast<double>(p[1]),
                e[4] += static_cast<double>(p[2]);
        }
        EXPECT_EQ(ab, expectedAb);
    }
}


// Random batches with copies inside and across them, arriving out of order in groups of any size.
TEST_P(StoreContractTest, FiguresMatchTheRawRecordsUnderResends) {
    std::set<std::string> distinct;
    const std::vector<Batch> batches = ResentBatches(distinct);
    WriteInGroups(*store_, batches, 0, batches.size());
    ExpectFiguresOf(distinct);
}

// ClickHouse fills its summaries in views after the records: a write whose views did not all run,
// failed or killed, and a store of the records alone, still end with every figure exact.
TEST_P(StoreContractTest, ClickHouseSummariesCatchUpWithTheirRecords) {
    if (GetParam() != "ClickHouse") GTEST_SKIP() << "ClickHouse's views";
    httplib::Client server("127.0.0.1", clickhouse_->httpPort());
    // ClickHouse's HTTP interface takes one statement per request, so the text is split at each
    // semicolon. A statement must therefore not contain one inside a literal.
    auto query = [&](const std::string& sql) {
        for (size_t start = 0; start < sql.size();) {
            const size_t end = std::min(sql.find(';', start), sql.size());
            auto r = server.Post("/", sql.substr(start, end - start), "text/plain");
            ASSERT_TRUE(r && r->status == 200) << sql.substr(start, end - start) << ": " << (r ? r->body : "no answer");
            start = end + 1;
        }
    };
    // Each case has its own database on the one server. Opening a name for the second time stands
    // for a restart of the collector on the same data.
    auto open = [&](const std::string& db) {
        StoreSettings settings;
        settings.url = clickhouse_->StoreUrl(db);
        std::string error;
        auto store = OpenStore(settings, error);
        EXPECT_TRUE(store) << error;
        return store;
    };
    // Pairs a database name with the statements that break it, {db} standing for that name. The
    // failing view throws on any row, as its condition is true for all of them. Its name sorts
    // after the installs and player views and before those of sessions and type_days, so some
    // summaries get the rows and others don't.
    const std::vector<std::pair<std::string, std::string>> cases = {
        // A view that fails: ClickHouse has stored the records and fed the views before it (by name), not those
        // after; the write fails and the same batches come again.
        {"failed", "CREATE TABLE {db}.failing (n UInt8) ENGINE = Memory; CREATE MATERIALIZED VIEW {db}.r_failing_view "
                   "TO {db}.failing AS SELECT throwIf(rid_low = rid_low) AS n FROM {db}.records"},
        // A write whose views did not run, then a start (a collector killed half-way through its insert).
        {"killed", "DETACH TABLE {db}.type_days_view; DETACH TABLE {db}.player_days_view; DETACH TABLE {db}.player_levels_view"},
        // A store as a collector before the summaries left it.
        {"records_alone", "DROP TABLE {db}.schema_version; DROP TABLE {db}.type_days_view; DROP TABLE {db}.player_days_view; "
                          "DROP TABLE {db}.installs_view; DROP TABLE {db}.player_levels_view; DROP TABLE {db}.player_groups_view; "
                          "DROP TABLE {db}.sessions_view; DROP TABLE {db}.type_days; DROP TABLE {db}.player_days; "
                          "DROP TABLE {db}.installs; DROP TABLE {db}.player_levels; DROP TABLE {db}.player_groups; "
                          "DROP TABLE {db}.sessions"},
    };
    std::set<std::string> distinct;
    const std::vector<Batch> batches = ResentBatches(distinct);
    // The batches from half to gap are the ones written while the fault is in place.
    const size_t half = batches.size() / 2, gap = std::min(batches.size(), half + 40);
    for (const auto& [name, fault] : cases) {
        SCOPED_TRACE(name);
        // The name is copied into db because a structured binding cannot be captured directly
        // before C++20. The loop ends since none of the names contains the mark itself.
        auto replace = [&, db = name](std::string sql) {
            for (size_t at; (at = sql.find("{db}")) != std::string::npos;) sql.replace(at, 4, db);
            return sql;
        };
        auto store = open(name);
        ASSERT_TRUE(store);
        // The first half goes in while all is well, so catching up must also leave sums that are
        // already right as they are.
        WriteInGroups(*store, batches, 0, half);
        query(replace(fault));
        if (name == "failed") {
            std::vector<const Batch*> group;
            for (size_t i = half; i < gap; ++i) group.push_back(&batches[i]);
            // The write must report failure even though the records themselves are stored: that is
            // what makes the sender bring the same batches again.
            for (const WriteOutcome& o : store->Write(group)) EXPECT_FALSE(o.ok);
            // The gap is there: records stored whose sums are not.
            auto gap = server.Post("/", replace("SELECT (SELECT uniqExact(rid_high, rid_low) FROM {db}.records) > "
                                                "(SELECT sum(records) FROM {db}.type_days)"),
                                   "text/plain");
            ASSERT_TRUE(gap);
            // The comparison comes back as 1 with a line end. Without this check the case could
            // pass with no gap ever made.
            EXPECT_EQ(gap->body, "1\n");
            // The view has to go before the batches return, or each new write would fail too.
            query(replace("DROP TABLE {db}.r_failing_view; DROP TABLE {db}.failing"));
        } else if (name == "killed") {
            // With the views detached these writes succeed and nothing tells the sender to come
            // again. The missing sums can only be noticed at the next start, so the store is
            // opened anew once the views are back.
            WriteInGroups(*store, batches, half, gap);
            query(replace("ATTACH TABLE {db}.type_days_view; ATTACH TABLE {db}.player_days_view; "
                                "ATTACH TABLE {db}.player_levels_view"));
            store = open(name);
        } else {
            // The summaries are gone altogether, and opening has to build them from the records.
            store = open(name);
        }
        ASSERT_TRUE(store);
        WriteInGroups(*store, batches, half, batches.size());  // the gap's batches again, and the rest
        // ExpectFiguresOf looks at store_. Swapping back afterwards returns the fixture's own
        // store and lets this case's store close at the end of the round.
        std::swap(store_, store);
        ExpectFiguresOf(distinct);
        std::swap(store_, store);
    }
}

// App names full of quotes, backslashes, control characters and SQL are stored and then used as
// filters. Each must match its own record and no other.
TEST_P(StoreContractTest, OutsideTextInQueriesStaysText) {
    const std::vector<std::string> hostile = {
        R"(it's "quoted" \ and a back\slash; DROP TABLE records; --)", "line\nbreak\ttab\u0001", "é 漢字 ' OR '1'='1",
        R"(\' UNION SELECT 1 --)"};
    for (size_t i = 0; i < hostile.size(); ++i) {
        std::string app;
        Zentrofa::Analytics::RecordWriter::AppendString(app, hostile[i]);  // as the package escapes it
        std::string record = MakeRecord("install", D0 * 86400000 + static_cast<int64_t>(i), "sid" + std::to_string(i), "",
                                        "u" + std::to_string(i), "X");
        // The record is made with the app "X" and then gets the escaped text in its place. The
        // three characters replaced include the quotes, as AppendString writes its own.
        record.replace(record.find("\"X\""), 3, app);
        Write({record});
    }
    // One ordinary record besides the others, so a filter that broke out of its text and matched
    // everything would count 5 and not 1.
    Write({MakeRecord("install", D0 * 86400000, "plain", "", "u9", kApp)});
    for (size_t i = 0; i < hostile.size(); ++i) {
        EXPECT_EQ(Stored({std::nullopt, hostile[i]}), 1) << hostile[i];
        EXPECT_EQ(store_->Daily(All(hostile[i])).at(0).installs, 1) << hostile[i];
    }
    // Taken as SQL this would be true for all rows; taken as text it is a sid nobody has.
    EXPECT_EQ(Stored({std::string("sid0' OR '1'='1"), std::nullopt}), 0);
    EXPECT_EQ(Stored(), static_cast<int64_t>(hostile.size() + 1));
    EXPECT_EQ(store_->Apps().size(), hostile.size() + 1);
}

// The parameter doubles as the test name's suffix, where GoogleTest allows only letters, digits
// and underscores, and SetUp compares it with "ClickHouse" to choose the store.
INSTANTIATE_TEST_SUITE_P(Stores, StoreContractTest, ::testing::Values("Sqlite", "ClickHouse"),
                         [](const auto& info) { return info.param; });

}  // namespace
