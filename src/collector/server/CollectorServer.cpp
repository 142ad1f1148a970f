#include "collector/server/CollectorServer.h"

#include <openssl/crypto.h>
#include <openssl/ssl.h>

#include <fmt/format.h>

#include <signal.h>
#include <sys/socket.h>

#include <chrono>

#include "collector/store/BatchWriter.h"
#include "collector/server/CollectorLog.h"
#include "collector/server/ConnectionQueue.h"
#include "collector/dashboard/Dashboard.h"
#include "collector/dashboard/DashboardAssets.h"

// Sections: access · set-up · the batch · the dashboard · serving
namespace glowshot::collector {

namespace {

constexpr const char* kTokenCookie = "glowshot_dashboard";
constexpr int kListenBacklog = 1024;  // connections the kernel holds before accept: the library's 5 drops a crowd's SYNs

// The library's server with its listening socket in reach, for a longer backlog.
template <class Base>
class Listening : public Base {
public:
    using Base::Base;
    void WidenBacklog() { ::listen(this->svr_sock_, kListenBacklog); }
};

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// ---- access ----

bool IsLoopback(const std::string& address) {
    return address.rfind("127.", 0) == 0 || address == "::1" || address.rfind("::ffff:127.", 0) == 0;
}

bool SameSecret(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// The token a request presents: "Authorization: Bearer …", or the cookie the token link set.
std::string PresentedToken(const httplib::Request& req) {
    const std::string auth = req.get_header_value("Authorization");
    if (auth.rfind("Bearer ", 0) == 0) return auth.substr(7);
    const std::string cookies = req.get_header_value("Cookie");
    const std::string name = std::string(kTokenCookie) + "=";
    for (size_t start = 0; start < cookies.size();) {
        size_t end = cookies.find(';', start);
        if (end == std::string::npos) end = cookies.size();
        std::string_view c = std::string_view(cookies).substr(start, end - start);
        while (!c.empty() && c.front() == ' ') c.remove_prefix(1);
        if (c.substr(0, name.size()) == name) return std::string(c.substr(name.size()));
        start = end + 1;
    }
    return {};
}

bool IsDashboardPath(const std::string& path) {
    return path == "/" || path == "/dashboard.js" || path == "/dashboard.css" || path.rfind("/api/", 0) == 0;
}

void SetSecurityHeaders(httplib::Response& res) {
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Cache-Control", "no-store");
}

}  // namespace

bool CollectorServer::OriginAllowed(const std::string& origin) const {
    for (const std::string& allowed : options_.allowedOrigins) {
        if (allowed == origin) return true;
    }
    return false;
}

bool CollectorServer::DashboardAllowed(const httplib::Request& req) const {
    if (IsLoopback(req.remote_addr)) return true;
    return !options_.dashboardToken.empty() && SameSecret(PresentedToken(req), options_.dashboardToken);
}

void CollectorServer::Refuse(const httplib::Request& req, httplib::Response& res, int status, const std::string& reason) {
    // A request cut off in its headers has no method, path or address yet.
    const bool whole = !req.method.empty() && !req.remote_addr.empty();
    const std::string what = whole ? fmt::format("{} {} from {}", req.method, CollectorLog::Quoted(req.path), req.remote_addr)
                                   : std::string("a request cut off in its headers");
    CollectorLog::Line(fmt::format("refused {} {}: {}", status, what, reason));
    res.status = status;
    res.set_content(reason + "\n", "text/plain; charset=utf-8");
}

// ---- set-up ----

CollectorServer::CollectorServer(ServerOptions options, RecordStore& store, std::optional<BalanceModel> model)
    : options_(std::move(options)), store_(store), reader_(options_.limits) {
    // A client that goes away mid-answer must not end the process: TLS writes raise SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    writer_ = std::make_unique<BatchWriter>(store_, options_.maxRecordsPerWrite);
    dashboard_ = std::make_unique<Dashboard>(store_, std::move(model));
}

CollectorServer::~CollectorServer() {
    Stop();
    if (summary_.joinable()) summary_.join();
}

bool CollectorServer::Bind(std::string& error) {
    if (options_.plainHttp) {
        if (options_.listen != "127.0.0.1") {
            error = "plain http is served on 127.0.0.1 only: give --cert and --key for any other address";
            return false;
        }
        server_ = std::make_unique<Listening<httplib::Server>>();
    } else {
        auto tls = std::make_unique<Listening<httplib::SSLServer>>(options_.certFile.c_str(), options_.keyFile.c_str());
        if (!tls->is_valid()) {
            error = fmt::format("cannot load the certificate {} and key {}", CollectorLog::Quoted(options_.certFile),
                                CollectorLog::Quoted(options_.keyFile));
            return false;
        }
        SSL_CTX_set_min_proto_version(tls->ssl_context(), TLS1_2_VERSION);
        server_ = std::move(tls);
    }
    const size_t workers = options_.workers, waiting = options_.maxWaiting;
    const double readTimeout = options_.readTimeoutSeconds;
    // SO_REUSEADDR only: the library's default also sets SO_REUSEPORT, which lets a second
    // collector bind the same port and silently take half the uploads into another store.
    server_->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server_->new_task_queue = [=] { return new ConnectionQueue(workers, waiting, readTimeout); };
    const auto micros = [](double s) { return std::chrono::microseconds(static_cast<int64_t>(s * 1e6)); };
    server_->set_read_timeout(micros(options_.readTimeoutSeconds));
    server_->set_write_timeout(micros(options_.readTimeoutSeconds));
    server_->set_keep_alive_timeout(static_cast<time_t>(std::max(1.0, options_.keepAliveSeconds)));
    server_->set_keep_alive_max_count(20);  // then the connection makes way for those waiting
    server_->set_tcp_nodelay(true);  // an answer is one small write: no waiting for the client's delayed ack
    server_->set_payload_max_length(options_.limits.maxBodyBytes);
    Route();
    if (options_.port == 0) {
        port_ = server_->bind_to_any_port(options_.listen);
    } else {
        port_ = server_->bind_to_port(options_.listen, options_.port) ? options_.port : -1;
    }
    if (port_ <= 0) {
        error = fmt::format("cannot listen on {}:{} (in use, or not this machine's address)", options_.listen,
                            options_.port);
        return false;
    }
    if (auto* plain = dynamic_cast<Listening<httplib::Server>*>(server_.get())) plain->WidenBacklog();
    if (auto* tls = dynamic_cast<Listening<httplib::SSLServer>*>(server_.get())) tls->WidenBacklog();
    return true;
}

void CollectorServer::Route() {
    server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        ConnectionQueue::CountRequest();
        if (ConnectionQueue::Refusing()) {
            size_t serving = 0, waiting = 0;
            ConnectionQueue::Load(serving, waiting);
            res.set_header("Retry-After", "5");
            res.set_header("Connection", "close");
            Refuse(req, res, 503, fmt::format("busy: {} connections served and {} waiting", serving, waiting));
            return httplib::Server::HandlerResponse::Handled;
        }
        if (IsDashboardPath(req.path) && !DashboardAllowed(req)) {
            // The token link: it becomes a cookie, and the address bar loses it.
            const auto token = req.params.find("token");
            if (req.path == "/" && token != req.params.end() && !options_.dashboardToken.empty() &&
                SameSecret(token->second, options_.dashboardToken)) {
                res.set_header("Set-Cookie",
                               fmt::format("{}={}; Path=/; Secure; HttpOnly; SameSite=Strict", kTokenCookie, token->second));
                res.set_redirect("/", 303);
                return httplib::Server::HandlerResponse::Handled;
            }
            Refuse(req, res, 403,
                   options_.dashboardToken.empty()
                       ? "the dashboard answers loopback clients only (see --dashboard-token-file)"
                       : "the dashboard needs its token");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    // A client that asks before it sends a large body (libcurl does) hears of the limit first.
    server_->set_expect_100_continue_handler([this](const httplib::Request& req, httplib::Response& res) {
        const size_t limit = options_.limits.maxBodyBytes;
        if (req.has_header("Content-Length") && req.get_header_value<uint64_t>("Content-Length") > limit) {
            res.set_header("Connection", "close");
            Refuse(req, res, 413, fmt::format("the body is {} bytes, more than the limit of {}",
                                              req.get_header_value<uint64_t>("Content-Length"), limit));
            return 413;
        }
        return 100;
    });
    server_->Post("/eventv5", [this](const httplib::Request& req, httplib::Response& res,
                                     const httplib::ContentReader& read) { ReceiveBatch(req, res, read); });
    server_->Options("/eventv5", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string origin = req.get_header_value("Origin");
        if (!OriginAllowed(origin)) {
            Refuse(req, res, 403, fmt::format("CORS preflight from an origin not allowed: {}", CollectorLog::Quoted(origin)));
            return;
        }
        res.status = 204;
        res.set_header("Access-Control-Allow-Origin", origin);
        res.set_header("Access-Control-Allow-Methods", "POST");
        res.set_header("Access-Control-Allow-Headers", "Content-Type");
        res.set_header("Access-Control-Max-Age", "600");
        res.set_header("Vary", "Origin");
    });
    server_->Get("/healthz", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("ok\n", "text/plain; charset=utf-8");
    });

