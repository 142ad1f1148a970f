#include "engine/backends/gl/ScreenShapes.h"

#include <algorithm>
#include <cmath>

namespace engine::gl {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTop = -kPi / 2;  // ImGui's angles turn clockwise on screen from +x
constexpr int kGlowSteps = 6;

ImVec2 Centre(ImVec2 min, ImVec2 max) { return ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2); }
ImVec2 At(ImVec2 min, ImVec2 max, float fx, float fy) {
    return ImVec2(min.x + (max.x - min.x) * fx, min.y + (max.y - min.y) * fy);
}

}  // namespace

ImU32 ToImColor(Color c) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f),
                                                 std::clamp(c.b, 0.0f, 1.0f), std::clamp(c.a, 0.0f, 1.0f)));
}

float ScreenShapes::Rounding(ImVec2 min, ImVec2 max) const {
    return std::min(std::min(max.x - min.x, max.y - min.y) / 2, cornerLimit_);
}

void ScreenShapes::DrawImage(const ScreenItem& item) {
    if (item.fillMethod != FillMethod::None && item.fillAmount <= 0) return;
    const ImVec2 min(item.rect.x, item.rect.y), max(item.rect.x + item.rect.width, item.rect.y + item.rect.height);
    Color color = item.color;
    if (item.pressed) color = Color{color.r * 0.7f, color.g * 0.7f, color.b * 0.7f, color.a};
    const bool horizontal = item.fillMethod == FillMethod::Horizontal && item.fillAmount < 1;
    if (horizontal) {
        // The whole shape, cut at the fill: a round-ended bar keeps its left end round.
        const float edge = min.x + (max.x - min.x) * std::clamp(item.fillAmount, 0.0f, 1.0f);
        list_.PushClipRect(ImVec2(min.x - 1000, min.y - 1000), ImVec2(edge, max.y + 1000), true);
    }
    if (item.glow > 0) Glow(item, min, max, color);
    Shape(item.sprite, min, max, ToImColor(color), item);
    if (horizontal) list_.PopClipRect();
}

void ScreenShapes::Glow(const ScreenItem& item, ImVec2 min, ImVec2 max, Color color) {
    const float size = std::min(max.x - min.x, max.y - min.y);
    const float reach = std::max(6.0f, size * 0.12f) * item.glow;
    for (int k = kGlowSteps; k >= 1; --k) {
        const float t = static_cast<float>(k) / kGlowSteps;
        const float e = reach * t;
        Color c = color;
        c.a *= 0.16f * item.glow * (1 - t * 0.8f);
        const ImU32 col = ToImColor(c);
        const ImVec2 gmin(min.x - e, min.y - e), gmax(max.x + e, max.y + e);
        if (item.sprite == "ring" || item.sprite == "circle" || item.sprite == "sound-on" || item.sprite == "sound-off") {
            const float radius = size / 2 + e;
            // A ring glows outwards only: inside it usually sits the button it belongs to.
            const float ringRadius = size / 2 - size / 20 + e / 2, ringThickness = size / 10 + e;
            if (item.sprite == "ring" && item.fillMethod == FillMethod::Radial360) {
                RadialRing(Centre(min, max), ringRadius, ringThickness, item.fillAmount, col);
            } else if (item.sprite == "ring") {
                list_.AddCircle(Centre(min, max), ringRadius, col, 0, ringThickness);
            } else {
                list_.AddCircleFilled(Centre(min, max), radius, col);
            }
        } else if (item.sprite == "play" || item.sprite == "cross") {
            // Small marks glow through their button.
        } else {
            list_.AddRectFilled(gmin, gmax, col, Rounding(min, max) + e, ImDrawFlags_RoundCornersAll);
        }
    }
}

