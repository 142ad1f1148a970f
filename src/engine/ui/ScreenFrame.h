#pragma once
// The screen part of a drawn frame: the UI canvases' images and texts, in draw
// order, already placed in window pixels, and the immediate-mode GUI items.
#include <string>
#include <vector>

#include "engine/Gui.h"
#include "engine/Math.h"
#include "engine/ui/UI.h"

namespace engine {

struct ScreenItem {
    enum class Kind { Image, Text } kind = Kind::Image;
    Rect rect;  // window pixels, top-left origin
    Color color = Colors::white;  // with the groups' opacity multiplied in
    float glow = 0;               // 0 to 1: a soft halo in the item's colour
    // Images
    FillMethod fillMethod = FillMethod::None;
    float fillAmount = 1;  // 0 to 1
    std::string sprite;    // a named shape (UIImage), empty for a plain rectangle
    // Texts
    std::string text;
    float fontSize = 0;  // window pixels: the height of a line
    TextAlignment alignment = TextAlignment::Center;
    // What it belongs to
    std::string object;   // the scene object's name
    bool button = false;  // the object is a clickable button
    bool pressed = false; // the pointer holds that button down
};

struct ScreenFrame {
    std::vector<ScreenItem> items;
    // Glowing texts of the UI switched off, as they would be drawn if it were
    // switched on now: a drawer may get them ready before they first show.
    static constexpr size_t kMostWaiting = 32;  // the first in draw order
    std::vector<ScreenItem> waiting;
    std::vector<GUI::Item> gui;  // the last GUI pass, window pixels
};

}  // namespace engine
