#include "engine/ui/ScreenCover.h"

#include <algorithm>

namespace engine {

namespace {

// A rectangle of one colour over the whole canvas: no shape, fill, glow or press.
bool CoversCanvas(const ScreenItem& item, const Rect& viewport) {
    if (item.kind != ScreenItem::Kind::Image || !item.sprite.empty() || item.glow > 0 || item.pressed) return false;
    if (item.fillMethod != FillMethod::None && item.fillAmount < 1) return false;
    const Rect& r = item.rect;
    constexpr float kSlack = 0.5f;  // pixels: a stretched rectangle's edges sum to the canvas's give or take rounding
    return r.x <= viewport.x + kSlack && r.y <= viewport.y + kSlack &&
           r.x + r.width >= viewport.x + viewport.width - kSlack && r.y + r.height >= viewport.y + viewport.height - kSlack;
}

}  // namespace

Color ColorOver(const Color& c, const Color& under) {
    const float a = std::clamp(c.a, 0.0f, 1.0f), b = std::clamp(under.a, 0.0f, 1.0f);
    const float out = a + b * (1 - a);
    if (out <= 0) return Color{0, 0, 0, 0};
    auto mix = [&](float x, float y) { return (x * a + y * b * (1 - a)) / out; };
    return Color{mix(c.r, under.r), mix(c.g, under.g), mix(c.b, under.b), out};
}

ScreenCover ScreenCover::Find(const ScreenFrame& screen, const Rect& viewport) {
    ScreenCover cover;
    const std::vector<ScreenItem>& items = screen.items;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!CoversCanvas(items[i], viewport)) continue;
        const Color& c = items[i].color;
        if (c.a >= kOpaqueFrom) {
            // Everything before it is hidden, the veils folded so far too.
            cover = ScreenCover{};
            cover.firstItem = i + 1;
            cover.hidesView = true;
            cover.viewColor = Color{c.r, c.g, c.b, 1};
        } else if (i == cover.firstItem) {
            // Straight over the view (or the cover): nothing drawn between.
            cover.firstItem = i + 1;
            if (cover.hidesView) cover.viewColor = ColorOver(c, cover.viewColor);
            else cover.veil = ColorOver(c, cover.veil);
        }
    }
    return cover;
}

}  // namespace engine
