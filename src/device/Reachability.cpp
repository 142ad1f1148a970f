/*
 * Answers whether the machine is online by walking the kernel's IPv4 route table until one route's
 * interface proves to be up, running and not loopback. A fixed override, when set, bypasses the
 * system entirely.
 */
#include "device/Reachability.h"

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdio>
#include <cstring>

namespace glowshot::device {

Reachability::State Reachability::Current() { return overrideState ? *overrideState : FromSystem(); }

Reachability::State Reachability::FromSystem() {
    // /proc/net/route, one route a line: "Iface Destination Gateway Flags ...". Read into a
    // fixed buffer and parsed in place: the check runs every second and allocates nothing.
    char buf[8192];
    const int fd = ::open("/proc/net/route", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return State::NotReachable;
    // One byte is held back for the terminator that the string functions below rely on.
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) return State::NotReachable;
    buf[n] = '\0';
    // Only a handle for the interface query; nothing is sent through it.
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    bool reachable = false;
    char* line = std::strchr(buf, '\n');  // past the header
    // Steps from the newline to the next line's first character; the terminator after the last
    // newline ends the loop.
    while (!reachable && line && *++line) {
        char iface[IFNAMSIZ] = {};
        unsigned long destination = 0, gateway = 0, flags = 0;
        if (std::sscanf(line, "%15s %lx %lx %lx", iface, &destination, &gateway, &flags) == 4 &&
            std::strcmp(iface, "lo") != 0 && (flags & 0x1)) {  // RTF_UP
            ifreq request{};
            // The scan stores at most 15 characters, so the copied 16-byte name stays terminated.
            std::memcpy(request.ifr_name, iface, sizeof iface);
            if (probe >= 0 && ::ioctl(probe, SIOCGIFFLAGS, &request) == 0) {
                reachable = (request.ifr_flags & IFF_UP) && (request.ifr_flags & IFF_RUNNING) &&
                            !(request.ifr_flags & IFF_LOOPBACK);
            }
        }
        line = std::strchr(line, '\n');
    }
    if (probe >= 0) ::close(probe);
    return reachable ? State::ViaLocalAreaNetwork : State::NotReachable;
}

}  // namespace glowshot::device