    // ---- the dashboard ----
    auto asset = [](std::string_view body, const char* type) {
        return [body, type](const httplib::Request&, httplib::Response& res) {
            SetSecurityHeaders(res);
            res.set_header("Content-Security-Policy",
                           "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; img-src 'self'; "
                           "base-uri 'none'; form-action 'self'; frame-ancestors 'none'");
            res.set_content(std::string(body), type);
        };
    };
    server_->Get("/", asset(kDashboardHtml, "text/html; charset=utf-8"));
    server_->Get("/dashboard.js", asset(kDashboardJs, "text/javascript; charset=utf-8"));
    server_->Get("/dashboard.css", asset(kDashboardCss, "text/css; charset=utf-8"));
    server_->Get(R"(/api/([a-z]+))", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string endpoint = req.matches[1];
        if (!Dashboard::Knows(endpoint)) return Refuse(req, res, 404, "no such figure");
        Dashboard::Params params;
        for (const auto& [name, value] : req.params) params.emplace(name, value);
        SetSecurityHeaders(res);
        try {
            const Dashboard::Answer answer = dashboard_->Api(endpoint, params);
            if (answer.status != 200) return Refuse(req, res, answer.status, answer.body);
            res.set_content(answer.body, answer.contentType);
        } catch (const std::exception& e) {
            Refuse(req, res, 503, fmt::format("the store failed: {}", e.what()));
        }
    });

