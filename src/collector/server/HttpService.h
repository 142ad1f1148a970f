#pragma once
// The collector's HTTP/1.1 transport: it accepts connections, does TLS, reads
// each request within its deadlines and limits, checks its framing, inflates
// a gzip or deflate body, hands the whole request to an HttpHandler and
// writes its answer, keeping the connection for the next. Boost.Beast on
// Asio lives in HttpService.cpp alone (it compiles slowly): a fixed pool of
// threads, and a connection that is waiting for bytes holds none of them.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace glowshot::collector {

struct HttpRequest {
    std::string method, target;  // target as sent: path and query
    std::string path, query;     // split at the first '?'
    std::vector<std::pair<std::string, std::string>> headers;  // as sent, in order
    std::string body;  // inflated when it came gzip or deflate
    std::string peer;  // the connection's own peer address ("203.0.113.5", "::1")

    // The first header of that name (case-blind), empty when absent.
    std::string_view Header(std::string_view name) const;
    size_t Count(std::string_view name) const;
};

struct HttpAnswer {
    int status = 200;
    std::string body;
    std::string contentType = "text/plain; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;
    bool close = false;  // the connection ends after this answer
};

class HttpHandler {
public:
    using Reply = std::function<void(HttpAnswer)>;
    virtual ~HttpHandler() = default;
    // The header block is whole, the body not read: an answer refuses the request now (a
    // connection with a body to come then closes); none reads the body and calls Handle.
    virtual std::optional<HttpAnswer> Admit(const HttpRequest& head) = 0;
    // The whole request. `reply` runs once, on any thread; it must not block the caller.
    virtual void Handle(HttpRequest request, Reply reply) = 0;
    // A request the transport refuses itself (framing, a limit, a deadline): the answer, and
    // its log line. `head` is null when not even the request line could be read.
    virtual HttpAnswer Refusal(const HttpRequest* head, const std::string& peer, int status, const std::string& reason) = 0;
};

struct HttpSettings {
    std::string listen = "0.0.0.0";
    int port = 8443;  // 0: any free port
    bool tls = true;
    std::string certFile, keyFile;
    size_t threads = 4;                   // the pool that runs every connection
    double handshakeSeconds = 5;          // the whole TLS handshake
    double headerSeconds = 10;            // a request's whole header block, from its first byte (or the handshake)
    double idleSeconds = 60;              // a kept connection with no request begun
    double minBodyBytesPerSecond = 1024;  // after a grace of headerSeconds: a phone on a poor link still gets through
    size_t maxHeaderBytes = 16u << 10;    // the request line and every header
    size_t maxHeaderFields = 64;
    size_t maxBodyBytes = 8u << 20;  // as sent, and again inflated
    size_t maxConnections = 10000;
    size_t maxConnectionsPerAddress = 1024;       // a carrier's NAT puts many phones behind one address
    std::vector<std::string> unlimitedAddresses;  // trusted proxies: every client comes through them
};

class HttpService {
public:
    HttpService(HttpSettings settings, HttpHandler& handler);
    ~HttpService();
    HttpService(const HttpService&) = delete;
    HttpService& operator=(const HttpService&) = delete;

    // Loads the certificate and binds the port; false with the reason.
    bool Bind(std::string& error);
    int port() const;
    // Runs the pool until Stop, and until every request begun is answered.
    void Serve();
    // Any thread: stops accepting, closes connections that have no request begun.
    void Stop();

    struct Counts {
        int64_t overLimit = 0;  // connections closed at once: too many in all or from one address
        int64_t handshakesFailed = 0;  // TLS handshakes that failed or missed their deadline
    };
    // Since the last call.
    Counts TakeCounts();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace glowshot::collector
