#pragma once
// The screen UI's images as ImGui draw-list shapes: rectangles, round-cornered
// rectangles, discs, rings and the named sprites, with their fills (a bar's
// horizontal fill, the continue ring's radial one) and a soft glow.
#include <imgui.h>

#include "engine/ui/ScreenFrame.h"

namespace engine::gl {

ImU32 ToImColor(Color c);

class ScreenShapes {
public:
    // cornerLimit: window pixels, the largest rounding of a round-cornered rectangle.
    ScreenShapes(ImDrawList& list, float cornerLimit) : list_(list), cornerLimit_(cornerLimit) {}

    void DrawImage(const ScreenItem& item);

private:
    void Shape(const std::string& sprite, ImVec2 min, ImVec2 max, ImU32 color, const ScreenItem& item);
    void Glow(const ScreenItem& item, ImVec2 min, ImVec2 max, Color color);
    void RadialDisc(ImVec2 centre, float radius, float fill, ImU32 color);
    void RadialRing(ImVec2 centre, float radius, float thickness, float fill, ImU32 color);
    void Speaker(ImVec2 min, ImVec2 max, ImU32 color, bool on);
    float Rounding(ImVec2 min, ImVec2 max) const;

    ImDrawList& list_;
    float cornerLimit_;
};

}  // namespace engine::gl
