// What clients that do not play fair cost an honest one, against a
// glowshot-collector program (this build's by default, another with
// --collector PATH), on 127.0.0.1 only and bounded in time and count:
//   1. an honest client's request latency (a fresh TLS connection each, one
//      record) while 1,000 idle connections, 200 trickling a header block at
//      a byte a second and 200 trickling a ClientHello the same way are held;
//      a connection the collector closes is opened again, as an attacker would;
//   2. the collector's resident memory while one connection streams header
//      lines as fast as it can and eight send gzip bombs (a small body that
//      inflates to about 63 MB).
// The attackers come from 127.0.0.2–9, so the limit per address is not what
// stops them; the honest client from 127.0.0.1.
//
// Sections: connections · the attackers · the collector · the runs
#include <httplib.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LoadAverage.h"
#include "collector/ChildProcess.h"
#include "collector/WireBytes.h"
#include "support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace collector_testing;

constexpr int kIdle = 1000, kHeaderTricklers = 200, kHelloTricklers = 200, kBombs = 8;
constexpr int kHeaderThreads = 8;
constexpr int kHonestRequests = 100;
constexpr double kHonestGapSeconds = 0.1;
constexpr double kRunSeconds = 90;          // the latency run, whatever the collector does
constexpr double kMemorySeconds = 20;       // the memory run
constexpr size_t kStreamLimit = 1u << 30;   // header bytes the streamer sends at most

// ---- connections ----

int Connect(int port, const char* from) { return ConnectFrom(port, from, 2); }

