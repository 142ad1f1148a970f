#include "engine/FramePacer.h"

#include <algorithm>
#include <array>
#include <thread>

#if defined(__linux__)
#include <sys/prctl.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "engine/Debug.h"

namespace engine {

namespace {

using Duration = FrameClock::TimePoint::duration;

Duration Seconds(double s) { return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(s)); }

// How late the thread's sleeps wake, lately: the sleep ends that much
// before the deadline and the rest is waited out awake. A woken thread on a
// busy machine runs late by a scheduler's turn; an idle one hardly at all,
// so the awake wait (the CPU it costs) follows what is measured.
class WakeLateness {
public:
    static constexpr double kLeastMs = 0.5, kMostMs = 4;  // the awake wait's bounds, milliseconds
    double marginMs() const { return marginMs_; }
    void Add(double lateMs) {
        samples_[next_++ % samples_.size()] = lateMs;
        if (next_ % 16 != 0) return;
        std::array<double, 64> sorted = samples_;
        const size_t n = std::min(next_, sorted.size());
        std::nth_element(sorted.begin(), sorted.begin() + n * 95 / 100, sorted.begin() + n);
        marginMs_ = std::clamp(sorted[n * 95 / 100] * 1.25 + 0.2, kLeastMs, kMostMs);
    }

private:
    std::array<double, 64> samples_{};
    size_t next_ = 0;
    double marginMs_ = 1.5;  // until measured
};

}  // namespace

FramePacer::FramePacer(FrameClock& clock, double periodSeconds) : clock_(clock), period_(Seconds(periodSeconds)) {}

bool FramePacer::DisplayWaits(FrameClock::TimePoint frameStart, bool claimed) {
    if (!claimed || displayDisproved_) {
        probing_ = false;
        return false;
    }
    if (probing_ && probe_.size() < kDisplayProbeFrames) {
        probe_.push_back(std::chrono::duration<double>(frameStart - lastStart_).count());
        if (probe_.size() == kDisplayProbeFrames) {
            std::nth_element(probe_.begin(), probe_.begin() + kDisplayProbeFrames / 2, probe_.end());
            const double median = probe_[kDisplayProbeFrames / 2];
            if (median < std::chrono::duration<double>(period_).count() / 4) {
                displayDisproved_ = true;
                Debug::Log("Window: the display does not wait for its swaps; frames are paced by the clock");
            }
        }
    }
    probing_ = true;
    lastStart_ = frameStart;
    return !displayDisproved_;
}

void FramePacer::EndFrame(FrameClock::TimePoint frameStart, bool displayWaits) {
    if (DisplayWaits(frameStart, displayWaits)) {
        gridStarted_ = false;  // the display's own grid; ours starts afresh if it is ever needed
        return;
    }
    if (!gridStarted_) {
        deadline_ = frameStart + period_;
        gridStarted_ = true;
    }
    const auto now = clock_.Now();
    if (now - deadline_ > period_) {
        deadline_ = now;  // too far behind to catch up: the grid starts again from here
    } else if (now < deadline_) {
        clock_.SleepUntil(deadline_);
    }
    // A frame that ended late (by less than a period) keeps the grid: the next one is shorter.
    deadline_ += period_;
}

void SleepPreciselyUntil(FrameClock::TimePoint until) {
#if defined(__linux__)
    // The kernel may wake a sleeper up to its timer slack late (50 us by default): as little as it allows.
    thread_local const bool slackLowered = prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
    (void)slackLowered;
#endif
    thread_local WakeLateness lateness;
    const auto awake = until - Seconds(lateness.marginMs() / 1000);
    if (std::chrono::steady_clock::now() < awake) {
        std::this_thread::sleep_until(awake);
        lateness.Add(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - awake).count());
    }
    while (std::chrono::steady_clock::now() < until) {
#if defined(__x86_64__) || defined(__i386__)
        _mm_pause();
#endif
    }
}

}  // namespace engine
