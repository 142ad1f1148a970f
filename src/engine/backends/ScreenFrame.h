#pragma once
// The screen part of a drawn frame: the UI canvas's images and texts, in draw
// order, already placed in window pixels, and the immediate-mode GUI items.
#include <string>
#include <vector>

#include "engine/Gui.h"
#include "engine/Math.h"

namespace engine {

struct ScreenItem {
    enum class Kind { Image, Text } kind = Kind::Image;
    Rect rect;  // window pixels, top-left origin
    Color color = Colors::white;
    float fillAmount = 1;  // images: 0 to 1
    std::string sprite;    // images: a named sprite, empty for a plain rectangle
    std::string text;      // texts
    float fontSize = 0;    // texts: window pixels
};

struct ScreenFrame {
    std::vector<ScreenItem> items;
    std::vector<GUI::Item> gui;  // the last GUI pass, window pixels
};

}  // namespace engine
