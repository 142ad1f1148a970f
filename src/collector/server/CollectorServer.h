#pragma once
// glowshot-collector's HTTP(S) service: POST /eventv5 takes a batch whole
// and answers 200 only once the store has committed it; GET /healthz; the
// dashboard (GET /, its script and style) and its figures under /api/,
// answered to loopback clients, or to others that present the dashboard
// token. Every refusal is one log line.
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "collector/dashboard/BalanceModel.h"
#include "collector/wire/BatchReader.h"
#include "collector/store/RecordStore.h"

namespace glowshot::collector {

class BatchWriter;
class Dashboard;

struct ServerOptions {
    std::string listen = "0.0.0.0";  // with plainHttp: 127.0.0.1 only
    int port = 8443;                 // 0: any free port
    bool plainHttp = false;
    std::string certFile, keyFile;
    std::vector<std::string> allowedOrigins;  // CORS; none by default
    std::string dashboardToken;               // empty: the dashboard answers loopback clients only
    BatchLimits limits;
    // A worker holds its connection while it is kept alive; phones send every few seconds, so a
    // short keep-alive and many (mostly idle) threads serve more phones than long kept connections.
    size_t workers = 128;                  // connections served at once
    size_t maxWaiting = 1024;              // connections waiting for a worker before 503
    double readTimeoutSeconds = 10;        // a request (headers and body) that stalls this long is cut off
    double keepAliveSeconds = 1;           // whole seconds: an idle kept connection holds its worker this long
    size_t maxRecordsPerWrite = 100000;    // per store write, many batches together
    double summarySeconds = 10;            // how often the log sums up what was stored; 0: never
};

class CollectorServer {
public:
    CollectorServer(ServerOptions options, RecordStore& store, std::optional<BalanceModel> model);
    ~CollectorServer();

    // Binds the port; false with the reason.
    bool Bind(std::string& error);
    int port() const { return port_; }
    // Serves until Stop; requests in flight are finished before it returns.
    void Serve();
    // Any thread, a signal's included (not a signal handler).
    void Stop();

private:
    void Route();
    void ReceiveBatch(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read);
    bool OriginAllowed(const std::string& origin) const;
    bool DashboardAllowed(const httplib::Request& req) const;
    void Refuse(const httplib::Request& req, httplib::Response& res, int status, const std::string& reason);
    void SumUp();

    ServerOptions options_;
    RecordStore& store_;
    BatchReader reader_;
    std::unique_ptr<BatchWriter> writer_;
    std::unique_ptr<Dashboard> dashboard_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::mutex summaryMutex_;
    std::condition_variable summaryWake_;
    bool stopping_ = false;
    std::thread summary_;
};

}  // namespace glowshot::collector
