/*
 * Turns one screen item into triangles on an ImGui draw list. DrawImage settles the colour and the
 * clip, then lays the glow down first so that the shape covers it. A glow first builds an outline
 * in edge_, as points with outward directions, and then fills bands around it and sometimes its
 * inside. Those fills read whatever outline was built last, so an edge has to be built before
 * either of them runs.
 */
#include "engine/backends/gl/ScreenShapes.h"

#include <algorithm>
#include <cmath>

namespace engine::gl {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTop = -kPi / 2;  // ImGui's angles turn clockwise on screen from +x
constexpr int kGlowSteps = 6;

ImVec2 Centre(ImVec2 min, ImVec2 max) { return ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2); }
// Maps fractions of the box to pixels: with x from 10 to 30, fx 0.25 gives 15.
ImVec2 At(ImVec2 min, ImVec2 max, float fx, float fy) {
    return ImVec2(min.x + (max.x - min.x) * fx, min.y + (max.y - min.y) * fy);
}

}  // namespace

ImU32 ToImColor(Color c) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f),
                                                 std::clamp(c.b, 0.0f, 1.0f), std::clamp(c.a, 0.0f, 1.0f)));
}

// At most half the shorter side, so opposite corners never overlap: a 200 by 40 box gets 12 under
// a limit of 12, but 20 under a limit of 30.
float ScreenShapes::Rounding(ImVec2 min, ImVec2 max) const {
    return std::min(std::min(max.x - min.x, max.y - min.y) / 2, cornerLimit_);
}

void ScreenShapes::DrawImage(const ScreenItem& item) {
    // An empty fill leaves nothing behind, not even its glow. Without a fill method fillAmount is
    // ignored.
    if (item.fillMethod != FillMethod::None && item.fillAmount <= 0) return;
    const ImVec2 min(item.rect.x, item.rect.y), max(item.rect.x + item.rect.width, item.rect.y + item.rect.height);
    Color color = item.color;
    // Dimmed before both calls below, so the glow darkens with the shape; alpha stays as it was.
    if (item.pressed) color = Color{color.r * 0.7f, color.g * 0.7f, color.b * 0.7f, color.a};
    const bool horizontal = item.fillMethod == FillMethod::Horizontal && item.fillAmount < 1;
    if (horizontal) {
        // The whole shape, cut at the fill: a round-ended bar keeps its left end round.
        const float edge = min.x + (max.x - min.x) * std::clamp(item.fillAmount, 0.0f, 1.0f);
        // Only the right side really cuts: the 1000 pixel margins leave room for the glow on the
        // other three. A bar at x 100, 200 wide and filled to 0.25, ends at x 150.
        list_.PushClipRect(ImVec2(min.x - 1000, min.y - 1000), ImVec2(edge, max.y + 1000), true);
    }
    if (item.glow > 0) Glow(item, min, max, color);
    Shape(item.sprite, min, max, ToImColor(color), item);
    if (horizontal) list_.PopClipRect();
}

