// Starting and sending an upload, through the package against a local HTTPS
// collector (cpp-httplib):
//   the main thread's share of the frame that starts an upload with 1,000,
//   10,000 and 100,000 records waiting, beside what building and encoding
//   that request's batch costs (the work the main thread no longer does);
//   a backlog of about 32 MB from the start to the collector holding the
//   last body of its requests (4 MB at most each), beside blocking libcurl
//   POSTs of the same bodies to the same collector on one handle
//   (alternating repetitions, medians).
// The package's frames run at 60 per second while an upload is out, as a game's do.
#include <curl/curl.h>
#include <httplib.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "FreshDataFolder.h"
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

// A collector that takes every body whole and notes when the last one was complete.
class Collector {
public:
    Collector() : cert_(testing_support::LocalCertificate::CertFile()), key_(testing_support::LocalCertificate::KeyFile()) {
        server_ = std::make_unique<httplib::SSLServer>(cert_.c_str(), key_.c_str());
        server_->Post("/eventv5", [this](const httplib::Request&, httplib::Response& res, const httplib::ContentReader& read) {
            size_t bytes = 0;
            read([&](const char*, size_t n) {
                bytes += n;
                return true;
            });
            std::lock_guard lock(mutex_);
            lastBytes_ = bytes;
            lastAt_ = Clock::now();
            ++bodies_;
            res.set_content("ok", "text/plain");
        });
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Collector() {
        server_->stop();
        thread_.join();
    }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_); }
    const std::string& cert() const { return cert_; }
    // Whether there is one more body than `seen`; when it was complete and its size.
    std::optional<std::pair<Clock::time_point, size_t>> Body(int seen) {
        std::lock_guard lock(mutex_);
        if (bodies_ <= seen) return std::nullopt;
        return std::make_pair(lastAt_, lastBytes_);
    }
    int bodies() {
        std::lock_guard lock(mutex_);
        return bodies_;
    }

private:
    std::string cert_, key_;
    std::unique_ptr<httplib::SSLServer> server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    int bodies_ = 0;
    size_t lastBytes_ = 0;
    Clock::time_point lastAt_;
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
    // Frames at 60 per second, as a game's, until the upload has its answer.
    void UntilAnswered() {
        while (Analytics::IsRequestRunning()) Frame();
    }
    // Frames until the whole log is delivered, one request after another.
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

// The yardstick: blocking POSTs of the bodies, one after another, with one
// handle of libcurl's easy interface (its connection kept between them).
double BlockingPosts(const std::string& url, const std::string& cert, const std::vector<std::string>& bodies) {
    CURL* easy = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_URL, (url + "/eventv5").c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_CAINFO, cert.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Discard);
    const auto start = Clock::now();
    for (const std::string& body : bodies) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_perform(easy);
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
    Collector collector;
    std::printf("analytics upload bench (medians)\n");

    for (const size_t records : {size_t{1000}, size_t{10000}, size_t{100000}}) {
        std::vector<double> shares, building;
        for (int r = 0; r < 7; ++r) {
            Package package(dir + "/data", collector);
            package.LogUntil(records);
            // What the main thread used to do at this moment: the batch text and its form body.
            const auto start = Clock::now();
            const size_t n = FormEncoder::RecordsThatFit(Analytics::EventLog(), Analytics::LiveSettings()->MaxBatchRecords,
                                                         Analytics::LiveSettings()->MaxBatchBytes);
            std::string batch = "[";
            for (size_t i = 0; i < n; ++i) batch += Analytics::EventLog()[i] + ",";
            batch.back() = ']';
            const size_t bodySize = FormEncoder::Body(batch).size();
            building.push_back(Seconds(Clock::now() - start));
            const int seen = collector.bodies();
            shares.push_back(package.StartUpload());
            package.UntilAnswered();
            if (!collector.Body(seen) || collector.Body(seen)->second != bodySize) std::printf("  (the collector got another body)\n");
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
            const int seen = collector.bodies();
            const auto start = Clock::now();
            package.StartUpload();
            package.UntilDelivered();
            const auto [complete, bytes] =
                collector.Body(seen + static_cast<int>(bodies.size()) - 1).value_or(std::make_pair(start, size_t{0}));
            ours.push_back(Seconds(complete - start));
            yardstick.push_back(BlockingPosts(collector.url(), collector.cert(), bodies));
            if (bytes != bodies.back().size()) std::printf("  (the last body was %zu bytes, not %zu)\n", bytes, bodies.back().size());
        }
        const double mb = size / 1e6;
        std::printf("a %.1f MB backlog (about %zu records, %zu requests) to the collector: %.3f s, %.0f MB/s; blocking "
                    "libcurl POSTs of the same bodies %.3f s, %.0f MB/s; ratio %.2f\n",
                    mb, size / perRecord, requests, bench::Median(ours), mb / bench::Median(ours),
                    bench::Median(yardstick), mb / bench::Median(yardstick), bench::Median(ours) / bench::Median(yardstick));
    }
    std::filesystem::remove_all(dir);
    curl_global_cleanup();
    return 0;
}
