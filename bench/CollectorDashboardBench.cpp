// The dashboard's figures over many records (10 million by default): each
// endpoint's time, on SQLite and on ClickHouse (a server of the run's own,
// where it is installed), over the app's whole history and again with an A/B
// group chosen, and the last records of its first day, week and last day. The records are the load driver's simulated installs, 200
// each over 20 days, written straight into the store through its own write
// (10,000 records a write, no HTTP), so the SQLite summaries are kept as the
// collector keeps them. A run by hand: filling SQLite takes minutes.
//
//   bench_collector_dashboard [--records N] [--stores sqlite,clickhouse] [--sqlite FILE (kept, reused)]
//                             [--endpoints records,abtests,...]
//                             [--clickhouse-data DIR (kept, reused)]
//
// A --sqlite file or --clickhouse-data folder that an older collector made is
// brought up to date when it opens (its time is reported), so the same store
// measures before and after.
#include <CLI/CLI.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>
#include <tuple>

#include "../tests/collector/ClickHouseServer.h"
#include "LoadAverage.h"
#include "collector/wire/BatchReader.h"
#include "collector/dashboard/Dashboard.h"
#include "collector/store/RecordStore.h"
#include "collector/load/SimulatedInstall.h"
#include "support/TempDir.h"

using namespace glowshot::collector;

namespace {

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The load beside the figures, and what it is out of.
std::string LoadAverage() {
    return fmt::format("load average {} (1, 5, 15 min) on {} processors", bench::LoadAverage(),
                       std::thread::hardware_concurrency());
}

constexpr int kPerInstall = 200;
constexpr int kInstallsPerWrite = 50;  // 10,000 records a write

void Fill(RecordStore& store, int64_t records) {
    const int64_t installs = std::max<int64_t>(1, records / kPerInstall);
    const int64_t firstMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(
            (std::chrono::system_clock::now() - std::chrono::hours(24 * 30)).time_since_epoch())
            .count();
    std::mt19937_64 random(7);
    // Written in the order the installs began, as they would arrive: a day's records lie together
    // in the store, the old days' first.
    std::vector<std::pair<InstallPlan, uint64_t>> plans(static_cast<size_t>(installs));
    for (auto& [plan, seed] : plans) {
        plan.firstMs = firstMs + static_cast<int64_t>(random() % (20ull * 86400000));
        plan.skill = 0.75 + 0.24 * static_cast<double>(random() >> 11) * 0x1.0p-53;
        seed = random();
    }
    std::stable_sort(plans.begin(), plans.end(), [](const auto& a, const auto& b) { return a.first.firstMs < b.first.firstMs; });
    const auto start = Clock::now();
    int64_t done = 0;
    for (int64_t i = 0; i < installs; i += kInstallsPerWrite) {
        std::vector<Batch> batches;
        for (int64_t k = i; k < std::min(installs, i + kInstallsPerWrite); ++k) {
            const auto& [plan, seed] = plans[static_cast<size_t>(k)];
            SimulatedInstall install(plan, seed);
            std::string json = "[";
            for (const std::string& r : install.Next(kPerInstall)) json += (json.size() > 1 ? "," : "") + r;
            batches.push_back(BatchReader().ReadJson(json + "]").batch);
            batches.back().receivedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::system_clock::now().time_since_epoch()).count();  // as it arrives
        }
        // Stamped as the collector stamps them: when they arrived.
        const int64_t nowMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
        for (Batch& b : batches) b.receivedMs = nowMs;
        std::vector<const Batch*> write;
        for (const Batch& b : batches) write.push_back(&b);
        for (const WriteOutcome& o : store.Write(write)) {
            if (!o.ok) throw std::runtime_error(o.error);
        }
        done += static_cast<int64_t>(write.size()) * kPerInstall;
        if ((i / kInstallsPerWrite) % 100 == 0) {
            std::fprintf(stderr, "\rfilling: %lld of %lld records, %.0f s", static_cast<long long>(done),
                         static_cast<long long>(installs * kPerInstall), Since(start));
        }
    }
    std::fprintf(stderr, "\n");
    fmt::print("filled {} records in {:.1f} s ({:.0f} records/s)\n", done, Since(start), done / Since(start));
}

std::string Date(int64_t day) {
    const std::chrono::year_month_day d{std::chrono::sys_days{std::chrono::days{day}}};
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                       static_cast<unsigned>(d.day()));
}

// Best of three, and the first.
std::pair<double, double> Time(Dashboard& dashboard, const char* endpoint, const Dashboard::Params& p, size_t& bytes) {
    double best = 1e9, first = 0;
    for (int run = 0; run < 3; ++run) {
        const auto t = Clock::now();
        const Dashboard::Answer a = dashboard.Api(endpoint, p);
        const double s = Since(t);
        if (a.status != 200) throw std::runtime_error(fmt::format("/api/{}: {}", endpoint, a.body));
        if (run == 0) first = s;
        best = std::min(best, s);
        bytes = a.body.size();
    }
    return {first, best};
}

