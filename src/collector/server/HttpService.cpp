#include "collector/server/HttpService.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <openssl/ssl.h>
#include <sys/resource.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "collector/server/BodyInflater.h"

// Sections: requests · a connection's deadline · the connections · one connection · the service
namespace glowshot::collector {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

namespace {

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
constexpr size_t kPieceBytes = 16u << 10;    // one read of a body
constexpr size_t kFirstReadBytes = 4096;     // the wait for a request's first bytes: idle connections stay small
constexpr double kLingerSeconds = 2;         // after a last answer, the client's unread bytes are taken this long
constexpr size_t kLingerBytes = 1u << 20;    // ... or up to this much, so the answer is not lost to a reset
constexpr size_t kSpareDescriptors = 64;     // files the process keeps for its store and logs

Clock::duration Seconds(double s) { return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s)); }

bool SameName(std::string_view a, std::string_view b) { return beast::iequals(a, b); }

std::string_view Trimmed(std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    return v;
}

std::string PeerText(const tcp::endpoint& e) {
    asio::ip::address a = e.address();
    if (a.is_v6() && a.to_v6().is_v4_mapped()) a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
    return a.to_string();
}

}  // namespace

// ---- requests ----

std::string_view HttpRequest::Header(std::string_view name) const {
    for (const auto& [n, v] : headers) {
        if (SameName(n, name)) return v;
    }
    return {};
}

size_t HttpRequest::Count(std::string_view name) const {
    size_t n = 0;
    for (const auto& h : headers) n += SameName(h.first, name) ? 1 : 0;
    return n;
}

namespace {

// ---- a connection's deadline ----

// One timer per connection, moved as the connection goes from handshake to headers, body and
// answer. When it passes, the socket is closed (nothing to answer) or its reads cancelled (a
// refusal is still written, under a deadline of its own).
template <class Stream>
struct Connection {
    Connection(Stream s, std::string p) : stream(std::move(s)), timer(stream.get_executor()), peer(std::move(p)) {}

    void Deadline(Clock::time_point at, bool close) {
        deadline = at;
        closeAtDeadline = close;
        timedOut = false;
        timer.expires_at(at);  // the watch wakes and waits again for the new time
    }
    void Deadline(double seconds, bool close) { Deadline(Clock::now() + Seconds(seconds), close); }

    Stream stream;
    asio::steady_timer timer;
    std::string peer;
    Clock::time_point deadline = Clock::time_point::max();
    bool closeAtDeadline = true, timedOut = false, done = false;
};

template <class Stream>
asio::awaitable<void> Watch(std::shared_ptr<Connection<Stream>> c) {
    while (!c->done) {
        c->timer.expires_at(c->deadline);
        co_await c->timer.async_wait(kTuple);
        if (c->done) break;
        if (Clock::now() < c->deadline) continue;
        c->timedOut = true;
        c->deadline = Clock::time_point::max();
        error_code ignored;
        auto& socket = beast::get_lowest_layer(c->stream);
        if (c->closeAtDeadline) socket.close(ignored);
        else socket.cancel(ignored);
    }
}

// A whole request handed to the handler, its answer awaited on the connection's own executor.
template <class Token>
auto AsyncHandle(HttpHandler& handler, HttpRequest request, Token&& token) {
    return asio::async_initiate<Token, void(HttpAnswer)>(
        [&handler](auto done, HttpRequest request) {
            // The service runs while an answer is owed; a copy of `reply` kept after its call
            // (the writer keeps its last group's) holds nothing.
            auto executor = asio::prefer(asio::get_associated_executor(done), asio::execution::outstanding_work.tracked);
            struct Owed {
                decltype(done) handler;
                std::optional<decltype(executor)> work;
            };
            auto owed = std::make_shared<Owed>(Owed{std::move(done), executor});
            auto reply = [owed](HttpAnswer answer) {
                auto work = std::move(*owed->work);
                owed->work.reset();
                asio::post(work, [owed, answer = std::move(answer)]() mutable {
                    auto handler = std::move(owed->handler);
                    handler(std::move(answer));
                });
            };
            HttpRequest head;  // for the refusal's line, should the handler throw: no copy of the body
            head.method = request.method;
            head.target = request.target;
            head.path = request.path;
            head.headers = request.headers;
            head.peer = request.peer;
            try {
                handler.Handle(std::move(request), reply);
            } catch (const std::exception& e) {
                reply(handler.Refusal(&head, head.peer, 500, std::string("internal error: ") + e.what()));
            }
        },
        token, std::move(request));
}

HttpRequest HeadOf(const http::request_parser<http::buffer_body>::value_type& m, const std::string& peer) {
    HttpRequest r;
    r.method = std::string(m.method_string());
    r.target = std::string(m.target());
    const size_t q = r.target.find('?');
    r.path = r.target.substr(0, q);
    if (q != std::string::npos) r.query = r.target.substr(q + 1);
    for (const auto& f : m) r.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
    r.peer = peer;
    return r;
}

// A parse error of the header block, as the refusal's reason.
std::string Malformed(const error_code& ec) {
    if (ec == http::error::bad_content_length) return "the Content-Length is not a number, or comes with chunked";
    if (ec == http::error::multiple_content_length) return "two Content-Lengths";
    if (ec == http::error::bad_transfer_encoding) return "Transfer-Encoding with a Content-Length, or twice";
    return "malformed: " + ec.message();
}

}  // namespace