// The glow is kGlowSteps copies of the shape, each grown further and fainter,
// over one another. Drawn so, a big button fills its whole area six times.
// Here each band between two steps' edges is filled once, with what the
// copies that reach past it compose to: the same pixels, and inside the
// shape only where the shape does not cover it.
void ScreenShapes::Glow(const ScreenItem& item, ImVec2 min, ImVec2 max, Color color) {
    if (item.sprite == "play" || item.sprite == "cross") return;  // small marks glow through their button
    const float size = std::min(max.x - min.x, max.y - min.y);
    // For a shorter side of 100 and a glow of 1 this is 12 pixels; for 40 it would be 4.8, so the
    // minimum of 6 applies.
    const float reach = std::max(6.0f, size * 0.12f) * item.glow;
    const float alpha = std::clamp(color.a, 0.0f, 1.0f);
    // composite[k]: the alpha of steps k..kGlowSteps over one another.
    float composite[kGlowSteps + 1] = {};
    float through = 1;  // the share of what lies beneath that still shows
    // Runs from the outermost step inwards, since a band shows its own step and all those beyond
    // it. With alpha and glow at 1, step 6 adds 0.032 and step 5 adds 0.053, so composite[5] is
    // about 0.084.
    for (int k = kGlowSteps; k >= 1; --k) {
        const float t = static_cast<float>(k) / kGlowSteps;
        through *= 1 - alpha * 0.16f * item.glow * (1 - t * 0.8f);
        composite[k] = 1 - through;
    }
    auto colour = [&](int k) { return ToImColor(Color{color.r, color.g, color.b, composite[k]}); };

    const bool ring = item.sprite == "ring", sound = item.sprite == "sound-on" || item.sprite == "sound-off";
    const bool round = ring || sound || item.sprite == "circle";
    const bool radialRing = ring && item.fillMethod == FillMethod::Radial360;
    if (radialRing && item.fillAmount <= 0) return;
    if (round) {
        // A partly filled ring glows only along its arc: at 0.25 the edge runs from the top to
        // three o'clock.
        const float turn = radialRing ? std::clamp(item.fillAmount, 0.0f, 1.0f) : 1.0f;
        ArcEdge(Centre(min, max), size / 2, kTop, kTop + 2 * kPi * turn, reach);
    } else {
        RoundedEdge(min, max, Rounding(min, max), reach);
    }
    // An open arc must not have its end joined to its start, or a quad would cut straight across
    // the ring.
    const bool closed = !radialRing || item.fillAmount >= 1;
    for (int k = 1; k <= kGlowSteps; ++k) {
        // With a reach of 12, band 1 covers 0 to 2 pixels outside the edge and band 6 covers 10 to
        // 12.
        Band(reach * static_cast<float>(k - 1) / kGlowSteps, reach * static_cast<float>(k) / kGlowSteps, colour(k), closed);
    }
    // Inside, every step shows where the shape leaves it uncovered: a shape
    // seen through, a loudspeaker's disc, a disc only partly filled. A ring
    // glows outwards only: inside it usually sits the button it belongs to.
    const bool seenThrough = alpha < 1;
    if (ring) {
        // size / 10 is the ring's thickness in Shape, so this band lies just beneath the stroke.
        if (seenThrough) Band(-size / 10, 0, colour(1), closed);
    } else if (sound || seenThrough || (item.sprite == "circle" && item.fillMethod == FillMethod::Radial360 &&
                                         item.fillAmount < 1)) {
        Inside(colour(1));
    }
}

void ScreenShapes::RoundedEdge(ImVec2 min, ImVec2 max, float rounding, float reach) {
    edge_.clear();
    // Enough points per corner that its outermost arc stays smooth.
    const int steps = std::clamp(static_cast<int>((rounding + reach) / 3), 2, 32);
    // Clockwise from the top right, matching the angles below, which start at the top and advance
    // a quarter turn per corner.
    const ImVec2 centres[4] = {ImVec2(max.x - rounding, min.y + rounding), ImVec2(max.x - rounding, max.y - rounding),
                               ImVec2(min.x + rounding, max.y - rounding), ImVec2(min.x + rounding, min.y + rounding)};
    for (int corner = 0; corner < 4; ++corner) {
        const float from = kTop + kPi / 2 * static_cast<float>(corner);
        // Both ends are included, so the two points bounding a straight side share one outward
        // direction and the side grows evenly. With 8 steps that makes 36 points.
        for (int i = 0; i <= steps; ++i) {
            const float a = from + kPi / 2 * static_cast<float>(i) / steps;
            const ImVec2 out(std::cos(a), std::sin(a));
            edge_.push_back({ImVec2(centres[corner].x + out.x * rounding, centres[corner].y + out.y * rounding), out});
        }
    }
}

void ScreenShapes::ArcEdge(ImVec2 centre, float radius, float from, float to, float reach) {
    edge_.clear();
    const float turn = (to - from) / (2 * kPi);
    // Steps shrink with the arc: radius 50 and reach 12 give the minimum of 24 for a full circle,
    // and 6 for a quarter.
    const int steps = std::max(4, static_cast<int>(std::clamp((radius + reach) / 3, 24.0f, 128.0f) * turn));
    for (int i = 0; i <= steps; ++i) {
        const float a = from + (to - from) * static_cast<float>(i) / steps;
        const ImVec2 out(std::cos(a), std::sin(a));
        edge_.push_back({ImVec2(centre.x + out.x * radius, centre.y + out.y * radius), out});
    }
}

