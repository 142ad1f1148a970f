#pragma once
// The load driver's run: N simulated installs played by C concurrent
// clients against a collector, each client one kept TLS connection that
// posts its installs' batches as the package does (the form body, the
// records joined as they were logged), sends a refused batch again, and
// resends some confirmed batches too, as a package killed inside a save
// would. With several collectors (one store behind them) the clients spread
// over them, a resent batch goes through the next one, and a client whose
// collector stops answering moves on. At the end it asks a collector how many
// records it holds.
#include <cstdint>
#include <string>
#include <vector>

namespace glowshot::collector {

struct LoadOptions {
    std::string collector;          // https://host:port (or http:// for a plain loopback collector); several: comma-joined
    std::string caFile;             // extra trust for its certificate
    std::string dashboardToken;     // for /api/counts from another machine
    std::string appId;              // default: one of the run's own, so the count is the run's alone
    int installs = 1000;
    int clients = 16;
    int recordsPerInstall = 100;
    int recordsPerBatch = 10;       // on average: a batch holds 1 to twice this
    double resendShare = 0.05;      // confirmed batches sent once more
    uint64_t seed = 1;
    int64_t firstMs = 0;            // the installs' first records; default 30 days ago
};

struct LoadReport {
    int64_t distinctSent = 0, requests = 0, resends = 0, refused = 0;
    int64_t stored = -1;  // the collector's count for the app, -1 when it could not be read
    double seconds = 0;
    double countSettledSeconds = 0;  // how long the count took to reach the records sent (a cluster's replicas catching up)
    double p50Ms = 0, p99Ms = 0, maxMs = 0;
    std::string appId;
    std::string error;  // the first transport failure, if any
    int64_t lost() const { return stored < 0 ? -1 : std::max<int64_t>(0, distinctSent - stored); }
    int64_t duplicated() const { return stored < 0 ? -1 : std::max<int64_t>(0, stored - distinctSent); }
    double recordsPerSecond() const { return seconds > 0 ? distinctSent / seconds : 0; }
    std::string Summary() const;
};

class LoadRun {
public:
    explicit LoadRun(LoadOptions options) : options_(std::move(options)) {}
    LoadReport Run();
    // The records the run's installs log, without sending them (the benchmarks' bare loop).
    static std::vector<std::vector<std::string>> Batches(const LoadOptions& options);
    // The collectors' addresses, in the order given.
    static std::vector<std::string> Collectors(const LoadOptions& options);

private:
    LoadOptions options_;
};

}  // namespace glowshot::collector
