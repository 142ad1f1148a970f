// glowshot-collector: the studio's receiving end of the analytics wire and
// its dashboard. SIGTERM (or Ctrl-C) stops it once the requests in flight
// are answered.
#include <malloc.h>
#include <pthread.h>
#include <signal.h>

#include <fmt/format.h>

#include <thread>

#include "collector/server/CollectorLog.h"
#include "collector/server/CollectorOptions.h"
#include "collector/server/CollectorServer.h"

using namespace glowshot::collector;

int main(int argc, char** argv) {
    // Request bodies run to megabytes and live for one request: such blocks come from the kernel
    // and go back to it when freed, instead of staying in the heap after a burst (a fixed
    // threshold also stops glibc raising it after each free).
    mallopt(M_MMAP_THRESHOLD, 256 << 10);
    CollectorOptions options;
    if (int status = 0; !options.Parse(argc, argv, status)) return status;

    std::string error;
    bool damaged = false;
    std::unique_ptr<RecordStore> store = OpenStore(options.store, error, &damaged);
    if (!store) {
        CollectorLog::Line("cannot open the store: " + error);
        return damaged ? CollectorOptions::kBadInput : 1;
    }

    // Signals go to one thread that waits for them; every other thread starts with them blocked.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGUSR1);  // from main itself: the service is done
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    CollectorServer server(options.server, *store, std::move(options.balance));
    if (!server.Bind(error)) {
        CollectorLog::Line(error);
        return 1;
    }
    std::thread waiter([&] {
        int signal = 0;
        sigwait(&signals, &signal);
        if (signal != SIGUSR1) {
            CollectorLog::Line(fmt::format("{}: answering the requests in flight, then stopping",
                                           signal == SIGTERM ? "SIGTERM" : "SIGINT"));
        }
        server.Stop();
    });
    const char* scheme = options.server.plainHttp ? "http" : "https";
    CollectorLog::Line(fmt::format("listening on {}://{}:{} (POST /eventv5), store {}; the dashboard: {}://localhost:{}/",
                                   scheme, options.server.listen, server.port(), store->Describe(), scheme,
                                   server.port()));
    server.Serve();
    pthread_kill(waiter.native_handle(), SIGUSR1);
    waiter.join();
    CollectorLog::Line("stopped");
    return 0;
}
