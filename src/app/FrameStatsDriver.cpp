/*
 * Writes a frame's CSV row when the next frame begins, because only then is its full length known.
 * BeforeStep joins the loop's last times with the screen name AfterDraw kept, so the final frame
 * of a run gets no row.
 */
#include "app/FrameStatsDriver.h"

#include <fmt/format.h>

#include "engine/Debug.h"
#include "presentation/ShownScreen.h"

namespace glowshot {

using Clock = std::chrono::steady_clock;

FrameStatsDriver::FrameStatsDriver(const std::string& path, Clock::time_point started)
    : file_(std::fopen(path.c_str(), "w")), started_(started) {
    if (!file_) {
        engine::Debug::LogError("--frame-stats: cannot write " + path);
        return;
    }
    std::fputs("frame,frame_ms,work_ms,step_ms,collect_ms,scene_ms,ui_ms,present_ms,screen\n", file_);
}

FrameStatsDriver::~FrameStatsDriver() {
    if (file_) std::fclose(file_);
}

// The previous frame is complete (presented) when the next one begins.
void FrameStatsDriver::BeforeStep(engine::HostLoop& loop) {
    const auto now = Clock::now();
    // The count is of frames begun, so 1 here means the first has just been presented. This is
    // logged even when the file could not be opened.
    if (frames_ == 1) {
        engine::Debug::Log(fmt::format("First frame presented {:.1f} ms after start",
                                       std::chrono::duration<double, std::milli>(now - started_).count()));
    }
    if (file_ && frames_ > 0) {
        const engine::FrameTimes& t = loop.lastTimes();
        fmt::print(file_, "{},{:.3f},{:.3f},{:.3f},{:.3f},{:.3f},{:.3f},{:.3f},{}\n", frames_,
                   std::chrono::duration<double, std::milli>(now - lastStart_).count(), t.work, t.step, t.collect, t.scene, t.ui,
                   t.present, screen_);
    }
    lastStart_ = now;
    ++frames_;
}

// Read after drawing, before the next step can change screens.
void FrameStatsDriver::AfterDraw(engine::HostLoop&) { screen_ = ShownScreen(); }

}  // namespace glowshot
