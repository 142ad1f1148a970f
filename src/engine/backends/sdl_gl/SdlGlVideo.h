#pragma once
// The desktop window: SDL2 for the window and input, OpenGL ES 3.0 for the 3D
// view, Dear ImGui for the screen UI and the GUI panels. Only this target sees
// their headers; the rest of the program knows the VideoBackend seam.
#include <memory>
#include <string>

#include "engine/backends/VideoBackend.h"

namespace engine::sdl_gl {

// Why no real display can be used ("" when one can): no DISPLAY or
// WAYLAND_DISPLAY, or SDL offers only its off-screen driver. Setting
// SDL_VIDEODRIVER=offscreen on purpose counts as a display (screenshots in CI).
std::string NoDisplayReason();

std::unique_ptr<VideoBackend> CreateVideo();

// Writes an image as a PNG; false with the reason in error.
bool SavePng(const Image& image, const std::string& path, std::string& error);

}  // namespace engine::sdl_gl
