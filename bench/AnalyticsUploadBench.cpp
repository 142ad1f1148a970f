// Starting and sending an upload, through the package against the studio's
// own collector (glowshot-collector, started here on a free port with its
// SQLite store in a fresh folder):
//   the main thread's share of the frame that starts an upload of 1,000,
//   10,000 and 100,000 records, beside what building and encoding that batch
//   costs (the work the main thread no longer does);
//   a backlog of about 32 MB from the start to the answer of its last request
//   (4 MB at most each; the collector has stored them all), beside blocking
//   libcurl POSTs of the same bodies, on one handle, to a second collector like
//   the first, each to its answer (alternating repetitions, medians). Each
//   collector gets records it has not seen, so both store them.
// The package's frames run at 60 per second while an upload is out, as a
// game's do: it sees its answer at the next frame (up to 16.7 ms later).
#include <curl/curl.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "FreshDataFolder.h"
#include "collector/ChildProcess.h"
#include "SideBySide.h"
#include "analytics/Analytics.h"
#include "analytics/FormEncoder.h"
#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/HeadlessRunner.h"
#include "engine/PlayerPrefs.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "support/LocalCertificate.h"

using namespace Zentrofa::Analytics;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// glowshot-collector in a process of its own, listening on a free port.
class Collector {
public:
    explicit Collector(const std::string& folder)
        : cert_(testing_support::LocalCertificate::CertFile()), log_(folder + "/collector.log") {
        std::filesystem::create_directories(folder);
        pid_ = collector_testing::Spawn({GLOWSHOT_COLLECTOR_PATH, "--port", "0", "--listen", "127.0.0.1", "--cert", cert_,
                                         "--key", testing_support::LocalCertificate::KeyFile(), "--data-dir",
                                         folder + "/data"},
                                        log_);
        const std::string listening = "listening on https://127.0.0.1:";
        for (int i = 0; i < 1000 && port_ <= 0; ++i) {
            const std::string text = collector_testing::ReadAll(log_);
            if (const size_t at = text.find(listening); at != std::string::npos) port_ = std::atoi(text.c_str() + at + listening.size());
            else std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (port_ <= 0) {
            std::fprintf(stderr, "bench_analytics_upload: the collector did not start:\n%s", collector_testing::ReadAll(log_).c_str());
            std::exit(1);
        }
    }
    ~Collector() {
        if (pid_ > 0) kill(pid_, SIGTERM);
        collector_testing::WaitExit(pid_, 30);
    }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_); }
    const std::string& cert() const { return cert_; }

private:
    std::string cert_, log_;
    pid_t pid_ = -1;
    int port_ = 0;
};

class Package {
public:
    Package(const std::string& folder, const Collector& collector) {
        bench::FreshDataFolder(folder);
        scene_ = std::make_unique<engine::Scene>();
        runner_ = std::make_unique<engine::HeadlessRunner>(*scene_);
        auto tests = std::make_shared<std::vector<ABTest>>();
        tests->emplace_back(1.0f, "levelEndInterstitial", 2);
        Analytics::Builder.SetBundleIdentifier("com.glowshot.game").SetAbTests(tests).SetCollector(collector.url(), collector.cert());
        Analytics::Builder.Build();
        Analytics::LiveSettings()->PushInterval = 1e9;  // uploads start only when asked
        runner_->Step(3);  // the advertising identifier arrives: every record carries it from here on
        Analytics::WaitForSaves(10);
    }
    ~Package() {
        Analytics::WaitForSaves(30);
        runner_.reset();
        scene_.reset();
        Analytics::ResetForTests();
        engine::PlayerPrefs::Close();
    }
    void LogUntil(size_t records) {
        ValueMap own;
        own.Set("level_id", Value("101"));
        while (Analytics::EventLog().size() < records) Analytics::LogLevelStarted("101", own);
    }
    // The frame's call that starts the upload: its time on the main thread.
    double StartUpload() {
        Analytics::LiveSettings()->PushInterval = -1;
        const auto start = Clock::now();
        Analytics::instance->Update();
        const double share = Seconds(Clock::now() - start);
        Analytics::LiveSettings()->PushInterval = 1e9;
        return share;
    }
    // Frames at 60 per second, as a game's, until the whole log is through, request after request.
    void UntilDelivered() {
        while (Analytics::IsRequestRunning() || !Analytics::EventLog().empty()) Frame();
    }
    void Frame() {
        runner_->Step();
        std::this_thread::sleep_for(std::chrono::microseconds(16667));
    }

private:
    std::unique_ptr<engine::Scene> scene_;
    std::unique_ptr<engine::HeadlessRunner> runner_;
};

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

