/*
 * Fits the canvas into the window and converts between canvas units and window pixels; the
 * conversions read the viewport that SetSize stored last.
 */
#include "engine/Screen.h"

#include <algorithm>

namespace engine {

void Screen::SetSize(int width, int height, float pixelsPerDp) {
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
    pixelsPerDp_ = pixelsPerDp > 0 ? pixelsPerDp : 1;
    const float w = static_cast<float>(width_), h = static_cast<float>(height_);
    // The smaller ratio lets both sides fit: a 1920 × 1080 window gives 0.5625, so a viewport of
    // 607.5 × 1080 starting at x 656.25.
    const float scale = std::min(w / kCanvasWidth, h / kCanvasHeight);
    const float vw = kCanvasWidth * scale, vh = kCanvasHeight * scale;
    viewport_ = Rect{(w - vw) / 2, (h - vh) / 2, vw, vh};
}

Vector3 Screen::CanvasToScreen(Vector3 p) {
    const float s = canvasScale();
    return Vector3(viewport_.x + p.x * s, viewport_.y + p.y * s, p.z);
}

Vector3 Screen::ScreenToCanvas(Vector3 p) {
    const float s = canvasScale();
    return Vector3((p.x - viewport_.x) / s, (p.y - viewport_.y) / s, p.z);
}

Rect Screen::CanvasToScreen(const Rect& r) {
    const Vector3 topLeft = CanvasToScreen(Vector3(r.x, r.y, 0));
    const float s = canvasScale();
    return Rect{topLeft.x, topLeft.y, r.width * s, r.height * s};
}

}  // namespace engine