void ScreenShapes::Band(float inner, float outer, ImU32 color, bool closed) {
    const int points = static_cast<int>(edge_.size());
    if (points < 2) return;
    // The extra quad of a closed edge joins the last point to the first.
    const int quads = closed ? points : points - 1;
    const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
    // The counts must match exactly what is written below: 36 closed points take 216 indices and
    // 72 vertices.
    list_.PrimReserve(quads * 6, points * 2);
    // Read after PrimReserve, which may restart the numbering for 16-bit indices, and before the
    // writes, which advance it.
    const auto first = static_cast<ImDrawIdx>(list_._VtxCurrentIdx);
    for (const EdgePoint& p : edge_) {
        // Each point writes its inner vertex, then its outer one, so point i owns first + 2 * i
        // and the index after it.
        list_.PrimWriteVtx(ImVec2(p.at.x + p.out.x * inner, p.at.y + p.out.y * inner), uv, color);
        list_.PrimWriteVtx(ImVec2(p.at.x + p.out.x * outer, p.at.y + p.out.y * outer), uv, color);
    }
    for (int i = 0; i < quads; ++i) {
        const auto a = static_cast<ImDrawIdx>(first + 2 * i), b = static_cast<ImDrawIdx>(first + 2 * ((i + 1) % points));
        for (ImDrawIdx idx : {a, static_cast<ImDrawIdx>(a + 1), static_cast<ImDrawIdx>(b + 1), a,
                              static_cast<ImDrawIdx>(b + 1), b})
            list_.PrimWriteIdx(idx);
    }
}

void ScreenShapes::Inside(ImU32 color) {
    const int points = static_cast<int>(edge_.size());
    if (points < 3) return;
    ImVec2 centre(0, 0);
    // The mean of the edge points serves as the hub of a triangle fan, which is why the edge has
    // to be convex.
    for (const EdgePoint& p : edge_) centre = ImVec2(centre.x + p.at.x / points, centre.y + p.at.y / points);
    const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
    list_.PrimReserve(points * 3, points + 1);
    const auto first = static_cast<ImDrawIdx>(list_._VtxCurrentIdx);
    list_.PrimWriteVtx(centre, uv, color);
    for (const EdgePoint& p : edge_) list_.PrimWriteVtx(p.at, uv, color);
    for (int i = 0; i < points; ++i) {
        list_.PrimWriteIdx(first);
        list_.PrimWriteIdx(static_cast<ImDrawIdx>(first + 1 + i));
        // The modulo makes the last triangle end at the first edge point and closes the fan.
        list_.PrimWriteIdx(static_cast<ImDrawIdx>(first + 1 + (i + 1) % points));
    }
}

void ScreenShapes::Shape(const std::string& sprite, ImVec2 min, ImVec2 max, ImU32 color, const ScreenItem& item) {
    const float size = std::min(max.x - min.x, max.y - min.y);
    const ImVec2 c = Centre(min, max);
    // A full radial fill takes the same path as an unfilled shape.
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
        // A stroke is centred on its path, so the radius is pulled in by half the thickness: at
        // size 100 the path runs at 45 and the ring covers 40 to 50.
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
    // Segments follow the fill, so their angle stays about the same: half a disc takes 48
    // triangles.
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
    // Flags of 0 leave the arc open, and stroking also clears the path for the next one.
    list_.PathStroke(color, 0, thickness);
}

// A loudspeaker on the left; waves on the right when on, a cross when off.
void ScreenShapes::Speaker(ImVec2 min, ImVec2 max, ImU32 color, bool on) {
    const float side = std::min(max.x - min.x, max.y - min.y);
    const ImVec2 c = Centre(min, max);
    // The icon keeps its proportions in the largest centred square: a 200 by 100 box uses x 50 to
    // 150.
    const ImVec2 o(c.x - side / 2, c.y - side / 2), e(c.x + side / 2, c.y + side / 2);
    list_.AddRectFilled(At(o, e, 0.08f, 0.36f), At(o, e, 0.28f, 0.64f), color, side * 0.03f);
    list_.AddQuadFilled(At(o, e, 0.26f, 0.36f), At(o, e, 0.52f, 0.12f), At(o, e, 0.52f, 0.88f), At(o, e, 0.26f, 0.64f),
                        color);
    const float stroke = side * 0.07f;
    if (on) {
        const ImVec2 mouth = At(o, e, 0.50f, 0.5f);
        // Two arcs around the mouth, each reaching about 56 degrees above and below the
        // horizontal.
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
