// Ingest into the collector: records/s stored and request p50/p99 at 1, 16
// and 256 concurrent clients over real TLS (the load driver's simulated
// installs, 5 % of batches resent), each as a ratio to its yardstick, a bare
// insert loop of the same rows into the same store, one write per batch (the
// store's limit for batches of that size). SQLite always; ClickHouse where
// clickhouse-server is installed (a server of the run's own).
//
//   bench_collector_ingest [--installs N] [--records R] [--clients 1,16,256] [--stores sqlite,clickhouse]
#include <CLI/CLI.hpp>

#include <fmt/format.h>

#include <chrono>
#include <memory>
#include <thread>

#include "../tests/collector/ClickHouseServer.h"
#include "LoadAverage.h"
#include "collector/wire/BatchReader.h"
#include "collector/server/CollectorServer.h"
#include "collector/store/RecordStore.h"
#include "collector/load/LoadRun.h"
#include "support/TempDir.h"
#include "support/LocalCertificate.h"

using namespace glowshot::collector;

namespace {

// The load beside the figures, and what it is out of.
std::string LoadAverage() {
    return fmt::format("load average {} (1, 5, 15 min) on {} processors", bench::LoadAverage(),
                       std::thread::hardware_concurrency());
}

struct Certificate {
    std::string cert = testing_support::LocalCertificate::CertFile(), key = testing_support::LocalCertificate::KeyFile();
};

// A fresh, empty store of the kind.
std::unique_ptr<RecordStore> FreshStore(const std::string& kind, collector_testing::ClickHouseServer* clickhouse,
                                        testing_support::TempDir& folder, int serial) {
    StoreSettings s;
    s.dataDir = folder.File("sqlite" + std::to_string(serial));
    if (kind == "clickhouse") s.url = clickhouse->StoreUrl("run" + std::to_string(serial));
    std::string error;
    auto store = OpenStore(s, error);
    if (!store) throw std::runtime_error(error);
    return store;
}

// The yardstick: the same batches written one by one, straight into the store.
double BareRecordsPerSecond(RecordStore& store, const std::vector<Batch>& batches) {
    size_t records = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const Batch& b : batches) {
        for (const WriteOutcome& o : store.Write({&b})) {
            if (!o.ok) throw std::runtime_error(o.error);
        }
        records += b.records.size();
    }
    return records / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"The collector's ingest against a bare insert loop of the same rows"};
    LoadOptions load;
    load.installs = 512;
    load.recordsPerInstall = 100;
    std::vector<int> clients = {1, 16, 256};
    std::vector<std::string> stores = {"sqlite", "clickhouse"};
    app.add_option("--installs", load.installs)->capture_default_str();
    app.add_option("--records", load.recordsPerInstall, "Records per install")->capture_default_str();
    app.add_option("--batch", load.recordsPerBatch, "Average records per batch")->capture_default_str();
    app.add_option("--clients", clients)->delimiter(',')->capture_default_str();
    app.add_option("--stores", stores)->delimiter(',')->capture_default_str();
    CLI11_PARSE(app, argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as it is measured

    Certificate certificate;
    testing_support::TempDir folder;
    std::unique_ptr<collector_testing::ClickHouseServer> clickhouse;
    fmt::print("{} installs × {} records, batches of 1 to {} records, 5 % resent; {}\n", load.installs,
               load.recordsPerInstall, 2 * load.recordsPerBatch, LoadAverage());
    int serial = 0;
    for (const std::string& kind : stores) {
        if (kind == "clickhouse") {
            if (collector_testing::ClickHouseServer::Binary().empty()) {
                fmt::print("clickhouse: not installed, left out\n");
                continue;
            }
            clickhouse = std::make_unique<collector_testing::ClickHouseServer>();
            if (!clickhouse->ready()) {
                fmt::print("clickhouse: the server did not start:\n{}\n", clickhouse->log());
                return 1;
            }
        }
        // The yardstick once per store: the batches are the same at every client count.
        std::vector<Batch> batches;
        LoadOptions bare = load;
        bare.appId = "bare";
        for (const auto& records : LoadRun::Batches(bare)) {
            std::string json = "[";
            for (size_t i = 0; i < records.size(); ++i) json += (i ? "," : "") + records[i];
            batches.push_back(BatchReader().ReadJson(json + "]").batch);
        }
        auto bareStore = FreshStore(kind, clickhouse.get(), folder, ++serial);
        const double bareRate = BareRecordsPerSecond(*bareStore, batches);
        bareStore.reset();
        fmt::print("{}: bare insert loop, one write per batch: {:.0f} records/s\n", kind, bareRate);

        for (int c : clients) {
            auto store = FreshStore(kind, clickhouse.get(), folder, ++serial);
            ServerOptions options;
            options.listen = "127.0.0.1";
            options.port = 0;
            options.certFile = certificate.cert;
            options.keyFile = certificate.key;
            options.summarySeconds = 0;
            options.workers = std::max<size_t>(options.workers, static_cast<size_t>(c));
            CollectorServer server(options, *store, std::nullopt);
            std::string error;
            if (!server.Bind(error)) {
                fmt::print("cannot start the collector: {}\n", error);
                return 1;
            }
            std::thread serving([&] { server.Serve(); });
            LoadOptions o = load;
            o.collector = "https://127.0.0.1:" + std::to_string(server.port());
            o.caFile = certificate.cert;
            o.clients = c;
            const LoadReport r = LoadRun(o).Run();
            server.Stop();
            serving.join();
            fmt::print("{}: {:>3} clients: {:.0f} records/s ({:.2f} × bare), request p50 {:.1f} ms, p99 {:.1f} ms; "
                       "{} sent, {} stored, {} lost, {} duplicated{}\n",
                       kind, c, r.recordsPerSecond(), r.recordsPerSecond() / bareRate, r.p50Ms, r.p99Ms, r.distinctSent,
                       r.stored, r.lost(), r.duplicated(), r.error.empty() ? "" : "; " + r.error);
        }
        clickhouse.reset();
    }
    fmt::print("after: {}\n", LoadAverage());
    return 0;
}