// ---- the connections ----

struct HttpService::Impl {
    // One connection, as Stop sees it.
    struct Live {
        asio::any_io_executor executor;
        std::function<void()> close;  // on the executor; empty once the connection is gone
        bool busy = false;            // a request is begun (its header block whole) and not yet answered
    };

    Impl(HttpSettings s, HttpHandler& h)
        : settings(std::move(s)), handler(h), io(static_cast<int>(settings.threads)), tls(ssl::context::tls_server),
          acceptor(asio::make_strand(io)) {}

    HttpSettings settings;
    HttpHandler& handler;
    asio::io_context io;
    ssl::context tls;
    tcp::acceptor acceptor;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::atomic<int64_t> overLimit{0}, handshakesFailed{0};

    std::mutex mutex;  // guards the counts and the set below
    size_t connections = 0;
    std::unordered_map<std::string, size_t> perAddress;
    std::unordered_set<std::shared_ptr<Live>> live;

    bool Take(const std::string& peer) {
        std::lock_guard lock(mutex);
        if (connections >= settings.maxConnections) return false;
        const bool unlimited = std::find(settings.unlimitedAddresses.begin(), settings.unlimitedAddresses.end(), peer) !=
                               settings.unlimitedAddresses.end();
        size_t& mine = perAddress[peer];
        if (!unlimited && mine >= settings.maxConnectionsPerAddress) {
            if (mine == 0) perAddress.erase(peer);
            return false;
        }
        ++mine;
        ++connections;
        return true;
    }
    void Release(const std::string& peer, const std::shared_ptr<Live>& l) {
        std::lock_guard lock(mutex);
        --connections;
        if (auto it = perAddress.find(peer); it != perAddress.end() && --it->second == 0) perAddress.erase(it);
        live.erase(l);
    }

    asio::awaitable<void> Accept();
    template <class Stream>
    asio::awaitable<void> Run(std::shared_ptr<Connection<Stream>> c, std::shared_ptr<Live> l);
    template <class Stream>
    asio::awaitable<void> Exchange(Connection<Stream>& c, Live& l);
    template <class Stream>
    asio::awaitable<bool> Write(Connection<Stream>& c, const HttpAnswer& a, bool keep, unsigned version);
    template <class Stream>
    asio::awaitable<void> Linger(Connection<Stream>& c);
    template <class Stream>
    asio::awaitable<void> Refuse(Connection<Stream>& c, const HttpRequest* head, int status, const std::string& reason,
                                 bool answer = true);
};

