/*
 * Builds every simulated install's batches up front, posts them from several threads, and compares
 * what the collector says it holds with what was sent. Each thread owns its HTTP client, its list
 * of bodies and its random generator; the threads share atomic counters, and a mutex guards the
 * first error and the merged latencies. Those results are read only after the threads are joined.
 * The last step polls the count until it reaches the number sent, 30 seconds pass, or every
 * collector in a row fails to give one.
 */
#include "collector/load/LoadRun.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>

#include "analytics/FormEncoder.h"
#include "collector/load/SimulatedInstall.h"

namespace glowshot::collector {

namespace {

using Clock = std::chrono::steady_clock;

int64_t DefaultFirstMs() {
    const auto now = std::chrono::system_clock::now() - std::chrono::hours(24 * 30);
    return std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
}

// Batch sizes as a client's backlogs come: 1 to twice the average.
std::vector<std::vector<std::string>> InstallBatches(SimulatedInstall& install, int records, int perBatch,
                                                     std::mt19937_64& random) {
    // Each size is drawn from 1 to 2 * perBatch and cut to what is left, so the sizes add up to
    // records exactly: with perBatch 10, a draw of 17 with 5 left gives a batch of 5. perBatch
    // must be at least 1, since at 0 the modulo would divide by zero.
    std::vector<std::vector<std::string>> batches;
    for (int left = records; left > 0;) {
        const int n = std::min(left, 1 + static_cast<int>(random() % static_cast<uint64_t>(2 * perBatch)));
        batches.push_back(install.Next(static_cast<size_t>(n)));
        left -= n;
    }
    return batches;
}

// Start time, skill and seed of every install come from one generator seeded with o.seed, so a run
// can be repeated. That holds for the times only when firstMs is given; at 0 they count from 30
// days before now.
std::vector<SimulatedInstall> MakeInstalls(const LoadOptions& o, const std::string& appId) {
    std::vector<SimulatedInstall> installs;
    std::mt19937_64 random(o.seed);
    const int64_t first = o.firstMs ? o.firstMs : DefaultFirstMs();
    for (int i = 0; i < o.installs; ++i) {
        InstallPlan plan;
        plan.appId = appId;
        plan.firstMs = first + static_cast<int64_t>(random() % (20ull * 86400000));  // installs over 20 days
        // The shift keeps 53 bits, as many as a double holds exactly, and the product lies in [0,
        // 1), so the skill runs from 0.75 up to about 0.99.
        plan.skill = 0.75 + 0.24 * static_cast<double>(random() >> 11) * 0x1.0p-53;
        installs.emplace_back(plan, random());
    }
    return installs;
}

// The records are JSON texts already, so they are joined as they stand; no records give [].
std::string BatchText(const std::vector<std::string>& records) {
    std::string batch = "[";
    for (size_t i = 0; i < records.size(); ++i) {
        if (i) batch += ',';
        batch += records[i];
    }
    return batch + ']';
}

// Picks the value at index p * count, held to the last index: with ten values and p 0.50 that is
// index 5, the sixth smallest. nth_element reorders the caller's vector, so callers must not rely
// on its order afterwards.
double Percentile(std::vector<double>& values, double p) {
    if (values.empty()) return 0;
    const size_t k = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end());
    return values[k];
}

std::unique_ptr<httplib::Client> Connect(const LoadOptions& o, const std::string& address) {
    auto client = std::make_unique<httplib::Client>(address);
    client->set_connection_timeout(10);
    client->set_read_timeout(120);
    client->set_write_timeout(120);
    client->set_keep_alive(true);
    client->set_tcp_nodelay(true);
    client->enable_server_certificate_verification(true);
    if (!o.caFile.empty()) client->set_ca_cert_path(o.caFile.c_str());
    if (!o.dashboardToken.empty()) client->set_bearer_token_auth(o.dashboardToken.c_str());
    return client;
}

}  // namespace

std::string LoadReport::Summary() const {
    return fmt::format("{} distinct records in {} requests ({} resends, {} refused and sent again) in {:.2f} s: "
                       "{:.0f} records/s; request p50 {:.1f} ms, p99 {:.1f} ms, max {:.1f} ms; stored {}: {} lost, {} "
                       "duplicated{}",
                       distinctSent, requests, resends, refused, seconds, recordsPerSecond(), p50Ms, p99Ms, maxMs,
                       stored, lost(), duplicated(),
                       countSettledSeconds > 0 ? fmt::format(" (the count settled {:.2f} s after the last answer)",
                                                             countSettledSeconds)
                                               : "");
}

// Empty pieces are dropped: "a,,b," gives a and b. Spaces are kept, and an empty option gives an
// empty list, which Run reports as an error.
std::vector<std::string> LoadRun::Collectors(const LoadOptions& options) {
    std::vector<std::string> out;
    for (size_t start = 0; start <= options.collector.size();) {
        const size_t comma = std::min(options.collector.find(',', start), options.collector.size());
        if (comma > start) out.push_back(options.collector.substr(start, comma - start));
        start = comma + 1;
    }
    return out;
}

// Cuts the batches from the same seed + 1 stream as Run, so equal options give the same batch
// sizes in both.
std::vector<std::vector<std::string>> LoadRun::Batches(const LoadOptions& options) {
    const std::string appId = options.appId.empty() ? "load" : options.appId;
    std::vector<SimulatedInstall> installs = MakeInstalls(options, appId);
    std::mt19937_64 random(options.seed + 1);
    std::vector<std::vector<std::string>> all;
    for (SimulatedInstall& install : installs) {
        for (auto& b : InstallBatches(install, options.recordsPerInstall, options.recordsPerBatch, random)) {
            all.push_back(std::move(b));
        }
    }
    return all;
}

