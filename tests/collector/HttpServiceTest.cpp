// The collector's connections against clients that do not play fair: slow
// and idle ones cost no worker and meet their deadlines, a header flood
// stops at its bound, the framing is exact, gzip and deflate bodies inflate
// within the body limit, Host names the collector and X-Forwarded-For counts
// only from a trusted proxy, and connections are bounded in all and per
// address.
//
// Sections: slow and idle clients · the header block · framing and bodies · who may read · TLS ·
// connections
#include <gtest/gtest.h>

#include <algorithm>

#include "CollectorTestSupport.h"
#include "WireBytes.h"

namespace {

using namespace collector_testing;

// Has to stay above kHead and kBody: constants of one file are initialised from top to bottom, and
// kHead is built from this one.
const std::string kForm = "application/x-www-form-urlencoded";

// A form body with one record. The number goes into both its time and its third field, so
// different numbers make different records and a test can count them in the store.
std::string Good(int i) { return FormBody({MakeRecord("session_start", 1704067200000 + i, "http" + std::to_string(i))}); }

// Counts occurrences, not lines, so it gives a number of lines only for a part that comes at most
// once in each.
int Lines(const std::string& log, const std::string& part) {
    int n = 0;
    for (size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) ++n;
    return n;
}

// The status of the first answer in `bytes`, -1 if there is none.
int StatusIn(const std::string& bytes) {
    // "HTTP/1.1 " is 9 characters and the status takes the next three, hence at least 12. The
    // prefix must stand at the very start: bytes in front of the answer give -1.
    if (bytes.rfind("HTTP/1.1 ", 0) != 0 || bytes.size() < 12) return -1;
    return std::stoi(bytes.substr(9, 3));
}

// Puts the request together byte by byte, so a test can send framing that an HTTP library would
// not. Each header in `headers` brings its own line end; the one added here is the blank line that
// ends the block. One Host is already in it, so a case that passes another sends two.
std::string Request(const std::string& headers, const std::string& body) {
    return "POST /eventv5 HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n" + body;
}

// States the true length of the body and asks for the connection to be closed after the answer.
// Passing `more` replaces the default Content-Type, so a caller has to name its own.
std::string Sized(const std::string& body, const std::string& more = "Content-Type: " + kForm + "\r\n") {
    return Request(more + "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n", body);
}

// Without TLS, so that RawTcpClient can write the request bytes straight to the socket.
ServerOptions Plain() {
    ServerOptions o;
    o.plainHttp = true;
    return o;
}

// ---- slow and idle clients ----

TEST(SlowClientTest, HeldConnectionsDelayNoOneAndMeetTheirDeadlines) {
    ServerOptions options;
    // Far fewer than the connections held below. If a silent connection kept a worker, two would
    // be enough to stall the honest client.
    options.workers = 2;
    options.handshakeSeconds = 1.5;
    options.headerSeconds = 1.5;
    InProcessCollector collector(options);
    testing::internal::CaptureStderr();
    std::vector<std::unique_ptr<RawTcpClient>> idle, hellos;
    std::vector<std::unique_ptr<RawTlsClient>> headers;
    for (int i = 0; i < 200; ++i) {
        idle.push_back(std::make_unique<RawTcpClient>(collector.port()));
        // The first bytes of a ClientHello, and no more.
        hellos.push_back(std::make_unique<RawTcpClient>(collector.port()));
        // The length is given because the bytes hold zeros, and a string built from the bare
        // literal would end at the first of them.
        ASSERT_TRUE(hellos.back()->Write(std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11)));
    }
    for (int i = 0; i < 50; ++i) {
        headers.push_back(std::make_unique<RawTlsClient>(collector.port()));
        // Breaks off inside the Host value, after the request line. That is enough for the
        // collector to name the method and path in its log line, but the blank line that would end
        // the block never comes.
        ASSERT_TRUE(headers.back()->Write("POST /eventv5 HTTP/1.1\r\nHost: 12"));
    }
    // With 450 connections held on two threads, an honest client is answered within its own short time-outs.
    auto client = ClientFor(collector.url());
    client->set_connection_timeout(2);
    client->set_read_timeout(2);
    auto honest = client->Post("/eventv5", Good(1), kForm);
    ASSERT_TRUE(honest) << httplib::to_string(honest.error());
    EXPECT_EQ(honest->status, 200);
    // Then each meets its deadline: a header block begun is answered 408, the others closed without a word.
    for (auto& h : headers) EXPECT_EQ(StatusIn(h->Read(5)), 408);
    bool closed = false;
    // `closed` tells a connection the collector has closed from one that is merely silent until
    // the read's time runs out; both give an empty string.
    EXPECT_EQ(hellos.front()->Read(5, &closed), "");
    EXPECT_TRUE(closed);
    EXPECT_EQ(idle.front()->Read(5, &closed), "");
    EXPECT_TRUE(closed);
    // Leaves the collector a moment to write its last lines before the capture ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Lines(log, "refused 408 POST \"/eventv5\" from 127.0.0.1: the header block did not arrive within 1.5 s"),
              50)
        << log.substr(0, 2000);
    // The 50 lines are those of the unfinished header blocks. The 400 silent connections and the
    // honest request add none.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 50) << "the silent ones are not logged one by one";
}

