#pragma once
// Draws the screen part of a frame with Dear ImGui over the 3D view: the UI
// canvas's images and texts in DejaVu, and the immediate-mode GUI panels.
// ImGui is only a drawing library here: clicks are the engine's own.
#include <cstddef>
#include <memory>
#include <string>

#include "engine/RenderFrame.h"

namespace engine::gl {

class ImGuiScreenDrawer {
public:
    ImGuiScreenDrawer();
    ~ImGuiScreenDrawer();
    // Needs a current GL context; false with the reason in error.
    bool Init(std::string& error);
    // The frame's screen items from firstItem on, and its GUI.
    void Draw(const RenderFrame& frame, size_t firstItem);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace engine::gl