    // The library's own refusals: a request it could not read, a path with no handler.
    server_->set_error_handler([this](const httplib::Request& req, httplib::Response& res) {
        ConnectionQueue::CountRequest();
        if (!res.body.empty()) return;  // refused with its reason already
        if (res.status == 404) {
            Refuse(req, res, 404, "not found");
        } else if (res.status == 400 && (req.method.empty() || req.remote_addr.empty())) {
            Refuse(req, res, 400, fmt::format("malformed, or not whole within the read time-out of {:g} s",
                                              options_.readTimeoutSeconds));
        } else if (res.status == 413) {
            Refuse(req, res, 413, "the body is over the limit");
        } else if (res.status >= 400) {
            Refuse(req, res, res.status, "bad request");
        }
    });
    server_->set_exception_handler([this](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
        std::string what = "unknown";
        try {
            std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        Refuse(req, res, 500, "internal error: " + what);
    });
}

// ---- the batch ----

void CollectorServer::ReceiveBatch(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
    const std::string origin = req.get_header_value("Origin");
    if (!origin.empty()) {
        if (!OriginAllowed(origin)) {
            return Refuse(req, res, 403, fmt::format("an upload from an origin not allowed: {}", CollectorLog::Quoted(origin)));
        }
        res.set_header("Access-Control-Allow-Origin", origin);
        res.set_header("Vary", "Origin");
    }
    const std::string type = req.get_header_value("Content-Type");
    if (type.rfind("application/x-www-form-urlencoded", 0) != 0) {
        res.set_header("Connection", "close");
        return Refuse(req, res, 415, "the body must be application/x-www-form-urlencoded");
    }
    const size_t limit = options_.limits.maxBodyBytes;
    if (req.has_header("Content-Length") && req.get_header_value<uint64_t>("Content-Length") > limit) {
        res.set_header("Connection", "close");
        return Refuse(req, res, 413, fmt::format("the body is {} bytes, more than the limit of {}",
                                                 req.get_header_value<uint64_t>("Content-Length"), limit));
    }
    std::string body;
    bool tooBig = false;
    const auto start = std::chrono::steady_clock::now();
    const bool whole = read([&](const char* data, size_t n) {
        if (body.size() + n > limit) {
            tooBig = true;
            return false;
        }
        body.append(data, n);
        return true;
    });
    if (!whole) {
        res.set_header("Connection", "close");
        if (tooBig) return Refuse(req, res, 413, fmt::format("the body is more than the limit of {} bytes", limit));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds >= options_.readTimeoutSeconds * 0.9) {
            return Refuse(req, res, 408, fmt::format("the body did not arrive within the read time-out of {:g} s "
                                                     "({} bytes came)",
                                                     options_.readTimeoutSeconds, body.size()));
        }
        return Refuse(req, res, 400, fmt::format("the connection broke off in the body ({} bytes came)", body.size()));
    }
    BatchReading reading = reader_.Read(body);
    if (!reading.ok()) return Refuse(req, res, reading.status, reading.reason);
    reading.batch.receivedMs = NowMs();
    const WriteOutcome outcome = writer_->Write(reading.batch);
    if (!outcome.ok) {
        res.set_header("Retry-After", "5");
        return Refuse(req, res, 503, fmt::format("the store failed: {}", outcome.error));
    }
    const size_t quarantined = reading.batch.quarantined.size();
    if (quarantined > 0) {
        CollectorLog::Line(fmt::format("quarantined {} of {} records from {}: {}", quarantined,
                                       quarantined + reading.batch.records.size(), req.remote_addr,
                                       reading.batch.quarantined.front().reason));
    }
    // The package reads no body; a person testing by hand does.
    const std::string aside = quarantined > 0 ? fmt::format(",\"quarantined\":{}", quarantined) : std::string();
    res.set_content(outcome.added >= 0 ? fmt::format("{{\"records\":{},\"new\":{}{}}}\n", reading.batch.records.size(), outcome.added, aside)
                                       : fmt::format("{{\"records\":{}{}}}\n", reading.batch.records.size(), aside),
                    "application/json");
}

// ---- serving ----

void CollectorServer::Serve() {
    if (options_.summarySeconds > 0) summary_ = std::thread([this] { SumUp(); });
    server_->listen_after_bind();
}

void CollectorServer::Stop() {
    {
        std::lock_guard lock(summaryMutex_);
        stopping_ = true;
    }
    summaryWake_.notify_all();
    if (server_) server_->stop();
}

void CollectorServer::SumUp() {
    std::unique_lock lock(summaryMutex_);
    for (;;) {
        const bool stop = summaryWake_.wait_for(lock, std::chrono::duration<double>(options_.summarySeconds),
                                                [&] { return stopping_; });
        const BatchWriter::Totals t = writer_->TakeTotals();
        if (t.batches + t.failedBatches > 0) {
            const std::string added = t.added >= 0 ? fmt::format(" ({} new)", t.added) : std::string();
            CollectorLog::Line(fmt::format("stored {} records{} from {} batches in {} writes; {} batches failed", t.records,
                                           added, t.batches, t.writes, t.failedBatches));
        }
        if (stop) return;
    }
}

}  // namespace glowshot::collector
