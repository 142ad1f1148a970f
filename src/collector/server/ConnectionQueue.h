#pragma once
// The server's workers, with a bound on the connections that wait for one.
// Past the bound a connection is still taken, by a small refusal thread that
// only answers 503 (busy); past that thread's own backlog the accepting thread
// answers it itself, which stops new connections until it is done.
#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace glowshot::collector {

class ConnectionQueue : public httplib::TaskQueue {
public:
    ConnectionQueue(size_t workers, size_t maxWaiting, double readTimeoutSeconds);
    ~ConnectionQueue() override;

    void enqueue(std::function<void()> fn) override;
    // Serves every connection taken so far, then stops the threads.
    void shutdown() override;

    // On a server thread: true when this connection is to be answered 503.
    static bool Refusing();
    // On a server thread, once per request: the connection carried one.
    static void CountRequest();
    // For the busy line: workers serving and connections waiting.
    static void Load(size_t& serving, size_t& waiting);

private:
    void Work(bool refusals);
    void Run(std::function<void()>& fn, bool refusing);

    size_t workers_, maxWaiting_;
    double readTimeoutSeconds_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> waiting_, refusals_;
    size_t serving_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace glowshot::collector
