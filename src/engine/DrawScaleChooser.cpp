#include "engine/DrawScaleChooser.h"

#include <algorithm>
#include <cmath>

namespace engine {

bool DrawScaleChooser::Frame(double intervalMs, double workMs, double nowSeconds) {
    if (intervalMs > 0) {
        // The display's frame: the shortest interval lately, drifting up slowly so one short gap does not stick.
        periodMs_ = std::min(std::max(intervalMs, 4.0), periodMs_ * 1.001);
        ++frames_;
        if (intervalMs > 1.5 * periodMs_) ++missed_;
    }
    work_.push_back(workMs);
    if (frames_ < kMinFrames || nowSeconds - changedAt_ < kMinSecondsBetween) return false;
    const double missedShare = static_cast<double>(missed_) / frames_;
    std::nth_element(work_.begin(), work_.begin() + work_.size() * 9 / 10, work_.end());
    const double workP90 = work_[work_.size() * 9 / 10];
    double next = scale_;
    if (missedShare > kMissedShare) {
        next = std::max(kMinScale, scale_ - kStep);
        missedScale_ = scale_;
        missedAt_ = nowSeconds;
    } else if (missed_ == 0 && workP90 < kRoomShare * periodMs_ && scale_ < 1) {
        const double up = std::min(1.0, scale_ + kStep);
        if (up < missedScale_ || nowSeconds - missedAt_ >= kRetrySeconds) next = up;
    }
    // A new judgement from here on, at whatever scale.
    frames_ = missed_ = 0;
    work_.clear();
    if (next == scale_) return false;
    scale_ = next;
    changedAt_ = nowSeconds;
    if (missedScale_ <= scale_) missedScale_ = 2;  // retried: the old miss says nothing now
    return true;
}

}  // namespace engine
