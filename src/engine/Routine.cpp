/*
 * Drives coroutines through the frame. Start takes the handle over from a Routine and runs it to
 * its first wait; the wait types call Park, which records the wait in the promise, and Resume
 * later asks Ready and runs those that are due. From Start on, the runner owns the coroutine frame
 * and destroys it when it ends, is stopped or its owner is gone.
 */
#include "engine/Routine.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "engine/Component.h"
#include "engine/Debug.h"
#include "engine/Time.h"

namespace engine {

namespace {
// Lets a clock that is a rounding error short of resumeAt count as having reached it.
constexpr double kTimeEpsilon = 1e-9;
}

// Logging without rethrowing lets the coroutine go on to its final suspend, where Run finds it
// done and destroys it.
void Routine::promise_type::unhandled_exception() {
    try {
        std::rethrow_exception(std::current_exception());
    } catch (const std::exception& e) {
        Debug::LogError(std::string("routine ended by an exception: ") + e.what());
    } catch (...) {
        Debug::LogError("routine ended by an unknown exception");
    }
}

void Routine::promise_type::Park(Wait kind, double seconds) {
    wait = (kind == Wait::Seconds && seconds <= 0) ? Wait::Frame : kind;
    resumeAt = Time::timePrecise() + seconds;
    yieldFrame = Time::frameCount();
    yieldedAtEndOfFrame = RoutineRunner::InEndOfFrame();
}

Routine& Routine::operator=(Routine&& other) noexcept {
    if (this != &other) {
        if (handle_) handle_.destroy();
        handle_ = std::exchange(other.handle_, {});
    }
    return *this;
}

Routine::~Routine() {
    if (handle_) handle_.destroy();
}

RoutineRunner::~RoutineRunner() { Clear(); }

void RoutineRunner::Start(Component& owner, Routine routine) {
    Routine::Handle h = routine.Release();
    if (!h) return;
    auto entry = std::make_unique<Entry>(Entry{&owner, owner.LifeToken(), h});
    // The entry lives on the heap, so this reference stays valid when the routine's first step
    // starts others and entries_ grows.
    Entry& ref = *entry;
    entries_.push_back(std::move(entry));
    Run(ref);  // the first step runs at once
}

void RoutineRunner::Run(Entry& entry) {
    entry.running = true;
    // Ready never resumes a None wait, so a coroutine suspended by anything that does not call
    // Park stays put.
    entry.handle.promise().wait = Routine::Wait::None;
    entry.handle.resume();
    entry.running = false;
    if (entry.cancelled || entry.handle.done()) {
        entry.handle.destroy();
        entry.handle = {};
    }
}

// Erases nothing from entries_: Resume may be walking it by index, so emptied entries wait for
// Compact.
void RoutineRunner::StopAll(const Component& owner) {
    for (auto& entry : entries_) {
        if (entry->owner != &owner || !entry->handle) continue;
        entry->cancelled = true;
        // A routine that stops its own owner is destroyed once it suspends.
        if (!entry->running) {
            entry->handle.destroy();
            entry->handle = {};
        }
    }
}

bool RoutineRunner::Ready(const Routine::promise_type& p, bool endOfFrame) const {
    const int64_t frame = Time::frameCount();
    switch (p.wait) {
        case Routine::Wait::None: return false;
        case Routine::Wait::Frame: return !endOfFrame && frame > p.yieldFrame;
        case Routine::Wait::Seconds:
            return !endOfFrame && frame > p.yieldFrame &&
                   Time::timePrecise() + kTimeEpsilon >= p.resumeAt;
        case Routine::Wait::EndOfFrame:
            // Parked during frame 7's normal phase, a routine resumes at the end of frame 7;
            // parked at that end, it resumes at the end of frame 8.
            return endOfFrame && (frame > p.yieldFrame || !p.yieldedAtEndOfFrame);
    }
    return false;
}

void RoutineRunner::Resume(bool endOfFrame) {
    inEndOfFrame_ = endOfFrame;
    // Routines started during this pass lie past count; they have already run their first step.
    const size_t count = entries_.size();
    for (size_t i = 0; i < count; ++i) {
        Entry& entry = *entries_[i];
        if (!entry.handle || entry.running) continue;
        if (entry.ownerLife.expired()) {
            entry.handle.destroy();
            entry.handle = {};
            continue;
        }
        if (Ready(entry.handle.promise(), endOfFrame)) Run(entry);
    }
    inEndOfFrame_ = false;
    Compact();
}

void RoutineRunner::Compact() {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [](const auto& e) { return !e->handle && !e->running; }),
                   entries_.end());
}

// A routine whose owner has died can still be counted until the next Resume destroys it.
int RoutineRunner::CountFor(const Component& owner) const {
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [&](const auto& e) {
        return e->owner == &owner && e->handle && !e->cancelled;
    }));
}

int RoutineRunner::Count() const {
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
                                          [](const auto& e) { return e->handle && !e->cancelled; }));
}

void RoutineRunner::Clear() {
    for (auto& entry : entries_) {
        if (entry->handle && !entry->running) entry->handle.destroy();
        entry->handle = {};
    }
    entries_.clear();
}

}  // namespace engine
