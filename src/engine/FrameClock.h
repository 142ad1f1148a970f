#pragma once
// Where the host loop reads wall time and waits out a frame: the steady
// clock, or a test's own clock that moves only when told.
#include <chrono>

namespace engine {

class FrameClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~FrameClock() = default;
    virtual TimePoint Now() = 0;
    // Returns at `until`, as near to it as the clock can: the wall clock
    // sleeps to just before it and waits out the rest awake.
    virtual void SleepUntil(TimePoint until) = 0;
    // The steady clock and a real sleep.
    static FrameClock& Wall();
};

}  // namespace engine
