/*
 * Polls reachability in an endless coroutine and calls the listeners only when the answer differs
 * from the last.
 */
#include "services/NetworkListener.h"

#include "device/Reachability.h"

namespace glowshot {

Routine NetworkListener::CheckContinuousConnection() {
    for (;;) {
        const bool reachable = device::Reachability::Current() != device::Reachability::State::NotReachable;
        // isConnected starts false, so a first check that finds the device online notifies.
        if (reachable != isConnected) {
            const auto listeners = OnConnectionStateChanged;  // a listener may unsubscribe
            for (const auto& listener : listeners) listener(reachable);
        }
        isConnected = reachable;
        co_await WaitForSeconds(checkInterval);
    }
}

}  // namespace glowshot
