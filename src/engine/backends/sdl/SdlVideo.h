#pragma once
// The desktop window: SDL2 for the window, its OpenGL ES 3.0 context, input,
// focus and vsync; the frame itself is drawn by the shared GL renderer. Only
// this target sees SDL's headers; the rest of the program knows the
// VideoBackend seam.
#include <memory>
#include <string>

#include "engine/VideoBackend.h"

namespace engine::sdl {

// A window where there is a display; null with the one-line reason otherwise:
// no DISPLAY or WAYLAND_DISPLAY, SDL offering only its off-screen driver, or
// no OpenGL ES 3.0 context. SDL_VIDEODRIVER=offscreen set on purpose counts as
// a display (screenshots in CI).
std::unique_ptr<VideoBackend> OpenWindow(const WindowOptions& options, std::string& whyNot);

}  // namespace engine::sdl
