#pragma once
// Bytes for the collector's wire tests and benchmarks: a TCP connection to it
// from a chosen loopback address (127.0.0.2 and on are this machine too, and
// count as other clients), and a body compressed as a client sends one.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace collector_testing {

// A connection from `from` to 127.0.0.1:port, -1 if none. With `timeoutSeconds`, sends,
// receives and the connect itself give up after that long.
inline int ConnectFrom(int port, const char* from, int timeoutSeconds = 0) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (timeoutSeconds > 0) {
        timeval tv{timeoutSeconds, 0};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    sockaddr_in source{};
    source.sin_family = AF_INET;
    inet_pton(AF_INET, from, &source.sin_addr);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// `text` compressed: gzip (16 + MAX_WBITS), zlib (MAX_WBITS) or raw deflate (-MAX_WBITS).
inline std::string Compressed(std::string_view text, int windowBits) {
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, text.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace collector_testing