// Whether the other end has closed (or reset) the connection, without waiting.
bool Closed(int fd) {
    char byte;
    const ssize_t n = recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// The first flight of a TLS client: a ClientHello for localhost.
std::string ClientHello() {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL* ssl = SSL_new(ctx);
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    SSL_set_bio(ssl, in, out);
    SSL_set_tlsext_host_name(ssl, "localhost");
    SSL_connect(ssl);  // wants the server's answer: the hello is in `out`
    char* data = nullptr;
    const long n = BIO_get_mem_data(out, &data);
    std::string hello(data, static_cast<size_t>(n));
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    return hello;
}

struct Tls {
    int fd = -1;
    SSL* ssl = nullptr;
    ~Tls() { Drop(); }
    void Drop() {
        if (ssl) SSL_free(ssl);
        if (fd >= 0) close(fd);
        ssl = nullptr;
        fd = -1;
    }
    bool Open(SSL_CTX* ctx, int port, const char* from) {
        Drop();
        fd = Connect(port, from);
        if (fd < 0) return false;
        ssl = SSL_new(ctx);
        SSL_set_fd(ssl, fd);
        SSL_set_tlsext_host_name(ssl, "localhost");
        if (SSL_connect(ssl) == 1) return true;
        Drop();
        return false;
    }
    bool Write(std::string_view bytes) {
        return ssl && SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
    }
};

// ---- the attackers ----

struct Attack {
    int port = 0;
    SSL_CTX* ctx = nullptr;
    std::atomic<bool> stop{false};
    std::atomic<int> idleHeld{0}, headersHeld{0}, hellosHeld{0};  // headersHeld: summed over the trickling threads
    std::atomic<int64_t> reopened{0};
};

// Idle connections: opened, never written to, opened again when closed.
void HoldIdle(Attack& a) {
    std::vector<int> fds(kIdle, -1);
    while (!a.stop) {
        int held = 0;
        for (int i = 0; i < kIdle && !a.stop; ++i) {
            if (fds[i] >= 0 && Closed(fds[i])) {
                close(fds[i]);
                fds[i] = -1;
                ++a.reopened;
            }
            if (fds[i] < 0) fds[i] = Connect(a.port, fmt::format("127.0.0.{}", 2 + i % 4).c_str());
            held += fds[i] >= 0;
        }
        a.idleHeld = held;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    for (int fd : fds) if (fd >= 0) close(fd);
}

// ClientHellos at a byte a second.
void TrickleHellos(Attack& a) {
    const std::string hello = ClientHello();
    std::vector<int> fds(kHelloTricklers, -1);
    std::vector<size_t> sent(kHelloTricklers, 0);
    while (!a.stop) {
        int held = 0;
        for (int i = 0; i < kHelloTricklers && !a.stop; ++i) {
            if (fds[i] >= 0 && (Closed(fds[i]) || sent[i] >= hello.size())) {
                close(fds[i]);
                fds[i] = -1;
                ++a.reopened;
            }
            if (fds[i] < 0) {
                fds[i] = Connect(a.port, "127.0.0.6");
                sent[i] = 0;
            }
            if (fds[i] >= 0 && send(fds[i], hello.data() + sent[i], 1, MSG_NOSIGNAL) == 1) ++sent[i];
            held += fds[i] >= 0;
        }
        a.hellosHeld = held;
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    for (int fd : fds) if (fd >= 0) close(fd);
}

// Header blocks at a byte a second, over TLS, never ending; `count` of them on this thread.
void TrickleHeaders(Attack& a, int count) {
    const std::string head = "POST /eventv5 HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/x-www-form-urlencoded\r\n";
    std::vector<Tls> conns(count);
    std::vector<size_t> sent(count, 0);
    int reported = 0;
    while (!a.stop) {
        int held = 0;
        for (int i = 0; i < count && !a.stop; ++i) {
            Tls& c = conns[i];
            if (c.fd >= 0 && Closed(c.fd)) {
                c.Drop();
                ++a.reopened;
            }
            if (c.fd < 0) {
                sent[i] = 0;
                if (!c.Open(a.ctx, a.port, "127.0.0.7")) continue;
            }
            const char byte = sent[i] < head.size() ? head[sent[i]] : "X-Slow: a\r\n"[(sent[i] - head.size()) % 11];
            if (c.Write(std::string_view(&byte, 1))) ++sent[i];
            else c.Drop();
            held += c.fd >= 0;
        }
        a.headersHeld += held - reported;
        reported = held;
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

// One connection's header lines as fast as it can write them; opened again when closed.
void StreamHeaders(Attack& a, std::atomic<int64_t>& bytes) {
    const std::string line = "X-Flood: " + std::string(1000, 'x') + "\r\n";
    Tls c;
    while (!a.stop && static_cast<size_t>(bytes) < kStreamLimit) {
        if (c.fd < 0) {
            if (!c.Open(a.ctx, a.port, "127.0.0.8") || !c.Write("POST /eventv5 HTTP/1.1\r\nHost: localhost\r\n")) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
        }
        if (c.Write(line)) bytes += static_cast<int64_t>(line.size());
        else c.Drop();
    }
}

// A form body of records that inflates to about 63 MB, gzip-compressed.
std::string GzipBomb() {
    std::string json = "datas=%5B";
    const std::string record = "%7B%22type%22%3A%22a%22%2C%22time%22%3A1%2C%22sid%22%3A%22s%22%2C%22x%22%3A%22" +
                               std::string(60000, 'A') + "%22%7D";
    for (int i = 0; i < 1050; ++i) json += (i ? "%2C" : "") + record;
    json += "%5D";
    return Compressed(json, 16 + MAX_WBITS);
}

// ---- the collector ----

struct Collector {
    pid_t pid = -1;
    int port = 0;
    std::string log;

    bool Start(const std::string& program, const testing_support::TempDir& folder, const std::string& name) {
        log = folder.File(name + ".log");
        pid = Spawn({program, "--port", "0", "--listen", "127.0.0.1", "--cert", folder.File("cert.pem"), "--key",
                     folder.File("key.pem"), "--data-dir", folder.File(name)},
                    log);
        const std::string listening = "listening on https://127.0.0.1:";
        for (int i = 0; i < 200 && pid > 0; ++i) {
            const std::string text = ReadAll(log);
            if (const size_t at = text.find(listening); at != std::string::npos) {
                port = std::stoi(text.substr(at + listening.size()));
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Resident memory in MB, from /proc.
    double ResidentMb() const {
        const std::string status = ReadAll(fmt::format("/proc/{}/status", pid));
        const size_t at = status.find("VmRSS:");
        return at == std::string::npos ? 0 : std::stod(status.substr(at + 6)) / 1024.0;
    }
    void Stop() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        if (WaitExit(pid, 20) < 0) fmt::print("  (the collector did not stop within 20 s of SIGTERM: killed)\n");
        pid = -1;
    }
};

std::unique_ptr<httplib::Client> HonestClient(int port, const std::string& ca) {
    auto client = std::make_unique<httplib::Client>("https://127.0.0.1:" + std::to_string(port));
    client->enable_server_certificate_verification(true);
    client->set_ca_cert_path(ca.c_str());
    client->set_keep_alive(false);
    client->set_connection_timeout(60);
    client->set_read_timeout(60);
    client->set_write_timeout(60);
    return client;
}

// ---- the runs ----

void LatencyRun(const std::string& program, const testing_support::TempDir& folder, SSL_CTX* ctx) {
    Collector collector;
    if (!collector.Start(program, folder, "latency")) {
        fmt::print("latency: the collector did not start: {}\n", ReadAll(collector.log));
        return;
    }
    Attack attack;
    attack.port = collector.port;
    attack.ctx = ctx;
    std::thread idle(HoldIdle, std::ref(attack)), hellos(TrickleHellos, std::ref(attack));
    std::vector<std::thread> headers;  // several threads: a closed one is opened again (a handshake) within the second
    for (int t = 0; t < kHeaderThreads; ++t) headers.emplace_back(TrickleHeaders, std::ref(attack), kHeaderTricklers / kHeaderThreads);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    fmt::print("latency: held at the start: {} idle, {} trickling headers, {} trickling a ClientHello\n",
               attack.idleHeld.load(), attack.headersHeld.load(), attack.hellosHeld.load());
    auto client = HonestClient(collector.port, folder.File("cert.pem"));
    std::vector<double> ms;
    int failed = 0, samples = 0;
    double idleHeld = 0, headersHeld = 0, hellosHeld = 0;  // summed as each honest request begins
    const auto start = Clock::now();
    for (int i = 0; i < kHonestRequests && Clock::now() - start < std::chrono::duration<double>(kRunSeconds); ++i) {
        ++samples;
        idleHeld += attack.idleHeld;
        headersHeld += attack.headersHeld;
        hellosHeld += attack.hellosHeld;
        const std::string body = fmt::format(
            "datas=%5B%7B%22type%22%3A%22honest%22%2C%22time%22%3A{}%2C%22sid%22%3A%22h%22%7D%5D", 1704067200000 + i);
        const auto t0 = Clock::now();
        auto r = client->Post("/eventv5", body, "application/x-www-form-urlencoded");
        const double took = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (r && r->status == 200) ms.push_back(took);
        else ++failed;
        std::this_thread::sleep_for(std::chrono::duration<double>(kHonestGapSeconds));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    fmt::print("latency: held on average as each honest request began: {:.0f} idle, {:.0f} trickling headers, {:.0f} "
               "trickling a ClientHello; {} opened again after the collector closed them\n",
               idleHeld / std::max(1, samples), headersHeld / std::max(1, samples), hellosHeld / std::max(1, samples),
               attack.reopened.load());
    attack.stop = true;
    idle.join();
    hellos.join();
    for (std::thread& t : headers) t.join();
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, static_cast<size_t>(q * ms.size()))]; };
    fmt::print("latency: honest requests: {} answered 200, {} failed or refused, in {:.1f} s; p50 {:.1f} ms, p99 {:.1f} "
               "ms, max {:.1f} ms\n",
               ms.size(), failed, seconds, at(0.5), at(0.99), ms.empty() ? 0.0 : ms.back());
    collector.Stop();
}

void MemoryRun(const std::string& program, const testing_support::TempDir& folder, SSL_CTX* ctx) {
    Collector collector;
    if (!collector.Start(program, folder, "memory")) {
        fmt::print("memory: the collector did not start: {}\n", ReadAll(collector.log));
        return;
    }
    const std::string bomb = GzipBomb();
    const double before = collector.ResidentMb();
    Attack attack;
    attack.port = collector.port;
    attack.ctx = ctx;
    std::atomic<int64_t> streamed{0};
    std::atomic<int> bombsSent{0}, bombs413{0}, bombsOther{0};
    std::thread streamer(StreamHeaders, std::ref(attack), std::ref(streamed));
    std::vector<std::thread> bombers;
    for (int b = 0; b < kBombs; ++b) {
        bombers.emplace_back([&] {
            auto client = HonestClient(collector.port, folder.File("cert.pem"));
            client->set_read_timeout(30);
            while (!attack.stop) {
                auto r = client->Post("/eventv5", {{"Content-Encoding", "gzip"}}, bomb, "application/x-www-form-urlencoded");
                ++bombsSent;
                if (r && r->status == 413) ++bombs413;
                else ++bombsOther;
            }
        });
    }
    double peak = 0;
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::duration<double>(kMemorySeconds)) {
        peak = std::max(peak, collector.ResidentMb());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    attack.stop = true;
    streamer.join();
    for (std::thread& t : bombers) t.join();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    fmt::print("memory: {:.0f} s of one connection streaming header lines ({:.0f} MiB sent) and {} gzip bombs of {} KB "
               "({} sent: {} answered 413, {} otherwise)\n",
               kMemorySeconds, static_cast<double>(streamed.load()) / (1 << 20), kBombs, bomb.size() / 1000,
               bombsSent.load(), bombs413.load(), bombsOther.load());
    fmt::print("memory: resident {:.0f} MB before, peak {:.0f} MB, {:.0f} MB 2 s after\n", before, peak,
               collector.ResidentMb());
    collector.Stop();
}

}  // namespace

int main(int argc, char** argv) {
    std::string program = GLOWSHOT_COLLECTOR;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--collector") == 0) program = argv[i + 1];
    }
    signal(SIGPIPE, SIG_IGN);
    testing_support::TempDir folder;
    const std::string make = fmt::format(
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout {0}/key.pem -out {0}/cert.pem -days 1 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1,DNS:localhost >/dev/null 2>&1 && chmod 600 {0}/key.pem",
        folder.path());
    if (std::system(make.c_str()) != 0) {
        fmt::print("openssl could not make a certificate\n");
        return 1;
    }
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());  // the attackers check nothing
    fmt::print("collector: {}\nload before: {}\n", program, bench::LoadAverage());
    LatencyRun(program, folder, ctx);
    MemoryRun(program, folder, ctx);
    SSL_CTX_free(ctx);
    fmt::print("load after: {}\n", bench::LoadAverage());
    return 0;
}
