#pragma once
// Timed routines as C++20 coroutines. A routine is started on a component,
// runs its first step at once and resumes after each awaited wait. It ends
// with its component's object (deactivated or destroyed); RAII cleans up.
#include <cstdint>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "engine/Coroutine.h"

namespace engine {

class Component;

class Routine {
public:
    enum class Wait { None, Frame, Seconds, EndOfFrame };

    struct promise_type {
        Wait wait = Wait::None;
        double resumeAt = 0;
        int64_t yieldFrame = 0;
        bool yieldedAtEndOfFrame = false;

        Routine get_return_object() {
            return Routine(coro::coroutine_handle<promise_type>::from_promise(*this));
        }
        coro::suspend_always initial_suspend() noexcept { return {}; }
        coro::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
        void Park(Wait kind, double seconds);
    };
    using Handle = coro::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept;
    ~Routine();

    Handle Release() { return std::exchange(handle_, {}); }

private:
    Handle handle_;
};

// Resumes in the first frame whose game time reaches now + seconds; 0 means next frame.
struct WaitForSeconds {
    double seconds;
    explicit WaitForSeconds(double s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const { h.promise().Park(Routine::Wait::Seconds, seconds); }
    void await_resume() const noexcept {}
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const { h.promise().Park(Routine::Wait::Frame, 0); }
    void await_resume() const noexcept {}
};

// Resumes after rendering of this frame (of the next one when already there).
struct WaitForEndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const { h.promise().Park(Routine::Wait::EndOfFrame, 0); }
    void await_resume() const noexcept {}
};

class RoutineRunner {
public:
    RoutineRunner() = default;
    ~RoutineRunner();
    RoutineRunner(const RoutineRunner&) = delete;
    RoutineRunner& operator=(const RoutineRunner&) = delete;

    void Start(Component& owner, Routine routine);
    void StopAll(const Component& owner);
    // Resumes the routines whose wait is over: the frame phase or the end-of-frame phase.
    void Resume(bool endOfFrame);
    int CountFor(const Component& owner) const;
    int Count() const;
    void Clear();

    static bool InEndOfFrame() { return inEndOfFrame_; }

private:
    struct Entry {
        const Component* owner;
        std::weak_ptr<char> ownerLife;
        Routine::Handle handle;
        bool cancelled = false;
        bool running = false;
    };

    void Run(Entry& entry);
    bool Ready(const Routine::promise_type& p, bool endOfFrame) const;
    void Compact();

    std::vector<std::unique_ptr<Entry>> entries_;
    static inline bool inEndOfFrame_ = false;
};

}  // namespace engine
