#pragma once
// What the collector's tests share: a certificate for 127.0.0.1 made for the
// run, a collector served in this process on a free port (SQLite in a fresh
// folder unless a store is given), an HTTPS client that trusts it, form
// bodies as the package builds them, raw TLS and TCP clients that write
// exactly the bytes a test gives, and child processes.
#include <gtest/gtest.h>
#include <httplib.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "analytics/FormEncoder.h"
#include "collector/server/CollectorServer.h"
#include "collector/store/SqliteStore.h"
#include "ChildProcess.h"
#include "WireBytes.h"
#include "support/LocalCertificate.h"
#include "support/TempDir.h"

namespace collector_testing {

using namespace glowshot::collector;

// A collector killed mid-answer must fail the client's request, not end the test: TLS writes raise SIGPIPE.
inline const bool kPeersMayVanish = (signal(SIGPIPE, SIG_IGN), true);

// A self-signed certificate for another host (an IP address) and 127.0.0.1, made as the local one is.
inline std::pair<std::string, std::string> MakeCertificateFor(const std::string& host, const std::string& folder) {
    const std::string cert = folder + "/" + host + "-cert.pem", key = folder + "/" + host + "-key.pem";
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + key + " -out " + cert +
                                " -days 2 -subj /CN=" + host + " -addext subjectAltName=IP:" + host + ",IP:127.0.0.1 >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) std::abort();
    return {cert, key};
}

inline std::string CertFile() { return testing_support::LocalCertificate::CertFile(); }
inline std::string KeyFile() { return testing_support::LocalCertificate::KeyFile(); }

// "[r1,r2,…]" as the package's form body.
inline std::string FormBody(const std::vector<std::string>& records) {
    std::string batch = "[";
    for (size_t i = 0; i < records.size(); ++i) batch += (i ? "," : "") + records[i];
    return Zentrofa::Analytics::FormEncoder::Body(batch + "]");
}

// A record as the package writes one (members in its order, compact).
inline std::string MakeRecord(const std::string& type, int64_t time, const std::string& sid, const std::string& extra = {},
                              const std::string& udid = "u1", const std::string& app = "com.test.app") {
    return "{\"type\":\"" + type + "\",\"time\":" + std::to_string(time) + ",\"sid\":\"" + sid + "\",\"app_id\":\"" + app +
           "\",\"version\":\"1.0.0\",\"os\":\"android\",\"os_version\":30,\"udid\":\"" + udid + "\"" +
           (extra.empty() ? "" : "," + extra) + "}";
}

// The store at `url` with the other settings' defaults; null (and the test failed) when it cannot open.
inline std::unique_ptr<RecordStore> OpenStoreAt(const std::string& url) {
    StoreSettings settings;
    settings.url = url;
    std::string error;
    auto store = OpenStore(settings, error);
    EXPECT_TRUE(store) << error;
    return store;
}

// An answer's status, -1 for none.
inline int StatusOf(const httplib::Result& r) { return r ? r->status : -1; }

inline std::unique_ptr<httplib::Client> ClientFor(const std::string& url, const std::string& caFile = CertFile()) {
    auto client = std::make_unique<httplib::Client>(url);
    client->enable_server_certificate_verification(true);
    client->set_ca_cert_path(caFile.c_str());
    client->set_connection_timeout(5);
    client->set_read_timeout(30);
    return client;
}

// A collector served by this process, on 127.0.0.1 and a free port.
class InProcessCollector {
public:
    // On 127.0.0.1 unless `everyAddress`.
    explicit InProcessCollector(ServerOptions options = {}, RecordStore* store = nullptr, bool everyAddress = false) {
        if (!store) {
            std::string error;
            own_ = SqliteStore::Open(folder_.File("records.sqlite"), error);
            if (!own_) throw std::runtime_error(error);
            store = own_.get();
        }
        store_ = store;
        options.listen = everyAddress ? "0.0.0.0" : "127.0.0.1";
        options.port = 0;
        if (!options.plainHttp && options.certFile.empty()) {
            options.certFile = CertFile();
            options.keyFile = KeyFile();
        }
        // The summary line only where a test asks for one.
        if (options.summarySeconds == ServerOptions{}.summarySeconds) options.summarySeconds = 0;
        plain_ = options.plainHttp;
        server_ = std::make_unique<CollectorServer>(options, *store, std::nullopt);
        std::string error;
        if (!server_->Bind(error)) throw std::runtime_error(error);
        thread_ = std::thread([this] { server_->Serve(); });
    }
    ~InProcessCollector() { Stop(); }
    void Stop() {
        if (!server_) return;
        server_->Stop();
        thread_.join();
        server_.reset();
    }