void ScreenShapes::Shape(const std::string& sprite, ImVec2 min, ImVec2 max, ImU32 color, const ScreenItem& item) {
    const float size = std::min(max.x - min.x, max.y - min.y);
    const ImVec2 c = Centre(min, max);
    const bool radial = item.fillMethod == FillMethod::Radial360 && item.fillAmount < 1;
    if (sprite.empty()) {
        list_.AddRectFilled(min, max, color);
    } else if (sprite == "rounded") {
        list_.AddRectFilled(min, max, color, Rounding(min, max), ImDrawFlags_RoundCornersAll);
    } else if (sprite == "circle") {
        if (radial) RadialDisc(c, size / 2, item.fillAmount, color);
        else list_.AddCircleFilled(c, size / 2, color, 64);
    } else if (sprite == "ring") {
        const float thickness = size / 10;
        if (radial) RadialRing(c, size / 2 - thickness / 2, thickness, item.fillAmount, color);
        else list_.AddCircle(c, size / 2 - thickness / 2, color, 96, thickness);
    } else if (sprite == "sound-on" || sprite == "sound-off") {
        Speaker(min, max, color, sprite == "sound-on");
    } else if (sprite == "play") {
        list_.AddTriangleFilled(At(min, max, 0.12f, 0.05f), At(min, max, 0.95f, 0.5f), At(min, max, 0.12f, 0.95f), color);
    } else if (sprite == "cross") {
        const float t = size * 0.16f;
        list_.AddLine(At(min, max, 0.1f, 0.1f), At(min, max, 0.9f, 0.9f), color, t);
        list_.AddLine(At(min, max, 0.9f, 0.1f), At(min, max, 0.1f, 0.9f), color, t);
    } else {
        list_.AddRectFilled(min, max, color);  // an unknown sprite still shows where it is
    }
}

void ScreenShapes::RadialDisc(ImVec2 centre, float radius, float fill, ImU32 color) {
    const int segments = std::max(3, static_cast<int>(96 * fill));
    const float end = kTop + 2 * kPi * std::clamp(fill, 0.0f, 1.0f);
    ImVec2 previous(centre.x, centre.y - radius);
    for (int i = 1; i <= segments; ++i) {
        const float a = kTop + (end - kTop) * static_cast<float>(i) / segments;
        const ImVec2 p(centre.x + std::cos(a) * radius, centre.y + std::sin(a) * radius);
        list_.AddTriangleFilled(centre, previous, p, color);
        previous = p;
    }
}

void ScreenShapes::RadialRing(ImVec2 centre, float radius, float thickness, float fill, ImU32 color) {
    const float turn = std::clamp(fill, 0.0f, 1.0f);
    if (turn <= 0) return;
    list_.PathArcTo(centre, radius, kTop, kTop + 2 * kPi * turn, std::max(4, static_cast<int>(96 * turn)));
    list_.PathStroke(color, 0, thickness);
}

// A loudspeaker on the left; waves on the right when on, a cross when off.
void ScreenShapes::Speaker(ImVec2 min, ImVec2 max, ImU32 color, bool on) {
    const float side = std::min(max.x - min.x, max.y - min.y);
    const ImVec2 c = Centre(min, max);
    const ImVec2 o(c.x - side / 2, c.y - side / 2), e(c.x + side / 2, c.y + side / 2);
    list_.AddRectFilled(At(o, e, 0.08f, 0.36f), At(o, e, 0.28f, 0.64f), color, side * 0.03f);
    list_.AddQuadFilled(At(o, e, 0.26f, 0.36f), At(o, e, 0.52f, 0.12f), At(o, e, 0.52f, 0.88f), At(o, e, 0.26f, 0.64f),
                        color);
    const float stroke = side * 0.07f;
    if (on) {
        const ImVec2 mouth = At(o, e, 0.50f, 0.5f);
        for (float r : {side * 0.18f, side * 0.34f}) {
            list_.PathArcTo(mouth, r, -kPi / 3.2f, kPi / 3.2f, 24);
            list_.PathStroke(color, 0, stroke);
        }
    } else {
        list_.AddLine(At(o, e, 0.64f, 0.34f), At(o, e, 0.92f, 0.66f), color, stroke);
        list_.AddLine(At(o, e, 0.92f, 0.34f), At(o, e, 0.64f, 0.66f), color, stroke);
    }
}

}  // namespace engine::gl
