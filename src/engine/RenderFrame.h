#pragma once
// Everything one frame shows, collected after the frame's step.
#include "engine/render/SceneFrame.h"
#include "engine/ui/ScreenFrame.h"

namespace engine {

struct RenderFrame {
    int width = 0, height = 0;  // window pixels
    Rect viewport;              // the canvas area inside the window
    SceneFrame scene;
    ScreenFrame screen;
};

}  // namespace engine