TEST(SlowClientTest, ABodyBelowTheMinimumRateIsCutOff) {
    ServerOptions options = Plain();
    // Besides bounding the header block, this is the time a body gets before its rate is held
    // against it, as the log line below shows with its "after 0.5 s".
    options.headerSeconds = 0.5;
    options.minBodyBytesPerSecond = 100;
    InProcessCollector collector(options);
    testing::internal::CaptureStderr();
    const std::string body = Good(2);
    RawTcpClient slow(collector.port());
    // The whole header block and the first 10 bytes of the body: the full size less the body gives
    // the block's length, and 10 is added. Nothing more is sent.
    ASSERT_TRUE(slow.Write(Sized(body).substr(0, Sized(body).size() - body.size() + 10)));
    // A body that keeps to the rate is waited for.
    RawTcpClient steady(collector.port());
    ASSERT_TRUE(steady.Write(Sized(body).substr(0, Sized(body).size() - body.size())));
    // 20 bytes every 50 ms make 400 bytes a second, four times the minimum. The last piece may be
    // shorter, as substr stops at the end.
    for (size_t at = 0; at < body.size(); at += 20) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(steady.Write(body.substr(at, 20)));
    }
    EXPECT_EQ(StatusIn(steady.Read(5)), 200);
    EXPECT_EQ(StatusIn(slow.Read(5)), 408);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Lines(log, "refused 408 POST \"/eventv5\" from 127.0.0.1: the body came slower than 100 bytes a second "
                         "after 0.5 s (10 bytes came)"),
              1)
        << log;
    EXPECT_EQ(collector.Stored(), 1);
}

TEST(SlowClientTest, AKeptConnectionServesManyRequestsThenClosesWhenIdle) {
    ServerOptions options = Plain();
    options.idleSeconds = 0.5;
    InProcessCollector collector(options);
    RawTcpClient kept(collector.port());
    for (int i = 0; i < 3; ++i) {
        const std::string body = Good(10 + i);
        // No Connection header here, unlike in Sized, so under HTTP/1.1 the connection stays open
        // for the next request.
        ASSERT_TRUE(kept.Write(Request("Content-Type: " + kForm + "\r\nContent-Length: " + std::to_string(body.size()) +
                                           "\r\n",
                                       body)));
        // Takes one answer and leaves the connection usable, where the other tests read on until
        // it closes.
        const std::string answer = kept.ReadAnswer(5);
        EXPECT_EQ(StatusIn(answer), 200) << answer;
        EXPECT_EQ(answer.find("Connection: close"), std::string::npos) << answer;
    }
    bool closed = false;
    // Waits well past the 0.5 s of idling allowed, so an empty result with `closed` set means the
    // collector ended the connection.
    EXPECT_EQ(kept.Read(3, &closed), "");
    EXPECT_TRUE(closed) << "an idle kept connection is closed";
    EXPECT_EQ(collector.Stored(), 3);
}

