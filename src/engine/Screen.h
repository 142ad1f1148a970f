#pragma once
// The window and the portrait canvas shown inside it. The screen UI is laid out
// on a 1080 × 1920 reference canvas; the canvas (and the 3D view with it) is
// scaled to the largest 9:16 area that fits the window, centred, so a wider
// window is letterboxed at the sides. Screen points are window pixels with the
// origin at the top-left corner, as a PNG of the window reads.
#include "engine/Math.h"

namespace engine {

class Screen {
public:
    static constexpr float kCanvasWidth = 1080;   // reference units: the phone portrait the UI was made for
    static constexpr float kCanvasHeight = 1920;
    static constexpr int kDefaultWidth = 540;     // pixels: half the reference, the desktop window's default
    static constexpr int kDefaultHeight = 960;

    static int width() { return width_; }
    static int height() { return height_; }
    // The canvas area in window pixels.
    static const Rect& viewport() { return viewport_; }
    // Window pixels per canvas unit.
    static float canvasScale() { return viewport_.width / kCanvasWidth; }
    // Window pixels per density-independent pixel (1 in a desktop window).
    static float pixelsPerDp() { return pixelsPerDp_; }
    // Canvas units a density-independent pixel covers: a phone SDK's view of
    // so many dp is that many times this on the canvas.
    static float canvasUnitsPerDp() { return pixelsPerDp_ / canvasScale(); }

    // Canvas units (top-left origin) to window pixels and back.
    static Vector3 CanvasToScreen(Vector3 canvasPoint);
    static Vector3 ScreenToCanvas(Vector3 screenPoint);
    static Rect CanvasToScreen(const Rect& canvasRect);

    // Called by the host loop when the window opens or changes size.
    static void SetSize(int width, int height, float pixelsPerDp = 1);
    static void Reset() { SetSize(kDefaultWidth, kDefaultHeight); }

private:
    static inline int width_ = kDefaultWidth;
    static inline int height_ = kDefaultHeight;
    static inline float pixelsPerDp_ = 1;
    static inline Rect viewport_{0, 0, static_cast<float>(kDefaultWidth), static_cast<float>(kDefaultHeight)};
};

}  // namespace engine