asio::awaitable<void> HttpService::Impl::Accept() {
    asio::steady_timer pause(acceptor.get_executor());
    for (;;) {
        auto [ec, socket] = co_await acceptor.async_accept(asio::make_strand(io), kTuple);
        if (stopping) co_return;
        if (ec) {
            if (ec == asio::error::operation_aborted || ec == asio::error::bad_descriptor) co_return;
            // Out of descriptors or memory: the kernel keeps the queue meanwhile.
            pause.expires_after(std::chrono::milliseconds(50));
            co_await pause.async_wait(kTuple);
            continue;
        }
        error_code peerError;
        const tcp::endpoint remote = socket.remote_endpoint(peerError);
        if (peerError) continue;
        std::string peer = PeerText(remote);
        if (!Take(peer)) {
            ++overLimit;
            socket.close(peerError);
            continue;
        }
        socket.set_option(tcp::no_delay(true), peerError);  // an answer is one small write: no waiting for an ack
        auto l = std::make_shared<Live>();
        l->executor = socket.get_executor();
        {
            std::lock_guard lock(mutex);
            live.insert(l);
        }
        if (settings.tls) {
            auto c = std::make_shared<Connection<ssl::stream<tcp::socket>>>(ssl::stream<tcp::socket>(std::move(socket), tls),
                                                                           std::move(peer));
            asio::co_spawn(l->executor, Run(std::move(c), l), asio::detached);
        } else {
            auto c = std::make_shared<Connection<tcp::socket>>(std::move(socket), std::move(peer));
            asio::co_spawn(l->executor, Run(std::move(c), l), asio::detached);
        }
    }
}

// ---- one connection ----

template <class Stream>
asio::awaitable<void> HttpService::Impl::Run(std::shared_ptr<Connection<Stream>> c, std::shared_ptr<Live> l) {
    l->close = [raw = c.get()] {
        error_code ignored;
        beast::get_lowest_layer(raw->stream).close(ignored);
    };
    if (stopping) l->close();
    asio::co_spawn(c->stream.get_executor(), Watch(c), asio::detached);
    try {
        co_await Exchange(*c, *l);
    } catch (const std::exception& e) {
        // Only the handler throws, and it answered already; a connection never ends the service.
    }
    c->done = true;
    c->timer.cancel();
    l->close = nullptr;
    Release(c->peer, l);
}

template <class Stream>
asio::awaitable<bool> HttpService::Impl::Write(Connection<Stream>& c, const HttpAnswer& a, bool keep, unsigned version) {
    http::response<http::string_body> res{static_cast<http::status>(a.status), version};
    for (const auto& [name, value] : a.headers) res.insert(name, value);
    if (!a.body.empty()) res.set(http::field::content_type, a.contentType);
    res.body() = a.body;
    res.keep_alive(keep);
    res.prepare_payload();
    c.Deadline(settings.headerSeconds + static_cast<double>(a.body.size()) / settings.minBodyBytesPerSecond, true);
    auto [ec, n] = co_await http::async_write(c.stream, res, kTuple);
    co_return !ec && !c.timedOut;
}

template <class Stream>
asio::awaitable<void> HttpService::Impl::Linger(Connection<Stream>& c) {
    auto& socket = beast::get_lowest_layer(c.stream);
    error_code ignored;
    socket.shutdown(tcp::socket::shutdown_send, ignored);
    c.Deadline(kLingerSeconds, true);
    char sink[4096];
    for (size_t taken = 0; taken < kLingerBytes;) {
        auto [ec, n] = co_await socket.async_read_some(asio::buffer(sink), kTuple);
        if (ec) break;
        taken += n;
    }
}

template <class Stream>
asio::awaitable<void> HttpService::Impl::Refuse(Connection<Stream>& c, const HttpRequest* head, int status,
                                                const std::string& reason, bool answer) {
    HttpAnswer a = handler.Refusal(head, c.peer, status, reason);
    if (!answer) co_return;
    if (co_await Write(c, a, false, 11)) co_await Linger(c);
}

