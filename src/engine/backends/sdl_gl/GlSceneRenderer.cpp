/*
 * Clears the frame's colour buffer to the scene's background at full alpha, and the depth buffer
 * with it. Init makes an empty State and returns true.
 */
#include "engine/backends/sdl_gl/GlSceneRenderer.h"

#include <GLES3/gl3.h>

namespace engine::sdl_gl {

struct GlSceneRenderer::State {};

GlSceneRenderer::GlSceneRenderer() = default;
GlSceneRenderer::~GlSceneRenderer() = default;

bool GlSceneRenderer::Init(std::string&) {
    state_ = std::make_unique<State>();
    return true;
}

void GlSceneRenderer::Draw(const RenderFrame& frame) {
    const Color& bg = frame.scene.background;
    glClearColor(bg.r, bg.g, bg.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

}  // namespace engine::sdl_gl
