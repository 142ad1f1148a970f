#pragma once
// glowshot-collector's service: POST /eventv5 takes a batch whole and
// answers only once the store has committed it; GET /healthz; the dashboard
// (GET /, its script and style) and its figures under /api/, answered when
// the Host names this collector and the client is loopback or presents the
// dashboard token. One table of routes; every refusal is one log line. The
// connections themselves (TLS, deadlines, limits, framing) are HttpService's.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "collector/dashboard/AbSplit.h"
#include "collector/dashboard/BalanceModel.h"
#include "collector/server/HttpService.h"
#include "collector/store/RecordStore.h"
#include "collector/wire/BatchReader.h"

namespace glowshot::collector {

class BatchWriter;
class Dashboard;
class QueryPool;

struct ServerOptions {
    std::string listen = "0.0.0.0";  // with plainHttp: 127.0.0.1 only
    int port = 8443;                 // 0: any free port
    bool plainHttp = false;
    std::string certFile, keyFile;
    std::vector<std::string> allowedOrigins;  // CORS; none by default
    std::string dashboardToken;               // empty: the dashboard answers loopback clients only
    std::vector<std::string> publicHosts;     // names the dashboard answers to besides the loopback ones
    std::vector<std::string> trustedProxies;  // addresses whose X-Forwarded-For names the client
    BatchLimits limits{.maxBodyBytes = 8u << 20};  // bytes: a phone sends at most 4 MB a request
    size_t workers = 4;                     // threads serving every connection; none is held by a waiting one
    double handshakeSeconds = 5;            // the whole TLS handshake
    double headerSeconds = 10;              // a request's whole header block
    double idleSeconds = 60;                // a kept connection with no request begun
    double minBodyBytesPerSecond = 1024;    // the body's slowest average, after headerSeconds of grace
    size_t maxHeaderBytes = 16u << 10;
    size_t maxHeaderFields = 64;
    size_t maxConnections = 10000;
    size_t maxConnectionsPerAddress = 1024;  // a carrier's NAT puts many phones behind one address
    size_t queryThreads = 2;                 // the dashboard's figures, worked out off the connection threads
    size_t maxRecordsPerWrite = 100000;      // per store write, many batches together
    double summarySeconds = 10;              // how often the log sums up what was stored; 0: never
    AbSplits abSplits;                       // each A/B test's configured split; a test not named: even
};

class CollectorServer : private HttpHandler {
public:
    CollectorServer(ServerOptions options, RecordStore& store, std::optional<BalanceModel> model);
    ~CollectorServer() override;

    // Binds the port; false with the reason.
    bool Bind(std::string& error);
    int port() const { return http_->port(); }
    // Serves until Stop; requests in flight are finished before it returns.
    void Serve();
    // Any thread, a signal's included (not a signal handler).
    void Stop();

    // The client a request speaks for: its connection's peer, or, when that is a trusted
    // proxy, the nearest address in X-Forwarded-For that is not one (the first when all are;
    // "unknown" when there is none, or a hop is not an address).
    static std::string ClientOf(const HttpRequest& request, const std::vector<std::string>& trustedProxies);
    // Whether a Host header names this collector: a loopback name or one of `publicHosts`, any port.
    static bool NamesUs(std::string_view host, const std::vector<std::string>& publicHosts);

private:
    enum class Caller { Anyone, Studio };  // Studio: the dashboard's readers
    struct Call {
        HttpRequest request;
        std::string client;
        Reply reply;
    };
    struct Route {
        std::string_view method;
        std::string_view path;  // a trailing '*' takes any rest
        Caller caller;
        std::function<void(Call&)> handle;
    };

    std::optional<HttpAnswer> Admit(const HttpRequest& head) override;
    void Handle(HttpRequest request, Reply reply) override;
    HttpAnswer Refusal(const HttpRequest* head, const std::string& peer, int status, const std::string& reason) override;

    void MakeRoutes();
    const Route* Find(const HttpRequest& request, bool& otherMethod) const;
    std::optional<HttpAnswer> Access(const Route& route, const HttpRequest& request, const std::string& client) const;
    HttpAnswer Refuse(const HttpRequest& request, const std::string& client, int status, const std::string& reason) const;
    bool OriginAllowed(std::string_view origin) const;
    void ReceiveBatch(Call& call);
    void Preflight(Call& call);
    void Figure(Call& call);
    void SumUp();

    ServerOptions options_;
    RecordStore& store_;
    BatchReader reader_;
    std::vector<Route> routes_;
    std::unique_ptr<BatchWriter> writer_;
    std::unique_ptr<Dashboard> dashboard_;
    std::unique_ptr<QueryPool> queries_;
    std::unique_ptr<HttpService> http_;  // last: it goes first, before what its requests use
    std::mutex summaryMutex_;
    std::condition_variable summaryWake_;
    bool stopping_ = false;
    std::thread summary_;
};

}  // namespace glowshot::collector
