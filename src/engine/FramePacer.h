#pragma once
// Frames in real time where nothing outside paces them (no vsync, a headless
// loop that keeps to the clock): each frame ends on a fixed grid of
// deadlines, one period apart, so a late wake-up shortens the next frame
// instead of pushing every later one back. The grid starts again only when a
// frame is more than a period behind it. Where the display paces the swaps
// the pacer does not sleep as well, unless the display is seen not to wait
// (frames faster than a quarter of the period: a swap interval that was
// accepted and is not kept).
#include <vector>

#include "engine/FrameClock.h"

namespace engine {

class FramePacer {
public:
    FramePacer(FrameClock& clock, double periodSeconds);

    // After a frame was presented; frameStart is when it began. Waits until
    // the frame's deadline unless the display waited for it.
    void EndFrame(FrameClock::TimePoint frameStart, bool displayWaits);
    // The grid starts again at the next frame (after a pause: time away is no lateness).
    void Restart() { gridStarted_ = false; }

    // Whether a display that said it waits was found not to.
    bool displayDisproved() const { return displayDisproved_; }
    static constexpr int kDisplayProbeFrames = 30;  // frames watched before a display's waiting is believed

private:
    bool DisplayWaits(FrameClock::TimePoint frameStart, bool claimed);

    FrameClock& clock_;
    FrameClock::TimePoint::duration period_;
    FrameClock::TimePoint deadline_{};  // the next paced frame's end on the grid
    bool gridStarted_ = false;
    // The display's probe: intervals between frame starts while it claims to wait.
    std::vector<double> probe_;
    FrameClock::TimePoint lastStart_{};
    bool probing_ = false;
    bool displayDisproved_ = false;
};

// The wall clock's precise sleep: sleeps until a little before `until` (as
// much before as this thread's sleeps have lately woken late, 0.5 to 4 ms;
// its timer slack lowered once), then waits out the rest awake.
void SleepPreciselyUntil(FrameClock::TimePoint until);

}  // namespace engine
