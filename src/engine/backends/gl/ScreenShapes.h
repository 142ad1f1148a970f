#pragma once
// The screen UI's images as ImGui draw-list shapes: rectangles, round-cornered
// rectangles, discs, rings and the named sprites, with their fills (a bar's
// horizontal fill, the continue ring's radial one) and a soft glow.
#include <imgui.h>

#include <vector>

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
    // The shape's edge for its glow: a round-cornered rectangle, or an arc of a circle.
    void RoundedEdge(ImVec2 min, ImVec2 max, float rounding, float reach);
    void ArcEdge(ImVec2 centre, float radius, float from, float to, float reach);
    // Fills between the edge grown by inner and by outer pixels (inner may be negative).
    void Band(float inner, float outer, ImU32 color, bool closed);
    // Fills inside the edge (a convex one).
    void Inside(ImU32 color);
    void RadialDisc(ImVec2 centre, float radius, float fill, ImU32 color);
    void RadialRing(ImVec2 centre, float radius, float thickness, float fill, ImU32 color);
    void Speaker(ImVec2 min, ImVec2 max, ImU32 color, bool on);
    float Rounding(ImVec2 min, ImVec2 max) const;

    // A point of the edge and the way out of the shape there: the edge grown by
    // d pixels passes through at + out * d.
    struct EdgePoint {
        ImVec2 at, out;
    };

    ImDrawList& list_;
    float cornerLimit_;
    std::vector<EdgePoint> edge_;  // the glow's edge, rebuilt for each glowing item
};

}  // namespace engine::gl
