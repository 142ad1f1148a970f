#pragma once
// Draws a collected frame into the current OpenGL ES 3.0 (or WebGL 2) context:
// black bars around the canvas, the 3D view inside it, the screen UI over the
// whole drawable. A shade straight over the 3D view is folded into the
// view's drawing, and under a full-screen cover the view is only its colour
// (ScreenCover). Whichever platform made the context (an SDL window, a
// browser canvas) hands its drawable size; nothing here knows the platform.
#include <memory>
#include <string>

#include "engine/RenderFrame.h"
#include "engine/VideoBackend.h"

namespace engine::gl {

class GlSceneRenderer;
class ImGuiScreenDrawer;

class GlFrameRenderer {
public:
    GlFrameRenderer();
    ~GlFrameRenderer();
    GlFrameRenderer(const GlFrameRenderer&) = delete;
    GlFrameRenderer& operator=(const GlFrameRenderer&) = delete;

    // Needs a current context; false with the reason in error.
    // timeParts: wait for the GPU after each part, so their times are real (profiling).
    bool Init(bool timeParts, std::string& error);
    // width, height: the drawable's pixels.
    void Draw(const RenderFrame& frame, int width, int height);
    // Milliseconds the last Draw spent on the 3D view and on the screen UI.
    double sceneMs() const { return sceneMs_; }
    double uiMs() const { return uiMs_; }
    // What the last Draw left in the drawable, top row first.
    bool ReadPixels(int width, int height, Image& out) const;
    // "OpenGL ES 3.0 Mesa …" or "WebGL 2.0 (OpenGL ES 3.0 Chromium)".
    static std::string Version();

private:
    std::unique_ptr<GlSceneRenderer> scene_;
    std::unique_ptr<ImGuiScreenDrawer> screen_;
    bool timeParts_ = false;
    double sceneMs_ = 0, uiMs_ = 0;
};

}  // namespace engine::gl
