/*
 * Tells whether the machine has a network from the kernel's IPv4 routing table: one route that is
 * up, on a running interface other than loopback, is enough. No packet is sent, so the answer
 * speaks for the link and not for a distant host. A set overrideState replaces the system's
 * answer.
 */
#include "platform/Reachability.h"

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace glowshot::platform {

Reachability::State Reachability::Current() { return overrideState ? *overrideState : FromSystem(); }

Reachability::State Reachability::FromSystem() {
    // /proc/net/route: one line per route, "Iface Destination Gateway Flags ...".
    std::ifstream routes("/proc/net/route");
    std::string line;
    std::getline(routes, line);  // header
    // Only a handle for the ioctl below; without it no route can qualify and the result is
    // NotReachable.
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    bool reachable = false;
    while (!reachable && std::getline(routes, line)) {
        std::istringstream fields(line);
        std::string iface;
        unsigned long destination = 0, gateway = 0, flags = 0;
        if (!(fields >> iface >> std::hex >> destination >> gateway >> flags)) continue;
        if (iface == "lo" || !(flags & 0x1)) continue;  // RTF_UP
        // Zero-filled, so the name stays terminated after a copy of at most IFNAMSIZ - 1
        // characters.
        ifreq request{};
        std::strncpy(request.ifr_name, iface.c_str(), IFNAMSIZ - 1);
        if (probe >= 0 && ::ioctl(probe, SIOCGIFFLAGS, &request) == 0) {
            reachable = (request.ifr_flags & IFF_UP) && (request.ifr_flags & IFF_RUNNING) && !(request.ifr_flags & IFF_LOOPBACK);
        }
    }
    if (probe >= 0) ::close(probe);
    return reachable ? State::ViaLocalAreaNetwork : State::NotReachable;
}

}  // namespace glowshot::platform
