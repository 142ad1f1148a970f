#pragma once
// Takes screenshots at chosen game times: the window's pixels as a PNG, read
// back before the frame is presented, and beside it a JSON file of what should
// be visible — the lit lamps' screen positions and colours, and the rectangles
// of the visible texts, images and buttons — so a test can check the picture with
// tolerances.
#include <string>
#include <vector>

#include "engine/HostLoop.h"

namespace glowshot {

class ScreenshotDriver : public engine::FrameDriver {
public:
    struct Shot {
        double atSeconds;  // game time
        std::string path;  // .png; the JSON goes beside it with .json
    };

    explicit ScreenshotDriver(std::vector<Shot> shots) : shots_(std::move(shots)) {}

    void AfterDraw(engine::HostLoop& loop) override;
    bool done() const { return next_ >= shots_.size(); }
    // False once a shot could not be written (the line was logged).
    bool ok() const { return ok_; }

    // The JSON description of a drawn frame (public for tests).
    static std::string Describe(const engine::RenderFrame& frame, double gameTime);

private:
    std::vector<Shot> shots_;
    size_t next_ = 0;
    bool ok_ = true;
};

}  // namespace glowshot
