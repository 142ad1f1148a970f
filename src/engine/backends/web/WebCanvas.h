#pragma once
// The browser as the game's window: the page's canvas with a WebGL 2
// context (drawn by the shared GL renderer), kept portrait and letterboxed in
// the page at the device's pixel ratio; the first finger or the left mouse
// button as the one finger; Escape and the browser's back gesture as the back
// button; the page hidden and shown as focus lost and regained; the page going
// away as the window closed. Only this target sees Emscripten's headers.
#include <memory>
#include <string>

#include "engine/VideoBackend.h"

namespace engine::web {

// The canvas "#canvas" ready to draw; null with the one-line reason when the
// browser gives no WebGL 2 context.
std::unique_ptr<VideoBackend> OpenCanvas(const WindowOptions& options, std::string& whyNot);

}  // namespace engine::web
