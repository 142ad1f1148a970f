#pragma once
// Draws the 3D part of a frame with OpenGL ES 3.0: generated low-poly meshes,
// one cheap shader per material kind, additive glows, particles and trails.
#include <memory>
#include <string>

#include "engine/RenderFrame.h"

namespace engine::gl {

class GlSceneRenderer {
public:
    GlSceneRenderer();
    ~GlSceneRenderer();
    // Needs a current GL context; false with the reason in error.
    bool Init(std::string& error);
    // Draws into the frame's viewport (already set by the caller), under veil:
    // a colour that lies over the whole view (alpha 0: none).
    void Draw(const RenderFrame& frame, const Color& veil);

private:
    void WarmUp();

    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace engine::gl
