#pragma once
// One HTTPS POST over libcurl's multi interface: started at once, driven by
// Poll() from the caller's frame, never blocking it. Certificate checks are
// always on; a CA file adds trust for a local collector.
#include <memory>
#include <string>

namespace glowshot::platform {

class HttpRequest {
public:
    struct Options {
        std::string caFile;
        double connectTimeoutSeconds = 10;  // seconds, the TLS handshake included
        // No total time-out: the transfer is given up only when fewer than
        // stallBytesPerSecond move for stallSeconds in a row.
        long stallBytesPerSecond = 1024;
        long stallSeconds = 60;
    };

    // A form POST of an already encoded body.
    static std::unique_ptr<HttpRequest> PostForm(const std::string& url, std::string body, const Options& options);
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // Moves the transfer on; true once it has finished.
    bool Poll();
    // Blocks up to the given time for the transfer to finish; true if it did.
    bool Wait(double seconds);

    bool done() const { return done_; }
    bool networkError() const { return networkError_; }
    // An error status, or a redirect that was not followed: no collector took the body.
    bool httpError() const { return status_ >= 300; }
    long status() const { return status_; }
    const std::string& error() const { return error_; }

private:
    HttpRequest() = default;
    void Finish(int curlResult);

    void* multi_ = nullptr;
    void* easy_ = nullptr;
    void* headers_ = nullptr;
    std::string body_;
    std::string url_;
    bool done_ = false;
    bool networkError_ = false;
    long status_ = 0;
    std::string error_;
    char detail_[256] = {};  // the transport's own words for a failure
};

}  // namespace glowshot::platform
