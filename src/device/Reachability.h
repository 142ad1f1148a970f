#pragma once
// Whether the device has a network that can reach the internet: on Linux, a
// non-loopback interface that is up and has a route. Tests override it.
#include <optional>

namespace glowshot::device {

class Reachability {
public:
    enum class State { NotReachable, ViaCarrierDataNetwork, ViaLocalAreaNetwork };

    static State Current();
    // A fixed answer for tests; nullopt asks the system again.
    static inline std::optional<State> overrideState;

private:
    static State FromSystem();
};

}  // namespace glowshot::device