LoadReport LoadRun::Run() {
    signal(SIGPIPE, SIG_IGN);  // a collector that goes away fails a request, it does not end the run
    const LoadOptions& o = options_;
    LoadReport report;
    report.appId = !o.appId.empty() ? o.appId
                                    : fmt::format("load-{}-{}", o.seed,
                                                  std::chrono::system_clock::now().time_since_epoch().count());
    // Every batch made first, so the clients time only the sending.
    std::vector<SimulatedInstall> installs = MakeInstalls(o, report.appId);
    // No more clients than installs, so none is left without work, and at least one, since the
    // bodies are dealt out modulo this number.
    const int clients = std::max(1, std::min(o.clients, o.installs));
    std::vector<std::vector<std::string>> bodies(static_cast<size_t>(clients));  // the form bodies, per client
    {
        std::mt19937_64 random(o.seed + 1);
        for (size_t i = 0; i < installs.size(); ++i) {
            for (auto& batch : InstallBatches(installs[i], o.recordsPerInstall, o.recordsPerBatch, random)) {
                report.distinctSent += static_cast<int64_t>(batch.size());
                // An install's batches all go to one client and so leave in order; the text kept
                // here is what every retry and resend posts again.
                bodies[i % static_cast<size_t>(clients)].push_back(Zentrofa::Analytics::FormEncoder::Body(BatchText(batch)));
            }
        }
    }

    const std::vector<std::string> collectors = Collectors(o);
    if (collectors.empty()) {
        report.error = "no collector address";
        return report;
    }
    std::mutex mutex;
    std::vector<double> latencies;
    std::atomic<int64_t> requests{0}, resends{0}, refused{0};
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            // One draw per body from the client's own generator, so which batches are resent does
            // not depend on thread timing.
            std::mt19937_64 random(o.seed * 7919 + static_cast<uint64_t>(c));
            size_t at = static_cast<size_t>(c) % collectors.size();
            auto client = Connect(o, collectors[at]);
            auto moveOn = [&] {
                at = (at + 1) % collectors.size();
                client = Connect(o, collectors[at]);
            };
            std::vector<double> mine;
            // Posts until a 200. A 503 is retried without limit and is not noted as an error; any
            // other failure is noted if it is the first, and from the 21st attempt on it gives the
            // batch up.
            auto send = [&](const std::string& body) {
                // A refused or lost batch goes again, as the package sends it again.
                for (int attempt = 0;; ++attempt) {
                    const auto t0 = Clock::now();
                    httplib::Result result = client->Post("/eventv5", body, "application/x-www-form-urlencoded");
                    mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                    ++requests;
                    if (result && result->status == 200) return;
                    ++refused;
                    if (!result || result->status != 503) {
                        std::lock_guard lock(mutex);
                        if (report.error.empty()) {
                            report.error = result ? fmt::format("answer {}: {}", result->status, result->body)
                                                  : "transport: " + httplib::to_string(result.error());
                        }
                        if (attempt >= 20) return;
                    }
                    // Waits 50, 100, 200, 400, then 800 ms each time; holding the shift at 4 stops
                    // the growth.
                    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(1000, 50 << std::min(attempt, 4))));
                    if (!result) moveOn();  // that collector is gone: the next one
                }
            };
            for (const std::string& body : bodies[static_cast<size_t>(c)]) {
                send(body);
                // Resends are not added to distinctSent, so a store that keeps both copies shows
                // up in duplicated().
                if (static_cast<double>(random() >> 11) * 0x1.0p-53 < o.resendShare) {
                    ++resends;
                    if (collectors.size() > 1) moveOn();  // the copy through another collector
                    send(body);
                }
            }
            std::lock_guard lock(mutex);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    }
    for (std::thread& t : threads) t.join();
    report.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    report.requests = requests;
    report.resends = resends;
    report.refused = refused;
    report.p50Ms = Percentile(latencies, 0.50);
    report.p99Ms = Percentile(latencies, 0.99);
    report.maxMs = latencies.empty() ? 0 : *std::max_element(latencies.begin(), latencies.end());

    // Any collector that answers gives the count. On a cluster the replicas a read reaches may trail
    // the last inserts by moments: a short count is asked again for up to 30 s.
    const auto answered = Clock::now();
    std::string countError;
    // An answer resets failures, so only a full round of failures in a row ends the loop early. i
    // moves on each time, so a short count is asked of the next collector.
    for (size_t i = 0, failures = 0; failures < collectors.size();) {
        auto client = Connect(o, collectors[i++ % collectors.size()]);
        httplib::Result counts = client->Get("/api/counts?app=" + httplib::detail::encode_query_param(report.appId));
        // With exceptions off, a bad body parses to a discarded value, which is no object, so it
        // counts as a failure like a missing answer or another status.
        const auto json = counts && counts->status == 200 ? nlohmann::json::parse(counts->body, nullptr, false)
                                                          : nlohmann::json();
        if (!json.is_object()) {
            ++failures;
            countError = counts ? fmt::format("/api/counts answered {}: {}", counts->status, counts->body)
                                : "/api/counts: " + httplib::to_string(counts.error());
            continue;
        }
        failures = 0;
        report.stored = 0;
        for (const auto& [type, n] : json.items()) report.stored += n.get<int64_t>();
        if (report.stored >= report.distinctSent || Clock::now() - answered > std::chrono::seconds(30)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Set only after a short count, so it stays 0 when the first count was already complete.
        report.countSettledSeconds = std::chrono::duration<double>(Clock::now() - answered).count();
    }
    if (report.stored < 0 && report.error.empty()) report.error = countError;
    return report;
}

}  // namespace glowshot::collector
