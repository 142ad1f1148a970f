/*
 * Runs the collector's HTTP side: it takes uploaded event batches from anyone and shows a
 * dashboard to loopback clients or holders of a token. Each request passes twice through one route
 * table: Admit judges it from its head and may refuse it, then Handle looks up the same route and
 * runs it. Uploads are parsed by the reader and handed to the batch writer, and dashboard figures
 * go to a query pool, so both are answered later from closures that own their request data.
 * ClientOf decides whose address counts, and access checks and log lines rest on it. Bind comes
 * before Serve; Stop wakes the summary thread, which the destructor then joins.
 */
#include "collector/server/CollectorServer.h"

#include <arpa/inet.h>
#include <openssl/crypto.h>
#include <signal.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "analytics/FormDecoder.h"
#include "collector/dashboard/Dashboard.h"
#include "collector/dashboard/DashboardAssets.h"
#include "collector/server/CollectorLog.h"
#include "collector/server/QueryPool.h"
#include "collector/store/BatchWriter.h"

// Sections: addresses and names · the routes · access · the batch · the dashboard · serving
namespace glowshot::collector {

namespace {

// PresentedToken reads this name and Access sets it; after a rename, cookies already held by
// browsers no longer count.
constexpr const char* kTokenCookie = "glowshot_dashboard";
// Kept in lower case, because Admit lowers the header's value before comparing.
constexpr const char* kFormType = "application/x-www-form-urlencoded";

// Wall-clock time, which can step backwards when the system clock is set; here it only stamps a
// batch's arrival.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// ---- addresses and names ----

std::string Lower(std::string_view text) {
    std::string out(text);
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char above 127 may be.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The result is a view into the caller's text and lives no longer than that text does.
std::string_view Trimmed(std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    return v;
}

// An IP address in its one canonical text (an IPv4-mapped IPv6 address as IPv4); empty if it is none.
std::string CanonicalAddress(std::string_view text) {
    // inet_pton needs a terminated string, which a view does not promise, so the trimmed text is
    // copied.
    const std::string t(Trimmed(text));
    unsigned char bytes[16];
    char out[INET6_ADDRSTRLEN];
    if (inet_pton(AF_INET, t.c_str(), bytes) == 1) return inet_ntop(AF_INET, bytes, out, sizeof out) ? out : "";
    if (inet_pton(AF_INET6, t.c_str(), bytes) != 1) return {};
    static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::equal(kMapped, kMapped + 12, bytes)) return inet_ntop(AF_INET, bytes + 12, out, sizeof out) ? out : "";
    return inet_ntop(AF_INET6, bytes, out, sizeof out) ? out : "";
}

// Judges the text alone, so another spelling of ::1 or a mapped 127.x address must go through
// CanonicalAddress first. The "unknown" that ClientOf may return is not loopback.
bool IsLoopback(const std::string& address) { return address.rfind("127.", 0) == 0 || address == "::1"; }

// CRYPTO_memcmp takes the same time wherever the bytes differ, so timing does not tell how much of
// a guess was right; only the length check returns early. Two empty strings are equal, so callers
// first make sure that a token is configured.
bool SameSecret(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// The token a request presents: "Authorization: Bearer …", or the cookie the token link set.
std::string PresentedToken(const HttpRequest& req) {
    // "Bearer " is seven characters and must match in this exact case. Once it does, its token is
    // the answer even if wrong; the cookie is not tried after it.
    const std::string_view auth = req.Header("Authorization");
    if (auth.substr(0, 7) == "Bearer ") return std::string(auth.substr(7));
    const std::string_view cookies = req.Header("Cookie");
    const std::string name = std::string(kTokenCookie) + "=";
    // Walks the cookies between semicolons. In "a=1; glowshot_dashboard=xyz" the second piece
    // begins with a space, which Trimmed removes before the name is compared; the result is "xyz".
    for (size_t start = 0; start < cookies.size();) {
        size_t end = cookies.find(';', start);
        if (end == std::string_view::npos) end = cookies.size();
        const std::string_view c = Trimmed(cookies.substr(start, end - start));
        if (c.substr(0, name.size()) == name) return std::string(c.substr(name.size()));
        start = end + 1;
    }
    return {};
}

// The query's fields, percent-decoded; false on a broken escape.
bool QueryParams(std::string_view query, Dashboard::Params& params) {
    using Zentrofa::Analytics::FormDecoder;
    // Splits before decoding, so an escaped & or = inside a value does not cut the field. "a=1&&b"
    // gives a with "1" and b with an empty value; the empty piece between the two ampersands is
    // skipped.
    for (size_t start = 0; start < query.size();) {
        size_t end = query.find('&', start);
        if (end == std::string_view::npos) end = query.size();
        const std::string_view field = query.substr(start, end - start);
        start = end + 1;
        if (field.empty()) continue;
        const size_t eq = field.find('=');
        std::string name, value;
        // Without an equals sign eq is npos, and substr(0, npos) takes the whole field as the
        // name.
        if (!FormDecoder::Decode(field.substr(0, eq), name).ok) return false;
        if (eq != std::string_view::npos && !FormDecoder::Decode(field.substr(eq + 1), value).ok) return false;
        params.emplace(std::move(name), std::move(value));
    }
    return true;
}

void AddSecurityHeaders(HttpAnswer& a) {
    a.headers.emplace_back("X-Content-Type-Options", "nosniff");
    a.headers.emplace_back("Referrer-Policy", "no-referrer");
    a.headers.emplace_back("Cache-Control", "no-store");
}

HttpAnswer Text(int status, std::string body, std::string type) {
    HttpAnswer a;
    a.status = status;
    a.body = std::move(body);
    a.contentType = std::move(type);
    return a;
}

}  // namespace

// Finds the address a request counts as coming from. X-Forwarded-For is believed only when the
// direct peer is a listed proxy, since anyone can send that header. Hops are read from the back:
// with "a, b, p" where p is a listed proxy, p is passed over and b is returned; a is never looked
// at, as the client may have written it itself.
std::string CollectorServer::ClientOf(const HttpRequest& request, const std::vector<std::string>& trustedProxies) {
    const auto trusted = [&](const std::string& a) {
        return std::find(trustedProxies.begin(), trustedProxies.end(), a) != trustedProxies.end();
    };
    if (!trusted(request.peer)) return request.peer;
    // Each proxy appends the address it heard from: the nearest untrusted one is the client.
    std::vector<std::string_view> hops;
    // Several X-Forwarded-For headers count as one list, in the order they arrived.
    for (const auto& [name, value] : request.headers) {
        if (Lower(name) != "x-forwarded-for") continue;
        const std::string_view v = value;
        // The <= lets an empty value or a trailing comma yield an empty hop. When the backward
        // walk meets one, the answer is "unknown" rather than a hop further left.
        for (size_t start = 0; start <= v.size();) {
            size_t end = v.find(',', start);
            if (end == std::string_view::npos) end = v.size();
            hops.push_back(v.substr(start, end - start));
            start = end + 1;
        }
    }
    // Stays empty when a listed proxy sent no X-Forwarded-For at all. The answer is then
    // "unknown", not the proxy's own address, which could be loopback and would open the
    // dashboard.
    std::string address;
    for (auto hop = hops.rbegin(); hop != hops.rend(); ++hop) {
        address = CanonicalAddress(*hop);
        if (address.empty()) return "unknown";
        if (!trusted(address)) return address;
    }
    // Every hop a trusted proxy: the first is where the request began.
    return address.empty() ? "unknown" : address;
}

// Compares the host name without its port and ignoring case. Entries of publicHosts must be given
// without a port, since the port is cut from the request's side only.
bool CollectorServer::NamesUs(std::string_view host, const std::vector<std::string>& publicHosts) {
    std::string name = Lower(Trimmed(host));
    // The port, if any, is not judged: a proxy in front may listen on another.
    if (!name.empty() && name.front() == '[') {
        // An IPv6 host keeps its brackets: "[::1]:8443" has its closing bracket at index 4, the
        // rest ":8443" must be a colon and digits, and "[::1]" is what gets compared.
        const size_t close = name.find(']');
        if (close == std::string::npos) return false;
        const std::string rest = name.substr(close + 1);
        if (!rest.empty() && (rest[0] != ':' || rest.find_first_not_of("0123456789", 1) != std::string::npos)) return false;
        name.resize(close + 1);
    } else if (const size_t colon = name.find(':'); colon != std::string::npos) {
        // "localhost:8443" is cut to "localhost". An IPv6 address without brackets, such as "::1",
        // fails here because a second colon follows the first.
        if (name.find_first_not_of("0123456789", colon + 1) != std::string::npos) return false;
        name.resize(colon);
    }
    if (name.empty()) return false;
    if (name == "localhost" || name == "127.0.0.1" || name == "[::1]") return true;
    for (const std::string& p : publicHosts) {
        if (Lower(p) == name) return true;
    }
    return false;
}

// ---- the routes ----

void CollectorServer::MakeRoutes() {
    // The closure keeps a view of the asset, not a copy, so the asset's bytes must live as long as
    // the routes. Each answer gets its own copy.
    auto asset = [](std::string_view body, const char* type) {
        return [body, type](Call& call) {
            HttpAnswer a = Text(200, std::string(body), type);
            AddSecurityHeaders(a);
            // The policy admits scripts and styles only from this server's own URLs, so an inline
            // script or style in the page would not run. A new dashboard file needs a route of its
            // own.
            a.headers.emplace_back("Content-Security-Policy",
                                   "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
                                   "img-src 'self'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'");
            call.reply(std::move(a));
        };
    };
    routes_ = {
        {"POST", "/eventv5", Caller::Anyone, [this](Call& c) { ReceiveBatch(c); }},
        {"OPTIONS", "/eventv5", Caller::Anyone, [this](Call& c) { Preflight(c); }},
        {"GET", "/healthz", Caller::Anyone, [](Call& c) { c.reply(Text(200, "ok\n", "text/plain; charset=utf-8")); }},
        // Browsers ask for it on their own; nothing to show.
        {"GET", "/favicon.ico", Caller::Anyone,
         [](Call& c) {
             HttpAnswer a = Text(204, "", "");
             a.headers.emplace_back("Cache-Control", "max-age=86400");
             c.reply(std::move(a));
         }},
        {"GET", "/", Caller::Studio, asset(kDashboardHtml, "text/html; charset=utf-8")},
        {"GET", "/dashboard.js", Caller::Studio, asset(kDashboardJs, "text/javascript; charset=utf-8")},
        {"GET", "/dashboard.css", Caller::Studio, asset(kDashboardCss, "text/css; charset=utf-8")},
        {"GET", "/api/*", Caller::Studio, [this](Call& c) { Figure(c); }},
    };
}

// Returns the first route matching both path and method. otherMethod may also be set when a later
// route is found, so it means something only when the result is null. The pointer goes into
// routes_, which must not change while it is in use.
const CollectorServer::Route* CollectorServer::Find(const HttpRequest& request, bool& otherMethod) const {
    otherMethod = false;
    for (const Route& r : routes_) {
        const bool prefix = r.path.back() == '*';
        const std::string_view stem = prefix ? r.path.substr(0, r.path.size() - 1) : r.path;
        const bool matches = prefix ? std::string_view(request.path).substr(0, stem.size()) == stem : request.path == stem;
        if (!matches) continue;
        if (r.method == request.method) return &r;
        otherMethod = true;
    }
    return nullptr;
}

// ---- access ----

std::optional<HttpAnswer> CollectorServer::Access(const Route& route, const HttpRequest& req, const std::string& client) const {
    // Routes for anyone skip the Host check too, so uploads work under whatever name they were
    // sent to.
    if (route.caller == Caller::Anyone) return std::nullopt;
    // A page whose name was rebound to this address names its own host, not ours.
    if (!NamesUs(req.Header("Host"), options_.publicHosts)) {
        return Refuse(req, client, 421, "the Host does not name this collector (see --public-host)");
    }
    // Must stay after the Host check: a browser on this machine is a loopback client even when a
    // foreign page makes the request. The address is ClientOf's, so behind a listed proxy the
    // forwarded client counts, not the proxy.
    if (IsLoopback(client)) return std::nullopt;
    if (!options_.dashboardToken.empty() && SameSecret(PresentedToken(req), options_.dashboardToken)) return std::nullopt;
    // The token link: it becomes a cookie, and the address bar loses it.
    Dashboard::Params params;
    if (req.path == "/" && !options_.dashboardToken.empty() && QueryParams(req.query, params)) {
        // The token written into the cookie has just matched the configured one, so no other text
        // from the query reaches the header.
        if (auto token = params.find("token"); token != params.end() && SameSecret(token->second, options_.dashboardToken)) {
            // 303 makes the browser fetch "/" anew with GET, this time without the query.
            HttpAnswer a = Text(303, "", "");
            a.headers.emplace_back("Set-Cookie",
                                   fmt::format("{}={}; Path=/; Secure; HttpOnly; SameSite=Strict", kTokenCookie, token->second));
            a.headers.emplace_back("Location", "/");
            return a;
        }
    }
    return Refuse(req, client, 403,
                  options_.dashboardToken.empty() ? "the dashboard answers loopback clients only (see --dashboard-token-file)"
                                                  : "the dashboard needs its token");
}

// An exact match of the whole origin, scheme and port included, with no wildcards and no folding
// of case.
bool CollectorServer::OriginAllowed(std::string_view origin) const {
    return std::find(options_.allowedOrigins.begin(), options_.allowedOrigins.end(), origin) != options_.allowedOrigins.end();
}

// Writes the log line and builds the answer from the same reason, so whatever a caller puts in the
// reason is also read by the sender.
HttpAnswer CollectorServer::Refuse(const HttpRequest& req, const std::string& client, int status,
                                   const std::string& reason) const {
    const std::string via = client == req.peer ? std::string() : fmt::format(" via {}", req.peer);
    // The method is a token: the parser took nothing else.
    CollectorLog::Line(fmt::format("refused {} {} {} from {}{}: {}", status, req.method, CollectorLog::Quoted(req.path), client,
                                   via, reason));
    return Text(status, reason + "\n", "text/plain; charset=utf-8");
}

HttpAnswer CollectorServer::Refusal(const HttpRequest* head, const std::string& peer, int status, const std::string& reason) {
    // With no head there are no forwarding headers to read, so only the direct peer can be named.
    if (head) return Refuse(*head, ClientOf(*head, options_.trustedProxies), status, reason);
    CollectorLog::Line(fmt::format("refused {} a request cut off in its headers from {}: {}", status, peer, reason));
    return Text(status, reason + "\n", "text/plain; charset=utf-8");
}

// Returns nothing to let the request go on to Handle, or the answer that ends it. An unknown path
// gets 404 and a known path with the wrong method 405, both before the access check.
std::optional<HttpAnswer> CollectorServer::Admit(const HttpRequest& head) {
    const std::string client = ClientOf(head, options_.trustedProxies);
    bool otherMethod = false;
    const Route* route = Find(head, otherMethod);
    if (!route && !otherMethod) return Refuse(head, client, 404, "not found");
    if (!route) {
        HttpAnswer a = Refuse(head, client, 405, "not a method of this path");
        std::string allowed;
        // Tries each route's method on this path and lists it only if Find returns that very
        // route, so a route hidden behind an earlier one adds no duplicate. GET on "/eventv5"
        // yields "POST, OPTIONS".
        for (const Route& r : routes_) {
            HttpRequest probe;
            probe.method = r.method;
            probe.path = head.path;
            bool other = false;
            if (Find(probe, other) == &r) allowed += (allowed.empty() ? "" : ", ") + std::string(r.method);
        }
        a.headers.emplace_back("Allow", allowed);
        return a;
    }
    if (auto refused = Access(*route, head, client)) return refused;
    if (route->method == "POST" && head.path == "/eventv5") {
        // An upload without an Origin passes, since clients other than browsers normally send
        // none. Browser preflights are judged in Preflight instead.
        const std::string_view origin = head.Header("Origin");
        if (!origin.empty() && !OriginAllowed(origin)) {
            return Refuse(head, client, 403, fmt::format("an upload from an origin not allowed: {}", CollectorLog::Quoted(origin)));
        }
        // The type exactly, parameters such as charset allowed.
        const std::string_view type = head.Header("Content-Type");
        // "Application/X-WWW-Form-Urlencoded; charset=utf-8" passes: it is cut at the semicolon,
        // trimmed and lowered. A missing header leaves an empty text and is refused.
        if (Lower(Trimmed(type.substr(0, type.find(';')))) != kFormType) {
            return Refuse(head, client, 415, "the body must be application/x-www-form-urlencoded");
        }
    }
    return std::nullopt;
}

// Expects a request that Admit let through, with method and path unchanged: the route is used
// without a null check.
void CollectorServer::Handle(HttpRequest request, Reply reply) {
    bool otherMethod = false;
    const Route* route = Find(request, otherMethod);  // Admit found it
    // The request is moved in here, so the lookup has to come before and everything after must
    // read call.request.
    Call call{std::move(request), {}, std::move(reply)};
    call.client = ClientOf(call.request, options_.trustedProxies);
    route->handle(call);
}

// ---- the batch ----

void CollectorServer::ReceiveBatch(Call& call) {
    // A copy, not a view: the closure answers after the request has been moved. Admit has already
    // refused origins that are not allowed, so this one may be echoed back.
    const std::string origin(call.request.Header("Origin"));
    // An allowed origin hears every answer, so the page can read why a batch was refused.
    auto withOrigin = [origin](HttpAnswer a) {
        if (!origin.empty()) {
            a.headers.emplace_back("Access-Control-Allow-Origin", origin);
            // Keeps a cache from giving one origin's answer to a page of another.
            a.headers.emplace_back("Vary", "Origin");
        }
        return a;
    };
    BatchReading reading = reader_.Read(call.request.body);
    if (!reading.ok()) return call.reply(withOrigin(Refuse(call.request, call.client, reading.status, reading.reason)));
    // Swapping with an empty string gives the memory back, which clear() need not do.
    std::string().swap(call.request.body);  // the batch holds its records: the body need not wait for the commit
    reading.batch.receivedMs = NowMs();
    auto batch = std::make_shared<const Batch>(std::move(reading.batch));
    // Counts and the first reason are taken now, so the callback need not hold on to the batch
    // itself.
    const size_t records = batch->records.size(), quarantined = batch->quarantined.size();
    const std::string firstReason = quarantined > 0 ? batch->quarantined.front().reason : std::string();
    // Answered on the writer's thread once the batch's group is stored: no connection thread waits.
    writer_->Submit(batch, [this, withOrigin, records, quarantined, firstReason, request = std::move(call.request),
                            client = call.client, reply = std::move(call.reply)](WriteOutcome outcome) {
        // By now ReceiveBatch has returned and its Call is gone, which is why request, client and
        // reply were moved or copied into the closure.
        if (!outcome.ok) {
            HttpAnswer a = Refuse(request, client, 503, fmt::format("the store failed: {}", outcome.error));
            a.headers.emplace_back("Retry-After", "5");
            return reply(withOrigin(std::move(a)));
        }
        // records counts only those kept: with 97 kept and 3 quarantined the line says 3 of 100.
        if (quarantined > 0) {
            CollectorLog::Line(fmt::format("quarantined {} of {} records from {}: {}", quarantined, quarantined + records,
                                           client, firstReason));
        }
        // The package reads no body; a person testing by hand does.
        const std::string aside = quarantined > 0 ? fmt::format(",\"quarantined\":{}", quarantined) : std::string();
        // A negative added means the number of new records is not known, and the field is left
        // out. Five records, three of them new, with one quarantined give
        // {"records":5,"new":3,"quarantined":1}; the doubled braces in the format are literal
        // ones.
        reply(withOrigin(Text(200,
                              outcome.added >= 0
                                  ? fmt::format("{{\"records\":{},\"new\":{}{}}}\n", records, outcome.added, aside)
                                  : fmt::format("{{\"records\":{}{}}}\n", records, aside),
                              "application/json")));
    });
}

// Admit checks the origin for POST only, so the preflight has to check it here.
void CollectorServer::Preflight(Call& call) {
    const std::string origin(call.request.Header("Origin"));
    if (!OriginAllowed(origin)) {
        return call.reply(Refuse(call.request, call.client, 403,
                                 fmt::format("CORS preflight from an origin not allowed: {}", CollectorLog::Quoted(origin))));
    }
    HttpAnswer a = Text(204, "", "");
    // Browsers may reuse this answer for 600 seconds, ten minutes. The upload itself still has its
    // origin checked by Admit every time.
    a.headers = {{"Access-Control-Allow-Origin", origin},
                 {"Access-Control-Allow-Methods", "POST"},
                 {"Access-Control-Allow-Headers", "Content-Type"},
                 {"Access-Control-Max-Age", "600"},
                 {"Vary", "Origin"}};
    call.reply(std::move(a));
}

// ---- the dashboard ----

void CollectorServer::Figure(Call& call) {
    // Cuts off the five characters of "/api/". The route guarantees they are there; if its path
    // changes, this number must change too.
    const std::string endpoint = call.request.path.substr(5);
    // Unknown names and broken queries are refused before anything is posted, so they take up no
    // query thread.
    if (!Dashboard::Knows(endpoint)) return call.reply(Refuse(call.request, call.client, 404, "no such figure"));
    Dashboard::Params params;
    if (!QueryParams(call.request.query, params)) {
        return call.reply(Refuse(call.request, call.client, 400, "the query has a broken percent-escape"));
    }
    queries_->Post([this, endpoint, params = std::move(params), request = std::move(call.request), client = call.client,
                    reply = std::move(call.reply)] {
        // Declared outside the try so that success and failure both get the headers and exactly
        // one reply. The reply stays outside too, so an exception from it is not reported as a
        // store failure.
        HttpAnswer a;
        try {
            const Dashboard::Answer answer = dashboard_->Api(endpoint, params);
            // For any status but 200 the body serves as the reason, and so also lands in the log.
            a = answer.status == 200 ? Text(200, answer.body, answer.contentType)
                                     : Refuse(request, client, answer.status, answer.body);
        } catch (const std::exception& e) {
            a = Refuse(request, client, 503, fmt::format("the store failed: {}", e.what()));
        }
        AddSecurityHeaders(a);
        reply(std::move(a));
    });
}

// ---- serving ----

CollectorServer::CollectorServer(ServerOptions options, RecordStore& store, std::optional<BalanceModel> model)
    : options_(std::move(options)), store_(store), reader_(options_.limits) {
    // A client that goes away mid-answer must not end the process: TLS writes raise SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    // ClientOf compares plain text, so the listed proxies are put into the same canonical form as
    // the hops. An entry that is no IP address stays as given.
    for (std::string& p : options_.trustedProxies) {
        if (std::string a = CanonicalAddress(p); !a.empty()) p = a;
    }
    MakeRoutes();
    // The writer, the dashboard and the query pool exist before the HTTP service is made, because
    // the handlers use them without checking.
    writer_ = std::make_unique<BatchWriter>(store_, options_.maxRecordsPerWrite);
    dashboard_ = std::make_unique<Dashboard>(store_, std::move(model), options_.abSplits);
    // A setting of 0 still gives one thread; the same holds for the workers below.
    queries_ = std::make_unique<QueryPool>(std::max<size_t>(1, options_.queryThreads));
    HttpSettings s;
    s.listen = options_.listen;
    s.port = options_.port;
    s.tls = !options_.plainHttp;
    s.certFile = options_.certFile;
    s.keyFile = options_.keyFile;
    s.threads = std::max<size_t>(1, options_.workers);
    s.handshakeSeconds = options_.handshakeSeconds;
    s.headerSeconds = options_.headerSeconds;
    s.idleSeconds = options_.idleSeconds;
    s.minBodyBytesPerSecond = options_.minBodyBytesPerSecond;
    s.maxHeaderBytes = options_.maxHeaderBytes;
    s.maxHeaderFields = options_.maxHeaderFields;
    // The same limits the reader was built with, so both work from one maximum body size.
    s.maxBodyBytes = options_.limits.maxBodyBytes;
    s.maxConnections = options_.maxConnections;
    s.maxConnectionsPerAddress = options_.maxConnectionsPerAddress;
    // A proxy brings many clients' connections under one address, which a limit per address would
    // otherwise count as one sender. Copied after the loop above, so in canonical form.
    s.unlimitedAddresses = options_.trustedProxies;
    http_ = std::make_unique<HttpService>(std::move(s), static_cast<HttpHandler&>(*this));
}

// Stop must come before the join, or SumUp would loop on and the join never return. The join comes
// before the members go, since SumUp uses writer_ and http_. The thread is not joinable if
// summaries were off or Serve never ran.
CollectorServer::~CollectorServer() {
    Stop();
    if (summary_.joinable()) summary_.join();
}

bool CollectorServer::Bind(std::string& error) {
    // Compares the text, so even "localhost" is refused with plain http. Over a network, the token
    // and the uploads would travel readable.
    if (options_.plainHttp && options_.listen != "127.0.0.1") {
        error = "plain http is served on 127.0.0.1 only: give --cert and --key for any other address";
        return false;
    }
    return http_->Bind(error);
}

void CollectorServer::Serve() {
    // With summarySeconds at 0 or below no thread starts, and no summary lines are written.
    if (options_.summarySeconds > 0) summary_ = std::thread([this] { SumUp(); });
    http_->Serve();
}

// The destructor calls this again after an earlier Stop, so each step here has to bear being
// repeated.
void CollectorServer::Stop() {
    {
        // The flag is set under the mutex, so SumUp cannot find it false and then miss the wake-up
        // just before it falls asleep.
        std::lock_guard lock(summaryMutex_);
        stopping_ = true;
    }
    summaryWake_.notify_all();
    http_->Stop();
}

void CollectorServer::SumUp() {
    std::unique_lock lock(summaryMutex_);
    for (;;) {
        // Returns the predicate's value: false when the interval ran out, true when stopping. A
        // spurious wake-up goes back to waiting.
        const bool stop = summaryWake_.wait_for(lock, std::chrono::duration<double>(options_.summarySeconds),
                                                [&] { return stopping_; });
        const BatchWriter::Totals t = writer_->TakeTotals();
        // Quiet intervals write no line; a batch that failed counts as activity as much as one
        // stored.
        if (t.batches + t.failedBatches > 0) {
            const std::string added = t.added >= 0 ? fmt::format(" ({} new)", t.added) : std::string();
            CollectorLog::Line(fmt::format("stored {} records{} from {} batches in {} writes; {} batches failed", t.records,
                                           added, t.batches, t.writes, t.failedBatches));
        }
        const HttpService::Counts c = http_->TakeCounts();
        if (c.overLimit + c.handshakesFailed > 0) {
            CollectorLog::Line(fmt::format("closed {} connections over the limits ({} in all, {} from one address); "
                                           "{} TLS handshakes failed or timed out",
                                           c.overLimit, options_.maxConnections, options_.maxConnectionsPerAddress,
                                           c.handshakesFailed));
        }
        // Checked only after both reports, so the figures of the last, shortened interval are
        // still logged at shutdown.
        if (stop) return;
    }
}

}  // namespace glowshot::collector