    std::string url() const { return (plain_ ? "http://127.0.0.1:" : "https://127.0.0.1:") + std::to_string(port()); }
    int port() const { return server_->port(); }
    std::unique_ptr<httplib::Client> Client() const { return ClientFor(url()); }
    // The answer's status (-1: no answer) and body.
    std::pair<int, std::string> Post(const std::string& body,
                                     const std::string& type = "application/x-www-form-urlencoded") const {
        auto result = Client()->Post("/eventv5", body, type);
        return result ? std::pair{result->status, result->body} : std::pair{-1, std::string()};
    }
    RecordStore& store() { return *store_; }
    int64_t Stored() { return Total(store_->Counts({})); }
    static int64_t Total(const TypeCounts& counts) {
        int64_t n = 0;
        for (const auto& [type, count] : counts) n += count;
        return n;
    }
    const testing_support::TempDir& folder() const { return folder_; }

private:
    testing_support::TempDir folder_;
    std::unique_ptr<RecordStore> own_;
    RecordStore* store_ = nullptr;
    std::unique_ptr<CollectorServer> server_;
    std::thread thread_;
    bool plain_ = false;
};

// A TLS client that writes exactly the bytes given, as slowly as the test likes.
class RawTlsClient {
public:
    explicit RawTlsClient(int port) {
        ctx_ = SSL_CTX_new(TLS_client_method());
        SSL_CTX_load_verify_locations(ctx_, CertFile().c_str(), nullptr);
        SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
        ssl_ = SSL_new(ctx_);
        SSL_set_fd(ssl_, fd_);
        SSL_set1_host(ssl_, "127.0.0.1");
        connected_ = SSL_connect(ssl_) == 1;
    }
    ~RawTlsClient() {
        if (ssl_) SSL_free(ssl_);
        if (fd_ >= 0) close(fd_);
        SSL_CTX_free(ctx_);
    }
    bool connected() const { return connected_; }
    bool Write(std::string_view bytes) {
        return connected_ && SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
    }
    // What comes until the server closes, or `seconds` pass.
    std::string Read(double seconds) {
        timeval tv{static_cast<time_t>(seconds), static_cast<suseconds_t>((seconds - static_cast<int>(seconds)) * 1e6)};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        std::string out;
        char buffer[4096];
        for (int n; connected_ && (n = SSL_read(ssl_, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
        return out;
    }

private:
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    int fd_ = -1;
    bool connected_ = false;
};

// A plain TCP client that writes exactly the bytes given, from a chosen loopback address.
class RawTcpClient {
public:
    explicit RawTcpClient(int port, const char* from = "127.0.0.1") : fd_(ConnectFrom(port, from)), connected_(fd_ >= 0) {}
    ~RawTcpClient() {
        if (fd_ >= 0) close(fd_);
    }
    RawTcpClient(const RawTcpClient&) = delete;
    RawTcpClient& operator=(const RawTcpClient&) = delete;
    bool connected() const { return connected_; }
    int fd() const { return fd_; }
    bool Write(std::string_view bytes) {
        return connected_ && send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // One whole answer (its head and Content-Length bytes), or what came before the server
    // closed or `seconds` passed between bytes.
    std::string ReadAnswer(double seconds) {
        timeval tv{static_cast<time_t>(seconds), static_cast<suseconds_t>((seconds - static_cast<int>(seconds)) * 1e6)};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        std::string out;
        char buffer[4096];
        for (ssize_t n; connected_ && (n = recv(fd_, buffer, sizeof buffer, 0)) > 0;) {
            out.append(buffer, static_cast<size_t>(n));
            const size_t end = out.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            const size_t length = out.find("Content-Length: ");
            const size_t body = length < end ? std::stoul(out.substr(length + 16)) : 0;
            if (out.size() >= end + 4 + body) break;
        }
        return out;
    }
    // What comes until the server closes (`closed` says so), or `seconds` pass.
    std::string Read(double seconds, bool* closed = nullptr) {
        timeval tv{static_cast<time_t>(seconds), static_cast<suseconds_t>((seconds - static_cast<int>(seconds)) * 1e6)};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        std::string out;
        char buffer[4096];
        ssize_t n = 0;
        while (connected_ && (n = recv(fd_, buffer, sizeof buffer, 0)) > 0) out.append(buffer, static_cast<size_t>(n));
        if (closed) *closed = n == 0 || (n < 0 && errno == ECONNRESET);
        return out;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

// The request line and headers of a form POST whose body is `length` bytes.
inline std::string PostHead(size_t length) {
    return "POST /eventv5 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
           "Content-Length: " + std::to_string(length) + "\r\n\r\n";
}


}  // namespace collector_testing
