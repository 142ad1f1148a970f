/*
 * Puts nothing on the screen: Draw ignores its frame, and Init makes an empty State and returns
 * true.
 */
#include "engine/backends/sdl_gl/ImGuiScreenDrawer.h"

namespace engine::sdl_gl {

struct ImGuiScreenDrawer::State {};

ImGuiScreenDrawer::ImGuiScreenDrawer() = default;
ImGuiScreenDrawer::~ImGuiScreenDrawer() = default;

bool ImGuiScreenDrawer::Init(std::string&) {
    state_ = std::make_unique<State>();
    return true;
}

void ImGuiScreenDrawer::Draw(const RenderFrame&) {}

}  // namespace engine::sdl_gl