// The yardstick: blocking POSTs of the bodies, one after another, each to its answer, with one handle of
// libcurl's easy interface (its connection kept between them); the first status that is not 200 in `status`.
double BlockingPosts(const std::string& url, const std::string& cert, const std::vector<std::string>& bodies, long& status) {
    CURL* easy = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_URL, (url + "/eventv5").c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_CAINFO, cert.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Discard);
    status = 200;
    const auto start = Clock::now();
    for (const std::string& body : bodies) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        long answered = -1;
        if (curl_easy_perform(easy) == CURLE_OK) curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &answered);
        if (answered != 200 && status == 200) status = answered;
    }
    const double seconds = Seconds(Clock::now() - start);
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    return seconds;
}

}  // namespace

int main() {
    engine::Debug::SetStderrThreshold(engine::LogKind::Error);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::string dir = (std::filesystem::temp_directory_path() / "glowshot-bench-upload").string();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    Collector collector(dir + "/collector"), second(dir + "/second");
    std::printf("analytics upload bench against glowshot-collector (medians)\n");

    for (const size_t records : {size_t{1000}, size_t{10000}, size_t{100000}}) {
        std::vector<double> shares, building;
        for (int r = 0; r < 7; ++r) {
            Package package(dir + "/data", collector);
            package.LogUntil(records);
            // What the main thread used to do at this moment: the first request's batch text and its form body.
            const auto start = Clock::now();
            const size_t n = FormEncoder::RecordsThatFit(Analytics::EventLog(), Analytics::LiveSettings()->MaxBatchRecords,
                                                         Analytics::LiveSettings()->MaxBatchBytes);
            std::string batch = "[";
            for (size_t i = 0; i < n; ++i) batch += Analytics::EventLog()[i] + ",";
            batch.back() = ']';
            if (FormEncoder::Body(batch).empty()) std::printf("  (no body)\n");
            building.push_back(Seconds(Clock::now() - start));
            shares.push_back(package.StartUpload());
            package.UntilDelivered();
        }
        std::printf("start of an upload with %zu records waiting: main thread %.3f ms; building and encoding its batch %.2f ms\n",
                    records, bench::Median(shares) * 1e3, bench::Median(building) * 1e3);
    }

    // About 32 MB on the wire.
    {
        Package package(dir + "/data", collector);
        package.LogUntil(1);
        const size_t perRecord = FormEncoder::Encode(Analytics::EventLog().back()).size() + 3;
        std::vector<double> ours, yardstick;
        size_t size = 0, requests = 0;
        for (int r = 0; r < 7; ++r) {
            package.LogUntil(32'000'000 / perRecord);  // a confirmed upload leaves the log empty
            // The bodies of the requests the backlog goes in, as the package cuts it.
            std::vector<std::string> bodies;
            for (std::vector<std::string> rest = Analytics::EventLog(); !rest.empty();) {
                const size_t n = FormEncoder::RecordsThatFit(rest, Analytics::LiveSettings()->MaxBatchRecords,
                                                             Analytics::LiveSettings()->MaxBatchBytes);
                bodies.push_back(FormEncoder::BatchBody(std::vector<std::string>(rest.begin(), rest.begin() + n)));
                rest.erase(rest.begin(), rest.begin() + n);
            }
            size = 0;
            for (const std::string& body : bodies) size += body.size();
            requests = bodies.size();
            long status = 0;
            const auto post = [&] { yardstick.push_back(BlockingPosts(second.url(), second.cert(), bodies, status)); };
            if (r % 2) post();
            const auto start = Clock::now();
            package.StartUpload();
            package.UntilDelivered();
            ours.push_back(Seconds(Clock::now() - start));
            if (r % 2 == 0) post();
            if (!Analytics::EventLog().empty()) std::printf("  (the package's upload was not confirmed)\n");
            if (status != 200) std::printf("  (a libcurl POST was answered %ld)\n", status);
        }
        const double mb = size / 1e6;
        std::printf("a %.1f MB backlog (about %zu records, %zu requests) to glowshot-collector's answers: %.3f s, %.0f MB/s; "
                    "blocking libcurl POSTs of the same bodies to their answers %.3f s, %.0f MB/s; ratio %.2f\n",
                    mb, size / perRecord, requests, bench::Median(ours), mb / bench::Median(ours),
                    bench::Median(yardstick), mb / bench::Median(yardstick), bench::Median(ours) / bench::Median(yardstick));
    }
    std::filesystem::remove_all(dir);
    curl_global_cleanup();
    return 0;
}
