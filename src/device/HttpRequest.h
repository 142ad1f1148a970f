#pragma once
// One HTTPS POST over libcurl, started at once and never blocking the
// caller's frame: the transfer runs on a thread of its own, which also makes
// the body when it is given as a function, so a large body costs the caller
// nothing. Poll() says whether it has finished. Certificate checks are always
// on; a CA file adds trust for a local collector.
//
// Built with GLOWSHOT_THREADS=0 there is no thread: the body is made at
// once and Poll() moves the transfer on, from the caller's frame.
#include <atomic>
#include <cstddef>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/Threads.h"  // GLOWSHOT_THREADS

namespace glowshot::device {

class HttpRequest {
public:
    struct Options {
        std::string caFile;
        double connectTimeoutSeconds = 10;  // seconds, the TLS handshake included
        // No total time-out: while the body goes out and while the answer comes
        // in, the transfer is given up only when fewer than stallBytesPerSecond
        // move for stallSeconds in a row.
        long stallBytesPerSecond = 1024;
        long stallSeconds = 60;
        // seconds: once the whole body is sent, the wait for the answer's first
        // byte has this limit of its own (a collector may store a large batch before it answers).
        double answerWaitSeconds = 300;
    };

    // A form POST of an already encoded body.
    static std::unique_ptr<HttpRequest> PostForm(const std::string& url, std::string body, const Options& options);
    // The same, with the body made where the transfer runs (on its thread, or at once without threads).
    static std::unique_ptr<HttpRequest> PostForm(const std::string& url, std::function<std::string()> makeBody,
                                                 const Options& options);
    // The page's last word as it goes away: a form POST handed to the browser,
    // which sends it after the page is gone (navigator.sendBeacon). No answer
    // comes back. False when the browser did not take it, and always where
    // there is no such thing (the desktop).
    static bool SendBeacon(const std::string& url, const std::string& body);
    // The largest body SendBeacon takes, in bytes; 0 where there is none.
    static size_t BeaconBytes();

    // Gives up a transfer still running.
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // True once the transfer has finished (without threads: moves it on first).
    bool Poll();
    // Blocks up to the given time for the transfer to finish; true if it did.
    bool Wait(double seconds);

    // The outcome, once done.
    bool done() const { return done_.load(std::memory_order_acquire); }
    bool networkError() const { return networkError_; }
    // An error status, or a redirect that was not followed: no collector took the body.
    bool httpError() const { return status_ >= 300; }
    long status() const { return status_; }
    const std::string& error() const { return error_; }
    // The whole body was sent and no answer began within answerWaitSeconds.
    bool answerTimedOut() const { return answerTimedOut_; }

private:
    HttpRequest() = default;
    // Makes the body and sets the transfer up (on the transfer's thread).
    void Start(std::function<std::string()> makeBody);
    void Step();  // one turn of the transfer
    void Finish(int curlResult);
    // The stall and answer limits, from libcurl's progress calls; true stops the transfer.
    bool Watch(long long receivedBytes, long long sentTotal, long long sentBytes);
    struct Callbacks;  // libcurl's, in its own types
    friend struct Callbacks;

    void* multi_ = nullptr;
    void* easy_ = nullptr;
    void* headers_ = nullptr;
    std::string body_;
    std::string url_;
    Options options_;
    std::atomic<bool> done_{false};
    bool networkError_ = false;
    bool answerTimedOut_ = false;
    long status_ = 0;
    std::string error_;
    char detail_[256] = {};  // the transport's own words for a failure
    std::string stopReason_; // ours, when a limit stopped the transfer

    // The limits' state, on the transfer's thread.
    double markTime_ = -1;       // seconds on the steady clock: since when the speed has been measured
    long long markBytes_ = 0;    // bytes moved (both ways) at that moment
    double bodySentAt_ = -1;     // when the last byte of the body went out; -1 while it has not
    bool answerStarted_ = false; // a header line of the answer has come
    long redirects_ = 0;

#if GLOWSHOT_THREADS
    std::atomic<bool> cancel_{false};
    std::mutex mutex_;
    std::condition_variable finished_;
    std::thread thread_;
#endif
};

}  // namespace glowshot::device