template <class Stream>
asio::awaitable<void> HttpService::Impl::Exchange(Connection<Stream>& c, Live& l) {
    const HttpSettings& s = settings;
    if constexpr (!std::is_same_v<Stream, tcp::socket>) {
        c.Deadline(s.handshakeSeconds, true);
        auto [ec] = co_await c.stream.async_handshake(ssl::stream_base::server, kTuple);
        if (ec || c.timedOut) {
            ++handshakesFailed;
            co_return;
        }
    }
    beast::flat_buffer buffer(s.maxHeaderBytes + kFirstReadBytes);
    std::unique_ptr<char[]> piece;
    Clock::time_point headerBy = Clock::now() + Seconds(s.headerSeconds);  // the first request's, from the start
    for (bool first = true;; first = false) {
        l.busy = false;
        if (stopping) co_return;
        // Nothing begun yet: a connection that sends nothing is closed without a word.
        if (buffer.size() == 0) {
            if (first) c.Deadline(headerBy, true);
            else c.Deadline(s.idleSeconds, true);
            auto [ec, n] = co_await c.stream.async_read_some(buffer.prepare(kFirstReadBytes), kTuple);
            if (ec) co_return;
            buffer.commit(n);
        }
        if (!first) headerBy = Clock::now() + Seconds(s.headerSeconds);

        http::request_parser<http::buffer_body> parser;
        parser.header_limit(static_cast<uint32_t>(s.maxHeaderBytes));
        parser.body_limit(boost::none);  // the length is judged below, with the request in hand
        c.Deadline(headerBy, false);
        {
            auto [ec, n] = co_await http::async_read_header(c.stream, buffer, parser, kTuple);
            if (ec) {
                if (stopping && !c.timedOut) co_return;
                const bool named = !parser.get().method_string().empty() && !parser.get().target().empty();
                const HttpRequest partial = named ? HeadOf(parser.get(), c.peer) : HttpRequest{};
                const HttpRequest* head = named ? &partial : nullptr;
                if (c.timedOut) {
                    co_await Refuse(c, head, 408, fmt::format("the header block did not arrive within {:g} s", s.headerSeconds));
                } else if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
                    co_await Refuse(c, head, 431, fmt::format("the header block is over {} bytes", s.maxHeaderBytes));
                } else if (ec == http::error::end_of_stream || ec == asio::error::eof ||
                           ec == asio::error::connection_reset || ec == ssl::error::stream_truncated) {
                    co_await Refuse(c, head, 400, "the connection closed in the header block", false);
                } else {
                    co_await Refuse(c, head, 400, Malformed(ec));
                }
                co_return;
            }
        }
        l.busy = true;
        HttpRequest request = HeadOf(parser.get(), c.peer);
        const unsigned version = parser.get().version();

        // ---- framing and limits of the header block ----
        const std::string_view length = request.Header("Content-Length");
        const std::string_view transfer = Trimmed(request.Header("Transfer-Encoding"));
        const std::string_view coding = Trimmed(request.Header("Content-Encoding"));
        std::string refusal;
        int status = 400;
        if (request.Count("Content-Length") > 1 || length.find(',') != std::string_view::npos) {
            refusal = "two Content-Lengths";
        } else if (request.Count("Transfer-Encoding") > 1 || (!transfer.empty() && !SameName(transfer, "chunked"))) {
            refusal = "a Transfer-Encoding other than chunked";
        } else if (request.Count("Host") > 1) {
            refusal = "two Host headers";
        } else if (request.headers.size() > s.maxHeaderFields) {
            status = 431;
            refusal = fmt::format("more than {} header fields", s.maxHeaderFields);
        } else if (parser.content_length() && *parser.content_length() > s.maxBodyBytes) {
            status = 413;
            refusal = fmt::format("the body is {} bytes, more than the limit of {}", *parser.content_length(), s.maxBodyBytes);
        } else if (!coding.empty() && !SameName(coding, "gzip") && !SameName(coding, "x-gzip") &&
                   !SameName(coding, "deflate") && !SameName(coding, "identity")) {
            status = 415;
            refusal = "a Content-Encoding other than gzip or deflate";
        }
        if (!refusal.empty()) {
            co_await Refuse(c, &request, status, refusal);
            co_return;
        }
        if (std::optional<HttpAnswer> early = handler.Admit(request)) {
            // With no body to skip, the connection may serve the next request.
            const bool keep = parser.is_done() && parser.get().keep_alive() && !early->close && !stopping;
            if (!co_await Write(c, *early, keep, version)) co_return;
            if (keep) continue;
            co_await Linger(c);
            co_return;
        }

        // ---- the body: at a minimum rate, into one buffer bounded as sent and as inflated ----
        if (!parser.is_done()) {
            if (SameName(Trimmed(request.Header("Expect")), "100-continue")) {
                static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
                c.Deadline(s.headerSeconds, true);
                auto [ec, n] = co_await asio::async_write(c.stream, asio::buffer(kContinue), kTuple);
                if (ec) co_return;
            }
            std::optional<BodyInflater> inflater;
            if (SameName(coding, "gzip") || SameName(coding, "x-gzip")) inflater.emplace(BodyInflater::Coding::Gzip, s.maxBodyBytes);
            if (SameName(coding, "deflate")) inflater.emplace(BodyInflater::Coding::Deflate, s.maxBodyBytes);
            if (!piece) piece = std::make_unique<char[]>(kPieceBytes);
            parser.body_limit(s.maxBodyBytes);
            const Clock::time_point bodyStart = Clock::now();
            size_t came = 0;
            BodyInflater::State state = BodyInflater::State::Going;
            error_code ec;
            while (!parser.is_done() && !ec && state == BodyInflater::State::Going) {
                parser.get().body().data = piece.get();
                parser.get().body().size = kPieceBytes;
                c.Deadline(bodyStart + Seconds(s.headerSeconds + static_cast<double>(came) / s.minBodyBytesPerSecond), false);
                auto [readError, n] = co_await http::async_read_some(c.stream, buffer, parser, kTuple);  // one read: the deadline moves with it
                ec = readError == http::error::need_buffer ? error_code() : readError;
                const size_t got = kPieceBytes - parser.get().body().size;
                came += got;
                if (inflater) state = inflater->Feed(std::string_view(piece.get(), got), request.body);
                else request.body.append(piece.get(), got);
            }
            if (!ec && state == BodyInflater::State::Going && inflater) state = inflater->Finish();
            if (c.timedOut) {
                co_await Refuse(c, &request, 408,
                                fmt::format("the body came slower than {:g} bytes a second after {:g} s ({} bytes came)",
                                            s.minBodyBytesPerSecond, s.headerSeconds, came));
                co_return;
            }
            if (ec == http::error::body_limit || state == BodyInflater::State::TooLarge) {
                co_await Refuse(c, &request, 413,
                                fmt::format("the body is more than the limit of {} bytes{}", s.maxBodyBytes,
                                            state == BodyInflater::State::TooLarge ? " inflated" : ""));
                co_return;
            }
            if (state == BodyInflater::State::Broken) {
                co_await Refuse(c, &request, 400, fmt::format("the {} body does not inflate", coding));
                co_return;
            }
            if (ec) {
                const bool gone = ec == http::error::partial_message || ec == asio::error::eof ||
                                  ec == asio::error::connection_reset || ec == ssl::error::stream_truncated ||
                                  ec == asio::error::operation_aborted;
                co_await Refuse(c, &request, 400,
                                gone ? fmt::format("the connection broke off in the body ({} bytes came)", came) : Malformed(ec),
                                !gone);
                co_return;
            }
        }

        // ---- the answer ----
        const bool keepAsked = parser.get().keep_alive();
        c.Deadline(Clock::time_point::max(), true);  // the handler's time is its own: a store write, a figure
        HttpAnswer answer = co_await AsyncHandle(handler, std::move(request), asio::use_awaitable);
        const bool keep = keepAsked && !answer.close && !stopping;
        if (!co_await Write(c, answer, keep, version)) co_return;
        if (!keep) {
            // The request was read whole: nothing of the client's is left to drop first.
            error_code ignored;
            beast::get_lowest_layer(c.stream).shutdown(tcp::socket::shutdown_send, ignored);
            co_return;
        }
    }
}

