#pragma once
// Chooses the share of the display's pixels a frame is drawn at (0.5 to 1 on
// each side) from how the recent frames went: down a step when more than a
// few frames missed the display's frame, up a step when none did and the
// frames' own work left room, never more often than once a second, and back
// up to a scale that missed only after a longer wait (hysteresis). The
// browser's canvas uses it; fill is most of what a frame costs there.
#include <vector>

namespace engine {

class DrawScaleChooser {
public:
    static constexpr double kMinScale = 0.5;
    static constexpr double kStep = 0.125;           // five scales: 0.5, 0.625, 0.75, 0.875, 1
    static constexpr double kMinSecondsBetween = 1;  // seconds: the most one change a second
    static constexpr int kMinFrames = 30;            // frames seen at a scale before it is judged
    static constexpr double kMissedShare = 0.03;     // more frames than this late: down a step
    static constexpr double kRoomShare = 0.6;        // work p90 under this share of the frame: room to go up
    static constexpr double kRetrySeconds = 10;      // seconds before a scale that missed is tried again

    // One frame: the time since the previous frame began and the frame's own
    // work, in milliseconds, at a time in seconds. True when the scale changed.
    bool Frame(double intervalMs, double workMs, double nowSeconds);
    double scale() const { return scale_; }

private:
    double scale_ = 1;
    double changedAt_ = 0;  // seconds
    double periodMs_ = 1000.0 / 60;  // the display's frame, the shortest interval seen lately
    int frames_ = 0, missed_ = 0;
    std::vector<double> work_;
    double missedScale_ = 2;  // the lowest scale that missed lately (2: none)
    double missedAt_ = 0;
};

}  // namespace engine