void TimeEndpoints(RecordStore& store, const std::vector<std::string>& only) {
    Dashboard dashboard(store, std::nullopt);
    const std::vector<AppSummary> apps = store.Apps();
    if (apps.empty()) return;
    const AppSummary& app = apps.front();
    // The whole history of the app: every record counts.
    const Dashboard::Params range = {{"app", app.app}, {"from", Date(app.firstDay)}, {"to", Date(app.lastDay)}};
    Dashboard::Params group = range;
    group["group"] = "levelEndInterstitial:2";
    fmt::print("app {}: {} records, {} to {}\n", app.app, app.records, range.at("from"), range.at("to"));
    fmt::print("  {:<16} {:>24} {:>24}\n", "", "whole range", "and group 2 of the test");
    for (const char* endpoint : {"apps", "counts", "daily", "active", "sessions", "funnel", "stops", "retention", "ads",
                                 "abtests", "quarantine", "records"}) {
        if (!only.empty() && std::find(only.begin(), only.end(), endpoint) == only.end()) continue;
        const bool plain = std::string(endpoint) == "apps" || std::string(endpoint) == "counts";
        size_t bytes = 0;
        const auto [first, best] = Time(dashboard, endpoint, plain ? Dashboard::Params{} : range, bytes);
        std::string filtered = "";
        if (!plain) {
            size_t ignored = 0;
            const auto [f2, b2] = Time(dashboard, endpoint, group, ignored);
            filtered = fmt::format("{:7.3f} s (first {:.3f})", b2, f2);
        }
        fmt::print("  /api/{:<10} {:7.3f} s (first {:.3f}) {:>24}   {} bytes of JSON\n", endpoint, best, first, filtered, bytes);
    }
    // The last records of days long past: the newest records all lie after them.
    if (!only.empty() && std::find(only.begin(), only.end(), "records") == only.end()) return;
    for (auto [label, from, to] : {std::tuple{"its first day", app.firstDay, app.firstDay},
                                   std::tuple{"its first week", app.firstDay, app.firstDay + 6},
                                   std::tuple{"its last day", app.lastDay, app.lastDay}}) {
        Dashboard::Params old = {{"app", app.app}, {"from", Date(from)}, {"to", Date(to)}};
        size_t bytes = 0;
        const auto [first, best] = Time(dashboard, "records", old, bytes);
        fmt::print("  /api/records of {:<15} {:7.3f} s (first {:.3f})   {} bytes of JSON\n", label, best, first, bytes);
    }
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"The dashboard's endpoints over many records"};
    int64_t records = 10000000;
    std::vector<std::string> stores = {"sqlite", "clickhouse"};
    std::string sqliteFile, clickhouseData;
    app.add_option("--records", records)->capture_default_str();
    app.add_option("--stores", stores)->delimiter(',')->capture_default_str();
    std::vector<std::string> only;
    app.add_option("--endpoints", only, "Time only these endpoints (default: every one)")->delimiter(',');
    app.add_option("--sqlite", sqliteFile, "Keep the SQLite store in this file; an existing one is reused, not refilled");
    app.add_option("--clickhouse-data", clickhouseData,
                   "Keep the ClickHouse server's tables in this folder; a filled one is reused, not refilled");
    CLI11_PARSE(app, argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as it is measured
    fmt::print("{}\n", LoadAverage());
    testing_support::TempDir folder;
    for (const std::string& kind : stores) {
        StoreSettings s;
        std::unique_ptr<collector_testing::ClickHouseServer> clickhouse;
        bool reuse = false;
        if (kind == "clickhouse") {
            if (collector_testing::ClickHouseServer::Binary().empty()) {
                fmt::print("clickhouse: not installed, left out\n");
                continue;
            }
            reuse = !clickhouseData.empty() && std::filesystem::exists(clickhouseData + "/data/glowshot");
            if (!clickhouseData.empty()) std::filesystem::create_directories(clickhouseData);
            clickhouse = std::make_unique<collector_testing::ClickHouseServer>(clickhouseData);
            if (!clickhouse->ready()) return 1;
            s.url = clickhouse->StoreUrl();
        } else {
            const std::string path = sqliteFile.empty() ? folder.File("records.sqlite") : sqliteFile;
            reuse = std::filesystem::exists(path);
            s.url = "sqlite:" + path;
        }
        std::string error;
        const auto opening = Clock::now();
        auto store = OpenStore(s, error);
        if (reuse) fmt::print("{}: opened in {:.1f} s\n", kind, Since(opening));
        if (!store) {
            fmt::print("{}: {}\n", kind, error);
            return 1;
        }
        fmt::print("{}: {}\n", kind, store->Describe());
        if (!reuse) Fill(*store, records);
        TimeEndpoints(*store, only);
    }
    fmt::print("after: {}\n", LoadAverage());
    return 0;
}