// ---- the service ----

HttpService::HttpService(HttpSettings settings, HttpHandler& handler)
    : impl_(std::make_unique<Impl>(std::move(settings), handler)) {}

HttpService::~HttpService() = default;

int HttpService::port() const { return impl_->port; }

bool HttpService::Bind(std::string& error) {
    HttpSettings& s = impl_->settings;
    if (s.tls) {
        SSL_CTX* ctx = impl_->tls.native_handle();
        // TLS 1.3 (AEAD only), and 1.2 with forward secrecy and AEAD suites only.
        SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
        SSL_CTX_set_cipher_list(ctx,
                                "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
                                "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305");
        SSL_CTX_set_options(ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
        error_code ec;
        impl_->tls.use_certificate_chain_file(s.certFile, ec);
        if (!ec) impl_->tls.use_private_key_file(s.keyFile, ssl::context::pem, ec);
        if (ec || SSL_CTX_check_private_key(ctx) != 1) {
            error = fmt::format("cannot load the certificate {:?} and key {:?}", s.certFile, s.keyFile);
            return false;
        }
    }
    // Every connection is a descriptor: take what the system allows, and hold no more connections than that.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
        getrlimit(RLIMIT_NOFILE, &files);
        if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < s.maxConnections + kSpareDescriptors) {
            s.maxConnections = files.rlim_cur > 2 * kSpareDescriptors ? files.rlim_cur - kSpareDescriptors : kSpareDescriptors;
        }
    }
    error_code ec;
    const asio::ip::address address = asio::ip::make_address(s.listen, ec);
    if (ec) {
        error = fmt::format("cannot listen on {:?}: not an address", s.listen);
        return false;
    }
    tcp::acceptor& a = impl_->acceptor;
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(s.port));
    // SO_REUSEADDR only, never SO_REUSEPORT: a second collector on the port must fail, not take half the uploads.
    a.open(endpoint.protocol(), ec);
    if (!ec) a.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) a.bind(endpoint, ec);
    if (!ec) a.listen(1024, ec);  // a crowd's connections wait in the kernel, not dropped
    if (ec) {
        error = fmt::format("cannot listen on {}:{} (in use, or not this machine's address)", s.listen, s.port);
        return false;
    }
    impl_->port = a.local_endpoint().port();
    return true;
}

void HttpService::Serve() {
    Impl& m = *impl_;
    asio::co_spawn(m.acceptor.get_executor(), m.Accept(), asio::detached);
    std::vector<std::thread> threads;
    for (size_t i = 1; i < m.settings.threads; ++i) threads.emplace_back([&m] { m.io.run(); });
    m.io.run();
    for (std::thread& t : threads) t.join();
}

void HttpService::Stop() {
    Impl& m = *impl_;
    m.stopping = true;
    asio::post(m.acceptor.get_executor(), [&m] {
        error_code ignored;
        m.acceptor.close(ignored);
    });
    std::lock_guard lock(m.mutex);
    for (const std::shared_ptr<Impl::Live>& l : m.live) {
        asio::post(l->executor, [l] {
            if (l->close && !l->busy) l->close();
        });
    }
}

HttpService::Counts HttpService::TakeCounts() {
    Counts c;
    c.overLimit = impl_->overLimit.exchange(0);
    c.handshakesFailed = impl_->handshakesFailed.exchange(0);
    return c;
}

}  // namespace glowshot::collector
