#include "engine/backends/gl/GlFrameRenderer.h"

#include <GLES3/gl3.h>

#include <chrono>
#include <cstdint>
#include <cstring>

#include "engine/backends/gl/GlSceneRenderer.h"
#include "engine/backends/gl/ImGuiScreenDrawer.h"
#include "engine/ui/ScreenCover.h"

namespace engine::gl {

namespace {

// Until the GPU has done everything asked of it: glFinish, and a pixel read
// back, since WebGL's finish does not wait.
void WaitForGpu() {
    glFinish();
    uint8_t pixel[4];
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
}

}  // namespace

GlFrameRenderer::GlFrameRenderer() = default;
GlFrameRenderer::~GlFrameRenderer() = default;

bool GlFrameRenderer::Init(bool timeParts, std::string& error) {
    timeParts_ = timeParts;
    scene_ = std::make_unique<GlSceneRenderer>();
    if (!scene_->Init(error)) return false;
    screen_ = std::make_unique<ImGuiScreenDrawer>();
    return screen_->Init(error);
}

void GlFrameRenderer::Draw(const RenderFrame& frame, int width, int height) {
    const Rect& v = frame.viewport;
    const int vx = static_cast<int>(v.x + 0.5f), vw = static_cast<int>(v.width + 0.5f);
    const int vh = static_cast<int>(v.height + 0.5f);
    const int vy = height - static_cast<int>(v.y + 0.5f) - vh;  // GL counts rows from the bottom
    // Bars outside the canvas stay black; the canvas is the game's whole view
    // and clears itself, so a canvas filling the window is cleared once.
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, width, height);
    if (vx > 0 || vy > 0 || vw < width || vh < height) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glViewport(vx, vy, vw, vh);
    glEnable(GL_SCISSOR_TEST);
    glScissor(vx, vy, vw, vh);
    const auto t0 = std::chrono::steady_clock::now();
    const ScreenCover cover = ScreenCover::Find(frame.screen, frame.viewport);
    if (cover.hidesView) {
        const Color& c = cover.viewColor;
        glClearColor(c.r, c.g, c.b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    } else {
        scene_->Draw(frame, cover.veil);
    }
    if (timeParts_) WaitForGpu();
    const auto t1 = std::chrono::steady_clock::now();
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, width, height);
    screen_->Draw(frame, cover.firstItem);
    if (timeParts_) WaitForGpu();
    const auto t2 = std::chrono::steady_clock::now();
    sceneMs_ = std::chrono::duration<double, std::milli>(t1 - t0).count();
    uiMs_ = std::chrono::duration<double, std::milli>(t2 - t1).count();
}

bool GlFrameRenderer::ReadPixels(int width, int height, Image& out) const {
    out.width = width;
    out.height = height;
    out.rgba.assign(static_cast<size_t>(width) * height * 4, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
    // GL's first row is the bottom one.
    const size_t stride = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> row(stride);
    for (int y = 0; y < height / 2; ++y) {
        uint8_t* a = out.rgba.data() + stride * y;
        uint8_t* b = out.rgba.data() + stride * (height - 1 - y);
        std::memcpy(row.data(), a, stride);
        std::memcpy(a, b, stride);
        std::memcpy(b, row.data(), stride);
    }
    return glGetError() == GL_NO_ERROR;
}

std::string GlFrameRenderer::Version() { return reinterpret_cast<const char*>(glGetString(GL_VERSION)); }

}  // namespace engine::gl