// ---- the header block ----

TEST(HeaderLimitTest, AHeaderFloodStopsAtItsBound) {
    InProcessCollector collector(Plain());
    testing::internal::CaptureStderr();
    RawTcpClient flood(collector.port());
    // No blank line follows, so to the collector all that is sent next still belongs to the header
    // block.
    ASSERT_TRUE(flood.Write("POST /eventv5 HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    // Each field is 1011 bytes, so the 17th takes the block past 16384 bytes. That is long before
    // the limit of 64 fields, which makes the size the reason for this refusal.
    const std::string line = "X-Flood: " + std::string(1000, 'x') + "\r\n";
    size_t sent = 0;
    while (sent < (64u << 20) && flood.Write(line)) sent += line.size();
    bool closed = false;
    const std::string answer = flood.Read(5, &closed);
    EXPECT_LT(sent, 64u << 20) << "the collector read a 64 MiB header block";
    // The 431 may be lost: when a client still writes to a connection the server has closed, TCP
    // may reset it and drop the answer before it is read. The log line checked below shows the
    // refusal either way.
    EXPECT_TRUE(StatusIn(answer) == 431 || answer.empty()) << answer.substr(0, 200);
    EXPECT_TRUE(closed);
    // Many small fields, within the bytes: refused by their count.
    std::string many;
    // With Host and Content-Length these make 67 fields, yet well under 1 KiB, so only the count
    // can refuse them.
    for (int i = 0; i < 65; ++i) many += "X-F" + std::to_string(i) + ": 1\r\n";
    RawTcpClient fields(collector.port());
    ASSERT_TRUE(fields.Write(Request(many + "Content-Length: 0\r\n", "")));
    EXPECT_EQ(StatusIn(fields.Read(5)), 431);
    // After both refusals an ordinary client is still served.
    EXPECT_EQ(collector.Post(Good(3)).first, 200);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Lines(log, "refused 431 POST \"/eventv5\" from 127.0.0.1: the header block is over 16384 bytes"), 1) << log;
    EXPECT_EQ(Lines(log, "refused 431 POST \"/eventv5\" from 127.0.0.1: more than 64 header fields"), 1) << log;
}

// ---- framing and bodies ----

struct Framing {
    const char* name;
    // The complete bytes as they go on the wire, so a case may contradict itself in its headers.
    std::string request;
    int status;
    bool stored;  // the one record of the body
};
// GoogleTest prints a failing case with this; without it the parameter would be shown as raw
// bytes. It stands in the type's own namespace, where the lookup finds it.
std::ostream& operator<<(std::ostream& out, const Framing& f) { return out << f.name; }

class FramingTest : public ::testing::TestWithParam<Framing> {};

// Each case has its own collector, so the store's count is that of this one request.
TEST_P(FramingTest, IsAnsweredAndTheBadAreClosed) {
    ServerOptions options = Plain();
    // Low enough that small inputs pass it: 65536 bytes against the 70000 of the chunked case, and
    // against the 1 MiB the gzip case inflates to.
    options.limits.maxBodyBytes = 64u << 10;
    InProcessCollector collector(options);
    testing::internal::CaptureStderr();
    RawTcpClient raw(collector.port());
    ASSERT_TRUE(raw.Write(GetParam().request));
    bool closed = false;
    const std::string answer = raw.Read(5, &closed);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(StatusIn(answer), GetParam().status) << answer;
    // Most cases ask for the close themselves through kHead or Sized. "NotHttp" does not, so there
    // the close is the collector's own doing.
    EXPECT_TRUE(closed) << "the connection is closed after the answer";
    EXPECT_EQ(collector.Stored(), GetParam().stored ? 1 : 0);
    // A refusal writes exactly one line and an accepted request none.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), GetParam().status == 200 ? 0 : 1) << log;
}

const std::string kBody = Good(7);
const std::string kHead = "Content-Type: " + kForm + "\r\nConnection: close\r\n";
std::string Length(size_t n) { return "Content-Length: " + std::to_string(n) + "\r\n"; }
// The whole body as a single chunk: its size in hexadecimal, the bytes, then the chunk of size 0
// that ends the body. 70000 bytes are announced as "11170".
std::string Chunked(const std::string& body) {
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", body.size());
    return size + body + "\r\n0\r\n\r\n";
}
// A body that inflates past the 64 KiB limit of these cases.
const std::string kBomb = Compressed("datas=" + std::string(1u << 20, 'A'), 16 + MAX_WBITS);

// Where two statements of the length meet, the request is refused even if they agree, since two
// readers could otherwise differ on where the body ends. zlib's window bits choose the wrapper: 16
// added gives gzip, the plain value the zlib format, and a negative one bare deflate data.
// "deflate" is accepted in both of the latter forms. AGzipBomb is small on the wire and passes the
// limit only as it inflates, so the limit has to hold for the inflated size. BrokenGzip is plain
// text under a gzip label.
INSTANTIATE_TEST_SUITE_P(
    Wire, FramingTest,
    ::testing::Values(
        Framing{"Plain", Request(kHead + Length(kBody.size()), kBody), 200, true},
        Framing{"Chunked", Request(kHead + "Transfer-Encoding: chunked\r\n", Chunked(kBody)), 200, true},
        Framing{"TwoEqualLengths", Request(kHead + Length(kBody.size()) + Length(kBody.size()), kBody), 400, false},
        Framing{"TwoLengths", Request(kHead + Length(kBody.size()) + Length(3), kBody), 400, false},
        Framing{"ALengthList", Request(kHead + "Content-Length: 5, 5\r\n", "datas"), 400, false},
        Framing{"LengthAndChunked", Request(kHead + Length(kBody.size()) + "Transfer-Encoding: chunked\r\n", Chunked(kBody)),
                400, false},
        Framing{"ChunkedAndLength", Request(kHead + "Transfer-Encoding: chunked\r\n" + Length(kBody.size()), Chunked(kBody)),
                400, false},
        Framing{"NonNumericLength", Request(kHead + "Content-Length: abc\r\n", kBody), 400, false},
        Framing{"NegativeLength", Request(kHead + "Content-Length: -1\r\n", kBody), 400, false},
        Framing{"AnotherTransferCoding", Request(kHead + "Transfer-Encoding: gzip\r\n", kBody), 400, false},
        Framing{"TwoHosts", Request("Host: evil.example\r\n" + kHead + Length(kBody.size()), kBody), 400, false},
        Framing{"ATypeThatExtendsTheForm",
                Sized(kBody, "Content-Type: application/x-www-form-urlencodedXYZ\r\n"), 415, false},
        Framing{"TheFormWithACharset", Sized(kBody, "Content-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n"),
                200, true},
        Framing{"TheFormInCapitals", Sized(kBody, "Content-Type: Application/X-WWW-Form-Urlencoded\r\n"), 200, true},
        Framing{"Gzip", Sized(Compressed(kBody, 16 + MAX_WBITS), kHead + "Content-Encoding: gzip\r\n"), 200, true},
        Framing{"Deflate", Sized(Compressed(kBody, MAX_WBITS), kHead + "Content-Encoding: deflate\r\n"), 200, true},
        Framing{"RawDeflate", Sized(Compressed(kBody, -MAX_WBITS), kHead + "Content-Encoding: deflate\r\n"), 200, true},
        Framing{"AGzipBomb", Sized(kBomb, kHead + "Content-Encoding: gzip\r\n"), 413, false},
        Framing{"BrokenGzip", Sized(kBody, kHead + "Content-Encoding: gzip\r\n"), 400, false},
        Framing{"GzipCutShort",
                Sized(Compressed(kBody, 16 + MAX_WBITS).substr(0, 20), kHead + "Content-Encoding: gzip\r\n"), 400, false},
        Framing{"Brotli", Sized(kBody, kHead + "Content-Encoding: br\r\n"), 415, false},
        Framing{"ChunkedOverTheLimit", Request(kHead + "Transfer-Encoding: chunked\r\n", Chunked(std::string(70000, 'a'))),
                413, false},
        Framing{"NotHttp", "GET / SPDY/3\r\n\r\n", 400, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- who may read ----

struct Reader {
    const char* name;
    // An empty host or forwardedFor means that the header is not sent at all, not that it is sent
    // empty.
    std::string path, host, forwardedFor;
    // Makes the loopback address the test connects from a trusted proxy. Otherwise it is simply
    // the client.
    bool viaTrustedProxy;
    int status;
};
std::ostream& operator<<(std::ostream& out, const Reader& r) { return out << r.name; }

class WhoMayReadTest : public ::testing::TestWithParam<Reader> {};

TEST_P(WhoMayReadTest, HostAndClientDecide) {
    const Reader& r = GetParam();
    ServerOptions options = Plain();
    options.publicHosts = {"stats.example.com"};
    if (r.viaTrustedProxy) options.trustedProxies = {"127.0.0.1"};
    InProcessCollector collector(options);
    testing::internal::CaptureStderr();
    RawTcpClient raw(collector.port());
    std::string request = "GET " + r.path + " HTTP/1.1\r\n";
    if (!r.host.empty()) request += "Host: " + r.host + "\r\n";
    if (!r.forwardedFor.empty()) request += "X-Forwarded-For: " + r.forwardedFor + "\r\n";
    ASSERT_TRUE(raw.Write(request + "Connection: close\r\n\r\n"));
    const std::string answer = raw.Read(5);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(StatusIn(answer), r.status) << answer.substr(0, 300);
    // A known route asked with the wrong method names the methods it does take.
    if (r.status == 405) {
        EXPECT_NE(answer.find("Allow: POST, OPTIONS\r\n"), std::string::npos) << answer;
    }
    // The line names the client found in the header and the proxy it came through. The case
    // without X-Forwarded-For is left out, as it has no client to name.
    if (r.status == 403 && !r.forwardedFor.empty()) {
        EXPECT_NE(log.find("from 203.0.113.5 via 127.0.0.1: the dashboard answers loopback clients only"), std::string::npos)
            << log;
    }
}

// Host is compared as a whole, without regard to case and after a valid port is taken off, so a
// longer name that begins with an allowed one gets 421. Behind a trusted proxy the forwarded list
// counts from its right end, passing over trusted addresses: in ASpoofedFirstHop the last entry is
// the outside client, and in AProxyChain the loopback entry is skipped to reach it. With no list
// the client is unknown and is refused. The health check looks at neither Host nor client.
INSTANTIATE_TEST_SUITE_P(
    Dashboard, WhoMayReadTest,
    ::testing::Values(
        Reader{"Localhost", "/api/counts", "localhost", "", false, 200},
        Reader{"LocalhostWithItsPort", "/api/counts", "localhost:8443", "", false, 200},
        Reader{"TheLoopbackAddress", "/", "127.0.0.1:8443", "", false, 200},
        Reader{"TheIpv6Loopback", "/api/counts", "[::1]:8443", "", false, 200},
        Reader{"InCapitals", "/api/counts", "LocalHost", "", false, 200},
        Reader{"APublicHost", "/api/counts", "stats.example.com", "", false, 200},
        Reader{"APublicHostWithAPort", "/api/counts", "stats.example.com:443", "", false, 200},
        Reader{"ARebindingName", "/api/records", "rebind.attacker.example", "", false, 421},
        Reader{"ANameThatExtendsLocalhost", "/api/counts", "localhost.attacker.example", "", false, 421},
        Reader{"ANameThatExtendsThePublicHost", "/", "stats.example.com.evil.net", "", false, 421},
        Reader{"ABadPort", "/api/counts", "localhost:80x", "", false, 421},
        Reader{"NoHost", "/api/counts", "", "", false, 421},
        Reader{"ForwardedForFromAnyoneIsIgnored", "/api/counts", "localhost", "203.0.113.5", false, 200},
        // Through a trusted proxy the client is the address it heard from.
        Reader{"AnOutsideClientOnThePage", "/", "stats.example.com", "203.0.113.5", true, 403},
        Reader{"AnOutsideClientOnAFigure", "/api/counts", "stats.example.com", "203.0.113.5", true, 403},
        Reader{"ALoopbackClientThroughTheProxy", "/api/counts", "localhost", "127.0.0.1", true, 200},
        Reader{"ASpoofedFirstHop", "/api/counts", "localhost", "127.0.0.1, 203.0.113.5", true, 403},
        Reader{"AProxyChain", "/api/counts", "localhost", "203.0.113.5, 127.0.0.1", true, 403},
        Reader{"NoForwardedForFromTheProxy", "/api/counts", "localhost", "", true, 403},
        Reader{"TheWireAnswersEveryone", "/healthz", "rebind.attacker.example", "203.0.113.5", true, 200},
        Reader{"TheIconToo", "/favicon.ico", "localhost", "", false, 204},
        Reader{"ARouteAskedWithAnotherMethod", "/eventv5", "localhost", "", false, 405}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- TLS ----

struct Suite {
    const char* name;
    // The highest version the client offers; the lowest is TLS 1.0 in each case.
    int maxVersion;
    const char* ciphers;  // TLS 1.2 and before; null: the library's
    bool accepted;
};
std::ostream& operator<<(std::ostream& out, const Suite& s) { return out << s.name; }

class TlsTest : public ::testing::TestWithParam<Suite> {};

TEST_P(TlsTest, OffersForwardSecrecyAndAeadOnly) {
    // The collector outlives the single test, so state left by one case would be seen by the next.
    // The handshakes store nothing.
    static InProcessCollector collector;  // one for the table: each case is one handshake
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_security_level(ctx, 0);  // so this client offers what the server must refuse
    SSL_CTX_set_min_proto_version(ctx, TLS1_VERSION);
    SSL_CTX_set_max_proto_version(ctx, GetParam().maxVersion);
    // This list governs TLS 1.2 and below only; the suites of TLS 1.3 are set apart from it. That
    // is why each row with a cipher also caps the version at 1.2, or the handshake could succeed
    // under 1.3 and prove nothing about the cipher.
    if (GetParam().ciphers) {
        ASSERT_EQ(SSL_CTX_set_cipher_list(ctx, GetParam().ciphers), 1);
    }
    RawTcpClient tcp(collector.port());
    SSL* ssl = SSL_new(ctx);
    // The socket stays tcp's: SSL_free does not close a descriptor set this way, and tcp outlives
    // ssl.
    SSL_set_fd(ssl, tcp.fd());
    // SSL_connect returns 1 only for a finished handshake; a refusal gives 0 or a negative number,
    // so the result is compared and not used as a truth value.
    EXPECT_EQ(SSL_connect(ssl) == 1, GetParam().accepted);
    SSL_free(ssl);
    SSL_CTX_free(ctx);
}

// StaticRsa is an AEAD suite without an ephemeral key exchange; the two CBC suites have the
// exchange but no AEAD. Each lacks just one of the two properties, so both demands are tested
// separately.
INSTANTIATE_TEST_SUITE_P(
    Wire, TlsTest,
    ::testing::Values(Suite{"Tls13", TLS1_3_VERSION, nullptr, true},
                      Suite{"EcdheAesGcm", TLS1_2_VERSION, "ECDHE-RSA-AES128-GCM-SHA256", true},
                      Suite{"EcdheChacha", TLS1_2_VERSION, "ECDHE-RSA-CHACHA20-POLY1305", true},
                      Suite{"StaticRsa", TLS1_2_VERSION, "AES128-GCM-SHA256", false},
                      Suite{"CbcSha1", TLS1_2_VERSION, "ECDHE-RSA-AES128-SHA", false},
                      Suite{"CbcSha384", TLS1_2_VERSION, "ECDHE-RSA-AES256-SHA384", false},
                      Suite{"Tls11", TLS1_1_VERSION, nullptr, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- connections ----

TEST(ConnectionLimitTest, OneMoreThanAllowedIsClosedAtOnceAndCounted) {
    ServerOptions options = Plain();
    // Lower than the limit in all, so that each limit can be reached without the other: two
    // connections from one address leave room for one from elsewhere.
    options.maxConnectionsPerAddress = 2;
    options.maxConnections = 3;
    // Short enough for summary lines to be written while the test runs.
    options.summarySeconds = 0.2;
    InProcessCollector collector(options);
    testing::internal::CaptureStderr();
    {
        // Two kept connections, each answered once so both are surely taken.
        const std::string health = "GET /healthz HTTP/1.1\r\nHost: localhost\r\n\r\n";
        RawTcpClient a(collector.port()), b(collector.port());
        ASSERT_TRUE(a.Write(health) && b.Write(health));
        ASSERT_EQ(StatusIn(a.ReadAnswer(5)), 200);
        ASSERT_EQ(StatusIn(b.ReadAnswer(5)), 200);
        bool closed = false;
        // It would be the third in all, which is allowed, so only the limit for its address can
        // have closed it.
        RawTcpClient third(collector.port());
        EXPECT_EQ(third.Read(10, &closed), "");
        EXPECT_TRUE(closed) << "a third connection from one address";
        // Another address is served, up to the limit in all.
        RawTcpClient other(collector.port(), "127.0.0.2");
        ASSERT_TRUE(other.Write(health));
        EXPECT_EQ(StatusIn(other.ReadAnswer(5)), 200);
        // The first from its address, so here only the limit in all applies.
        RawTcpClient fourth(collector.port(), "127.0.0.3");
        EXPECT_EQ(fourth.Read(10, &closed), "");
        EXPECT_TRUE(closed) << "a fourth connection in all";
    }
    // Once they are gone (the collector sees them close soon after), the next connection is served.
    int status = -1;
    // Up to 50 tries, about 5 s. The wait comes before the try because one made while the old
    // connections are still held would itself be closed, and would add to the count checked below.
    for (int attempt = 0; attempt < 50 && status != 200; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        status = collector.Post(Good(4)).first;
    }
    EXPECT_EQ(status, 200);
    // Stopped before the captured log is taken, so that the collector writes no more lines after
    // it.
    collector.Stop();
    const std::string log = testing::internal::GetCapturedStderr();
    // Counted in the summary lines, however the two fell into them.
    int counted = 0;
    for (size_t at = log.find("glowshot-collector: closed "); at != std::string::npos;
         at = log.find("glowshot-collector: closed ", at + 1)) {
        // 27 is the length of the text searched for, so the number starts right there, and stoi
        // stops at the space after it. The sum is 2 whether one line says 2 or two lines say 1
        // each.
        counted += std::stoi(log.substr(at + 27));
    }
    EXPECT_EQ(counted, 2) << log;
    EXPECT_NE(log.find(" connections over the limits (3 in all, 2 from one address)"), std::string::npos) << log;
}

}  // namespace
