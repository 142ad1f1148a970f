/*
 * Runs a small TLS server on loopback for tests. The constructor binds a port and starts an
 * acceptor thread, which gives each accepted socket a thread of its own running Serve; the
 * behaviour picked at construction holds for every connection. The loops watch the shared flag
 * stopping_, which the destructor raises before it joins the threads. The counters are atomic, so
 * a test can read them while connections are still being served.
 */
#pragma once
// A collector that misbehaves below HTTP, where cpp-httplib cannot: it takes
// the TLS handshake and then stays silent, or reads the whole request and
// resets the connection, or sends half an answer and closes, or stops
// reading after the handshake (a body larger than the sockets hold stalls).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class RawTlsCollector {
public:
    enum class Behaviour { SilentAfterHandshake, ResetAfterBody, HalfAnswer, StopsReading };

    RawTlsCollector(Behaviour behaviour, const std::string& cert, const std::string& key) : behaviour_(behaviour) {
        context_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_file(context_, cert.c_str(), SSL_FILETYPE_PEM);
        SSL_CTX_use_PrivateKey_file(context_, key.c_str(), SSL_FILETYPE_PEM);
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 8);
        // The port was left 0, so bind let the kernel pick a free one; it is read back here for
        // url().
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Started last, since Accept and Serve use the listener and the context without a lock.
        acceptor_ = std::thread([this] { Accept(); });
    }
    // The acceptor is joined before the connections, so the vector can no longer grow while it is
    // walked; the context goes last because Serve makes its SSL objects from it.
    ~RawTlsCollector() {
        stopping_ = true;
        acceptor_.join();
        for (std::thread& t : connections_) t.join();
        ::close(listener_);
        SSL_CTX_free(context_);
    }

    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_); }
    int requests() const { return requests_; }  // whole requests read
    int maxInFlight() const { return maxInFlight_; }

private:
    bool Readable(int fd) {
        pollfd p{fd, POLLIN, 0};
        // False after 20 ms without input, which lets the callers look at stopping_ again. A
        // hang-up also counts as readable, so the read that follows reports the end.
        return ::poll(&p, 1, 20) > 0;
    }
    void Accept() {
        while (!stopping_) {
            if (!Readable(listener_)) continue;
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd >= 0) connections_.emplace_back([this, fd] { Serve(fd); });
        }
    }
    // Reads headers and a Content-Length body; false if the client went first.
    bool ReadRequest(SSL* ssl) {
        std::string in;
        char buffer[16384];
        size_t headersEnd = std::string::npos, wanted = 0;
        while (!stopping_) {
            // Bytes that OpenSSL has already decrypted no longer show on the socket, so polling
            // alone could wait for data that is already here.
            if (SSL_pending(ssl) == 0 && !Readable(SSL_get_fd(ssl))) continue;
            const int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n <= 0) return false;
            in.append(buffer, static_cast<size_t>(n));
            // The length is parsed once, when the blank line first appears. With headersEnd at 100
            // and a Content-Length of 50, the request is whole at 100 + 4 + 50 = 154 bytes.
            if (headersEnd == std::string::npos && (headersEnd = in.find("\r\n\r\n")) != std::string::npos) {
                const size_t at = in.find("Content-Length: ");
                wanted = at == std::string::npos ? 0 : std::stoul(in.substr(at + 16));
            }
            if (headersEnd != std::string::npos && in.size() >= headersEnd + 4 + wanted) return true;
        }
        return false;
    }
    void Serve(int fd) {
        SSL* ssl = SSL_new(context_);
        SSL_set_fd(ssl, fd);
        // Counted before the handshake, so a connection whose handshake fails is in the maximum
        // too.
        const int now = ++inFlight_;
        // Raises the maximum without a lock: a failed exchange reloads seen, and the loop ends
        // once another thread has stored a value of at least now.
        for (int seen = maxInFlight_; now > seen && !maxInFlight_.compare_exchange_weak(seen, now);) {}
        if (SSL_accept(ssl) == 1) {
            switch (behaviour_) {
                case Behaviour::SilentAfterHandshake: {
                    char buffer[16384];
                    while (!stopping_) {  // swallow whatever comes until the client gives up
                        if (!Readable(fd)) continue;
                        if (SSL_read(ssl, buffer, sizeof buffer) <= 0) break;
                    }
                    break;
                }
                case Behaviour::ResetAfterBody:
                    if (ReadRequest(ssl)) {
                        ++requests_;
                        const linger reset{1, 0};  // close with RST, no TLS goodbye
                        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                    }
                    break;
                case Behaviour::StopsReading:
                    while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    break;
                case Behaviour::HalfAnswer:
                    if (ReadRequest(ssl)) {
                        ++requests_;
                        // Promises 100 bytes of body and sends 11. SSL_shutdown then ends the TLS
                        // stream properly, so the shortfall shows only against Content-Length.
                        const std::string half = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhalf of the";
                        SSL_write(ssl, half.data(), static_cast<int>(half.size()));
                        SSL_shutdown(ssl);
                    }
                    break;
            }
        }
        --inFlight_;
        SSL_free(ssl);
        ::close(fd);
    }

    Behaviour behaviour_;
    SSL_CTX* context_ = nullptr;
    int listener_ = -1, port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> requests_{0}, inFlight_{0}, maxInFlight_{0};
    std::thread acceptor_;
    std::vector<std::thread> connections_;  // only the acceptor adds, only the destructor joins
};

}  // namespace testing_support
