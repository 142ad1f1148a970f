#pragma once
// The desktop window: SDL2 for the window and input, OpenGL ES 3.0 for the 3D
// view, Dear ImGui for the screen UI and the GUI panels. Only this target sees
// their headers; the rest of the program knows the VideoBackend seam.
#include <memory>
#include <string>

#include "engine/backends/VideoBackend.h"

namespace engine::sdl_gl {

// A window where there is a display; null with the one-line reason otherwise:
// no DISPLAY or WAYLAND_DISPLAY, SDL offering only its off-screen driver, or
// no OpenGL ES 3.0 context. SDL_VIDEODRIVER=offscreen set on purpose counts as
// a display (screenshots in CI).
std::unique_ptr<VideoBackend> OpenWindow(const WindowOptions& options, std::string& whyNot);

// Writes an image as a PNG; false with the reason in error.
bool SavePng(const Image& image, const std::string& path, std::string& error);

}  // namespace engine::sdl_gl
