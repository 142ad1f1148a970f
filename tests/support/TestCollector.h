#pragma once
// A real HTTPS collector on 127.0.0.1 for the upload tests (cpp-httplib with
// OpenSSL), with a certificate made for the test run.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "analytics/FormDecoder.h"
#include "support/LocalCertificate.h"
#include "support/TempDir.h"

namespace testing_support {

// A form field's value as the collector reads it (the package's own decoder).
inline std::string FormDecoded(const std::string& text) {
    std::string out;
    Zentrofa::Analytics::FormDecoder::Decode(text, out);
    return out;
}

class TestCollector {
public:
    // Slow: answers "ok" after the answer delay; Hang: never answers (until the collector goes);
    // Redirect: the redirect status, with the redirect location unless it is empty.
    // Ok and Slow answer 413, as the collector does, to a batch of more records than the record limit.
    enum class Mode { Ok, OkWithErrorBody, ServerError, Hang, Slow, Redirect };

    // One entry per request whose body was read, in the order the handlers took the lock.
    struct Received {
        std::string path, contentType, body;
        bool accepted = false;  // answered with a success status: the collector took the records
    };

    TestCollector() : TestCollector(LocalCertificate::CertFile(), LocalCertificate::KeyFile()) {}
    // Serves another certificate (another host's, an untrusted or an expired one).
    TestCollector(const std::string& cert, const std::string& key) {
        server_ = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
        // A content reader takes the body whole: the plain form handler stops at 8 KB.
        server_->Post(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res,
                                       const httplib::ContentReader& read) {
            std::string body;
            const auto start = std::chrono::steady_clock::now();
            const double rate = readBytesPerSecond_;
            read([&](const char* data, size_t n) {
                body.append(data, n);
                // A slow link: the socket is read no faster than the rate.
                if (rate > 0) std::this_thread::sleep_until(start + std::chrono::duration<double>(body.size() / rate));
                return true;
            });
            Handle(req, body, res);
        });
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TestCollector() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        wake_.notify_all();
        server_->stop();
        thread_.join();
    }

    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_); }
    static std::string caFile() { return LocalCertificate::CertFile(); }
    void SetMode(Mode mode) { mode_ = mode; }
    void SetAnswerDelay(double seconds) { answerDelaySeconds_ = seconds; }
    void SetRedirect(int status, std::string location) {
        std::lock_guard lock(mutex_);
        redirectStatus_ = status;
        redirectLocation_ = std::move(location);
    }
    // Records a batch may hold before it is answered 413 (0: any number).
    void SetRecordLimit(size_t records) { recordLimit_ = records; }
    // The records of a package's batch body: its encoded separators between two records.
    static size_t RecordsIn(const std::string& body) {
        if (body.find("%7b") == std::string::npos) return 0;
        size_t n = 1;
        for (size_t at = body.find("%7d%2c%7b"); at != std::string::npos; at = body.find("%7d%2c%7b", at + 1)) ++n;
        return n;
    }
    // 0: as fast as the socket goes.
    void SetReadRate(double bytesPerSecond) { readBytesPerSecond_ = bytesPerSecond; }
    int inFlight() const { return inFlight_; }
    int maxInFlight() const { return maxInFlight_; }
    std::vector<Received> received() {
        std::lock_guard lock(mutex_);
        return received_;
    }
    // How many requests have come, without copying their bodies (cheap enough to poll).
    size_t receivedCount() {
        std::lock_guard lock(mutex_);
        return received_.size();
    }

private:
    void Handle(const httplib::Request& req, const std::string& body, httplib::Response& res) {
        const int now = ++inFlight_;
        for (int seen = maxInFlight_; now > seen && !maxInFlight_.compare_exchange_weak(seen, now);) {}
        const size_t limit = recordLimit_;
        const bool tooMany = limit > 0 && RecordsIn(body) > limit;
        {
            std::lock_guard lock(mutex_);
            const Mode mode = mode_;
            received_.push_back({req.path, req.get_header_value("Content-Type"), body,
                                 !tooMany && (mode == Mode::Ok || mode == Mode::OkWithErrorBody || mode == Mode::Slow)});
        }
        if (tooMany) {
            res.status = 413;
            --inFlight_;
            return;
        }
        switch (mode_.load()) {
            case Mode::Ok: res.set_content("ok", "text/plain"); break;
            case Mode::OkWithErrorBody: res.set_content(R"({"error":"bad batch"})", "application/json"); break;
            case Mode::ServerError: res.status = 500; break;
            case Mode::Hang: {
                std::unique_lock lock(mutex_);
                wake_.wait_for(lock, std::chrono::seconds(10), [&] { return released_; });
                break;
            }
            case Mode::Redirect: {
                std::lock_guard lock(mutex_);
                res.status = redirectStatus_;
                if (!redirectLocation_.empty()) res.set_header("Location", redirectLocation_);
                break;
            }
            case Mode::Slow: {
                std::unique_lock lock(mutex_);
                wake_.wait_for(lock, std::chrono::duration<double>(answerDelaySeconds_.load()), [&] { return released_; });
                res.set_content("ok", "text/plain");
                break;
            }
        }
        --inFlight_;
    }

    std::unique_ptr<httplib::SSLServer> server_;
    int port_ = 0;
    std::thread thread_;
    std::atomic<Mode> mode_{Mode::Ok};
    std::atomic<int> inFlight_{0}, maxInFlight_{0};
    std::atomic<double> answerDelaySeconds_{0}, readBytesPerSecond_{0};
    std::atomic<size_t> recordLimit_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    // Guarded by the mutex, like the redirect fields and the records below.
    bool released_ = false;
    int redirectStatus_ = 307;
    std::string redirectLocation_;
    std::vector<Received> received_;
};

}  // namespace testing_support
