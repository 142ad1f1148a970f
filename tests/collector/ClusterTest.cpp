// The collector on the studio's cluster (two shards of two replicas and a
// ZooKeeper of three, each case its own): several collectors in front of it,
// and the faults a cluster meets while installs send — a replica killed, a
// whole shard down, the ZooKeeper leader killed, a collector killed
// mid-batch. In every case each distinct record sent is counted exactly
// once at the end; and the dashboard over the cluster gives the figures one
// server holding the same records gives.
// Sections: helpers · the address · the fixture · faults · the dashboard
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <future>
#include <set>

#include "ClickHouseServer.h"
#include "CollectorTestSupport.h"
#include "StudioCluster.h"
#include "collector/dashboard/Dashboard.h"
#include "collector/load/LoadRun.h"
#include "collector/store/ClickHouseStore.h"
#include "collector/wire/BatchReader.h"

namespace {

using namespace collector_testing;
using Clock = std::chrono::steady_clock;

// ---- helpers ----

double SecondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// A collector process on a free port, its store on the cluster; its port, or -1.
pid_t SpawnCollector(const std::string& store, const std::string& log, int& port) {
    const pid_t pid = Spawn({GLOWSHOT_COLLECTOR, "--port", "0", "--listen", "127.0.0.1", "--cert", CertFile(), "--key",
                             KeyFile(), "--store", store},
                            log);
    const std::string listening = "listening on https://127.0.0.1:";
    port = -1;
    for (int i = 0; i < 1000 && port < 0; ++i) {
        const std::string text = ReadAll(log);
        if (const size_t at = text.find(listening); at != std::string::npos) port = std::atoi(text.c_str() + at + listening.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pid;
}

// An answer to compare. The last records received in one batch share their time and come in no
// order among themselves: they are compared as a set, without the oldest time's, which the
// limit may cut anywhere.
std::string Comparable(const std::string& endpoint, const std::string& body) {
    if (endpoint != "records") return body;
    nlohmann::json answer = nlohmann::json::parse(body);
    int64_t oldest = INT64_MAX;
    for (const auto& r : answer["records"]) oldest = std::min(oldest, r["received_ms"].get<int64_t>());
    std::vector<std::string> records;
    for (const auto& r : answer["records"]) {
        if (r["received_ms"].get<int64_t>() > oldest) records.push_back(r.dump());
    }
    std::sort(records.begin(), records.end());
    return fmt::format("{}", fmt::join(records, "\n"));
}

// ---- the address ----

// The cluster's name reaches DDL as it is written: only a plain identifier is taken.
TEST(ClusterAddressTest, TakesOnlyAPlainClusterName) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"clickhouse://127.0.0.1:8123/glowshot", ""},
        {"clickhouse://127.0.0.1:8123/glowshot?cluster=studio", "studio"},
        {"clickhouses://ch1.internal:8443/glowshot?cluster=studio_2", "studio_2"},
        {"clickhouse://127.0.0.1:8123/glowshot?cluster=", "refused"},
        {"clickhouse://127.0.0.1:8123/glowshot?cluster=studio;DROP", "refused"},
        {"clickhouse://127.0.0.1:8123/glowshot?cluster=stu%20dio", "refused"},
        {"clickhouse://127.0.0.1:8123/glowshot?shard=1", "refused"},
        {"clickhouse://127.0.0.1:8123/glowshot?cluster=a&cluster=b", "refused"},
        {"clickhouse://127.0.0.1:8123/?cluster=studio", "refused"},
    };
    for (const auto& [url, expected] : cases) {
        ClickHouseEndpoint e;
        std::string error;
        const bool ok = ClickHouseEndpoint::Parse(url, e, error);
        EXPECT_EQ(ok ? e.cluster : "refused", expected) << url << ": " << error;
        if (ok) {
            EXPECT_EQ(e.database, "glowshot") << url;
        }
    }
}

// ---- the fixture ----

class ClusterTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = StudioCluster::Missing(); !why.empty()) GTEST_SKIP() << why;
        cluster_ = std::make_unique<StudioCluster>();
        ASSERT_TRUE(cluster_->ready()) << cluster_->output();
    }
    void TearDown() override {
        collectors_.clear();
        stores_.clear();
        cluster_.reset();
    }

    std::unique_ptr<RecordStore> OpenOn(const StudioCluster::Node& server) { return OpenStoreAt(cluster_->StoreUrl(server)); }
    // A collector in this process whose store reaches the cluster through `server`.
    void AddCollector(const StudioCluster::Node& server) {
        stores_.push_back(OpenOn(server));
        ASSERT_TRUE(stores_.back());
        collectors_.push_back(std::make_unique<InProcessCollector>(ServerOptions{}, stores_.back().get()));
    }
    std::string Addresses() const {
        std::string out;
        for (const auto& c : collectors_) out += (out.empty() ? "" : ",") + c->url();
        return out;
    }
    // Enough records that the load outlasts the fault (a few seconds on this machine).
    static LoadOptions Load(const std::string& addresses, int installs) {
        LoadOptions o;
        o.collector = addresses;
        o.caFile = CertFile();
        o.installs = installs;
        o.clients = 24;
        o.recordsPerInstall = 50;
        o.resendShare = 0.1;
        o.seed = std::random_device{}();
        return o;
    }
    static void ExpectExact(const LoadReport& r) {
        std::printf("%s\n", r.Summary().c_str());
        EXPECT_GT(r.distinctSent, 0);
        EXPECT_EQ(r.lost(), 0) << r.Summary() << " " << r.error;
        EXPECT_EQ(r.duplicated(), 0) << r.Summary() << " " << r.error;
    }

    // A replica's rows, folded: their number and a sum over their digests.
    std::string Rows(int shard, int replica) {
        return StudioCluster::Query(cluster_->Server(shard, replica),
                                    "SELECT count(), sum(rid_low) FROM glowshot.records_local FINAL");
    }
    // Seconds until both replicas of each shard hold the same rows (-1: not within `timeout`).
    double WaitReplicasAgree(double timeout) {
        const auto start = Clock::now();
        while (SecondsSince(start) < timeout) {
            if (Rows(1, 1) == Rows(1, 2) && Rows(2, 1) == Rows(2, 2) && Rows(1, 1).rfind("error", 0) != 0) {
                return SecondsSince(start);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return -1;
    }
    int64_t ShardCount(int shard) { return std::atoll(Rows(shard, 1).c_str()); }

    std::unique_ptr<StudioCluster> cluster_;
    std::vector<std::unique_ptr<RecordStore>> stores_;
    std::vector<std::unique_ptr<InProcessCollector>> collectors_;
};

// ---- faults ----

TEST_F(ClusterTest, AReplicaKilledWhileInsertsRunCatchesUpAndAgrees) {
    // The collectors reach the cluster through three servers; the fourth is killed.
    AddCollector(cluster_->Server(1, 1));
    AddCollector(cluster_->Server(2, 1));
    AddCollector(cluster_->Server(1, 2));
    const StudioCluster::Node victim = cluster_->Server(2, 2);
    auto load = std::async(std::launch::async, [o = Load(Addresses(), 200)] { return LoadRun(o).Run(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    cluster_->Kill(victim);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(cluster_->Restart()) << cluster_->output();
    const auto restarted = Clock::now();
    const LoadReport report = load.get();
    const double caughtUp = WaitReplicasAgree(120);
    std::printf("replica %s killed and restarted: both replicas agree %.2f s after its restart, %.2f s after the last "
                "insert\n",
                victim.name.c_str(), SecondsSince(restarted), caughtUp);
    ExpectExact(report);
    ASSERT_GE(caughtUp, 0) << Rows(2, 1) << " against " << Rows(2, 2);
    EXPECT_EQ(ShardCount(1) + ShardCount(2), report.distinctSent);
}

TEST_F(ClusterTest, AShardDownRefusesItsRecordsUntilItIsBack) {
    // Every collector reaches the cluster through shard 1; shard 2 goes down whole.
    AddCollector(cluster_->Server(1, 1));
    AddCollector(cluster_->Server(1, 2));
    auto load = std::async(std::launch::async, [o = Load(Addresses(), 200)] { return LoadRun(o).Run(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    cluster_->Kill(cluster_->Server(2, 1));
    cluster_->Kill(cluster_->Server(2, 2));
    // Fifty records: about half of them hash to the missing shard.
    std::vector<std::string> batch;
    for (int i = 0; i < 50; ++i) batch.push_back(MakeRecord("level_start", 1704067200000 + i, "down", {}, "u1", "probe"));
    const auto [status, body] = collectors_[0]->Post(FormBody(batch));
    EXPECT_EQ(status, 503) << body;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(cluster_->Restart()) << cluster_->output();
    // The client keeps its batch and sends it again once the shard is back.
    int again = -1;
    for (int i = 0; i < 100 && again != 200; ++i) {
        again = collectors_[1]->Post(FormBody(batch)).first;
        if (again != 200) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(again, 200);
    const LoadReport report = load.get();
    ExpectExact(report);
    EXPECT_GT(report.refused, 0) << "the load's requests met the missing shard";
    ASSERT_GE(WaitReplicasAgree(60), 0);
    EXPECT_EQ(InProcessCollector::Total(stores_[0]->Counts({std::nullopt, std::string("probe")})), 50);
}

TEST_F(ClusterTest, TheZooKeeperLeaderKilledRefusesInsertsForTheElectionAndLosesNothing) {
    AddCollector(cluster_->Server(1, 1));
    AddCollector(cluster_->Server(2, 1));
    AddCollector(cluster_->Server(2, 2));
    const std::string leader = cluster_->Leader();
    ASSERT_FALSE(leader.empty()) << cluster_->output();
    auto load = std::async(std::launch::async, [o = Load(Addresses(), 200)] { return LoadRun(o).Run(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    cluster_->Kill(cluster_->Named(leader));
    const auto killed = Clock::now();
    // One batch sent until it is taken, as the package would: refusals are 503, never another failure.
    std::vector<std::string> batch;
    for (int i = 0; i < 20; ++i) batch.push_back(MakeRecord("level_start", 1704067200000 + i, "zk", {}, "u1", "probe"));
    std::set<int> answers;
    double refusedFor = 0;
    for (int status = 0; status != 200 && SecondsSince(killed) < 90;) {
        status = collectors_[0]->Post(FormBody(batch)).first;
        answers.insert(status);
        if (status != 200) {
            refusedFor = SecondsSince(killed);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    const LoadReport report = load.get();
    std::printf("ZooKeeper leader %s killed: inserts refused for %.2f s after the kill; load refusals %lld\n",
                leader.c_str(), refusedFor, static_cast<long long>(report.refused));
    ExpectExact(report);
    EXPECT_TRUE(report.error.empty()) << "a refusal other than 503: " << report.error;
    answers.erase(200);
    answers.erase(503);
    EXPECT_TRUE(answers.empty()) << "answered other than 200 or 503: " << *answers.begin();
    EXPECT_EQ(InProcessCollector::Total(stores_[0]->Counts({std::nullopt, std::string("probe")})), 20);
    // The killed node rejoins the ensemble on its old ports.
    EXPECT_TRUE(cluster_->Restart()) << cluster_->output();
}

TEST_F(ClusterTest, ACollectorKilledMidBatchStoresNothingTwiceThroughAnother) {
    testing_support::TempDir logs;
    std::vector<pid_t> pids;
    std::string addresses;
    for (int i = 0; i < 3; ++i) {
        int port = -1;
        const std::string log = logs.File("collector" + std::to_string(i) + ".log");
        pids.push_back(SpawnCollector(cluster_->StoreUrl(cluster_->Server(1 + i % 2, 1 + i / 2)), log, port));
        ASSERT_GT(port, 0) << ReadAll(log);
        addresses += (i ? ",https://127.0.0.1:" : "https://127.0.0.1:") + std::to_string(port);
    }
    LoadOptions o = Load(addresses, 200);
    o.resendShare = 0.2;
    auto load = std::async(std::launch::async, [o] { return LoadRun(o).Run(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    kill(pids[0], SIGKILL);
    WaitExit(pids[0], 10);
    const LoadReport report = load.get();
    for (size_t i = 1; i < pids.size(); ++i) {
        kill(pids[i], SIGTERM);
        WaitExit(pids[i], 15);
    }
    ExpectExact(report);
    // What the dashboard lists: each record once, however many collectors it came through.
    auto store = OpenOn(cluster_->Server(1, 1));
    ASSERT_TRUE(store);
    ASSERT_GE(WaitReplicasAgree(60), 0);
    std::set<std::string> texts;
    size_t rows = 0;
    for (const StoredRecord& r : store->LastRecords(DayRange{}, 10000000)) {
        texts.insert(r.text);
        ++rows;
    }
    EXPECT_EQ(rows, texts.size()) << "a record listed twice";
    EXPECT_EQ(static_cast<int64_t>(texts.size()), report.distinctSent);
}

// ---- the dashboard ----

TEST_F(ClusterTest, TheDashboardOverTheClusterIsOneServersDashboard) {
    if (ClickHouseServer::Binary().empty()) GTEST_SKIP() << "clickhouse-server is not installed";
    ClickHouseServer single;
    ASSERT_TRUE(single.ready()) << single.log();
    StoreSettings settings;
    settings.url = single.StoreUrl();
    std::string error;
    auto one = OpenStore(settings, error);
    ASSERT_TRUE(one) << error;
    auto spread = OpenOn(cluster_->Server(2, 2));
    ASSERT_TRUE(spread);

    // The same batches into both, in writes of twenty, a tenth of them twice.
    LoadOptions o;
    o.installs = 300;
    o.recordsPerInstall = 60;
    std::vector<Batch> batches;
    for (const auto& records : LoadRun::Batches(o)) {
        std::string json = "[";
        for (size_t i = 0; i < records.size(); ++i) json += (i ? "," : "") + records[i];
        BatchReading reading = BatchReader().ReadJson(json + "]");
        ASSERT_TRUE(reading.ok()) << reading.reason;
        batches.push_back(std::move(reading.batch));
        if (batches.size() % 10 == 0) batches.push_back(batches.back());
    }
    for (size_t i = 0; i < batches.size(); ++i) batches[i].receivedMs = 1700000000000 + static_cast<int64_t>(i);
    for (size_t at = 0; at < batches.size(); at += 20) {
        std::vector<const Batch*> group;
        for (size_t i = at; i < std::min(batches.size(), at + 20); ++i) group.push_back(&batches[i]);
        for (RecordStore* store : {one.get(), spread.get()}) {
            for (const WriteOutcome& outcome : store->Write(group)) ASSERT_TRUE(outcome.ok) << outcome.error;
        }
    }
    ASSERT_GE(WaitReplicasAgree(60), 0);

    Dashboard a(*one, std::nullopt), b(*spread, std::nullopt);
    for (const Dashboard::Params& params :
         {Dashboard::Params{}, Dashboard::Params{{"app", "load"}, {"from", "2020-01-01"}, {"to", "2029-12-31"}}}) {
        for (const char* endpoint :
             {"apps", "counts", "daily", "sessions", "funnel", "stops", "retention", "ads", "abtests", "records"}) {
            const Dashboard::Answer x = a.Api(endpoint, params), y = b.Api(endpoint, params);
            ASSERT_EQ(x.status, 200) << endpoint << ": " << x.body.substr(0, 300);
            EXPECT_EQ(Comparable(endpoint, x.body), Comparable(endpoint, y.body)) << endpoint << " differs over the cluster";
        }
    }
}

}  // namespace
