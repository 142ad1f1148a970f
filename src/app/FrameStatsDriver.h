#pragma once
// Writes where each frame's time went as CSV (one line a frame), for the
// window benchmark: frame start to frame start, the frame's own work (to
// presented, without the pacing wait), its parts (the game step, collecting,
// the 3D view, the UI, the swap), and which screen it showed.
#include <chrono>
#include <cstdio>
#include <string>

#include "engine/HostLoop.h"

namespace glowshot {

class FrameStatsDriver : public engine::FrameDriver {
public:
    // started: when the process began, for the time to the first frame.
    FrameStatsDriver(const std::string& path, std::chrono::steady_clock::time_point started);
    ~FrameStatsDriver() override;
    bool ok() const { return file_ != nullptr; }

    void BeforeStep(engine::HostLoop& loop) override;
    void AfterDraw(engine::HostLoop& loop) override;

private:
    std::FILE* file_ = nullptr;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point lastStart_;
    long long frames_ = 0;
    const char* screen_ = "none";  // what the last drawn frame showed
};

}  // namespace glowshot
