/*
 * Checks how plain rectangles that fill the canvas are taken out of a frame's item list. Those
 * lying straight over the view are folded into one veil colour, and a nearly opaque one hides the
 * view and the items beneath it. The table gives each frame's items with the expected result, and
 * the blending behind it is then tested by itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/ScreenCover.h"

using namespace engine;

namespace {

const Rect kCanvas{10, 0, 540, 960};  // a canvas inside a wider window

// Sprite, glow and fill keep their defaults here, and a case that needs a shape, a glow or a
// partial fill changes just that one property.
ScreenItem Plain(Color color, Rect rect = kCanvas) {
    ScreenItem item;
    item.rect = rect;
    item.color = color;
    return item;
}

ScreenItem Label() {
    ScreenItem item;
    item.kind = ScreenItem::Kind::Text;
    item.text = "SCORE";
    item.rect = Rect{100, 100, 300, 80};
    return item;
}

void ExpectColor(const Color& actual, const Color& expected, const std::string& what) {
    EXPECT_NEAR(actual.r, expected.r, 1e-4f) << what;
    EXPECT_NEAR(actual.g, expected.g, 1e-4f) << what;
    EXPECT_NEAR(actual.b, expected.b, 1e-4f) << what;
    EXPECT_NEAR(actual.a, expected.a, 1e-4f) << what;
}

}  // namespace

TEST(ScreenCoverTest, FullCanvasRectanglesFoldIntoTheViewOrHideWhatIsUnderThem) {
    const Color shade{0, 0, 0.02f, 0.62f}, backdrop{0.02f, 0.02f, 0.04f, 0.96f}, black{0, 0, 0, 0.5f};
    ScreenItem rounded = Plain(shade);
    rounded.sprite = "rounded";
    ScreenItem glowing = Plain(shade);
    glowing.glow = 0.5f;
    ScreenItem barFilling = Plain(shade);
    barFilling.fillMethod = FillMethod::Horizontal;
    barFilling.fillAmount = 0.5f;
    // firstItem is the index where drawing still has to begin, so 2 of 2 items means that none are
    // left. viewColor is compared only when hidesView is set.
    struct Case {
        const char* what;
        std::vector<ScreenItem> items;
        size_t firstItem;
        bool hidesView;
        Color veil, viewColor;
    };
    const Color none{0, 0, 0, 0};
    // Two black shades of alpha 0.5 compose to 0.5 + 0.5 * 0.5 = 0.75. Over the backdrop, half
    // black halves its colour, 0.04 to 0.02, and the result stays opaque.
    const Case cases[] = {
        {"nothing over the whole canvas", {Label(), Plain(shade, Rect{10, 0, 540, 900})}, 0, false, none, {}},
        {"a shade straight over the view", {Plain(shade), Label()}, 1, false, shade, {}},
        {"a shade over a text is drawn as it is", {Label(), Plain(shade)}, 0, false, none, {}},
        {"two shades over the view compose", {Plain(black), Plain(black)}, 2, false, {0, 0, 0, 0.75f}, {}},
        {"a nearly opaque backdrop hides all under it", {Plain(shade), Label(), Plain(backdrop), Label()}, 3, true,
         none, {0.02f, 0.02f, 0.04f, 1}},
        {"a shade over a backdrop colours it", {Label(), Plain(backdrop), Plain(black)}, 3, true, none,
         {0.01f, 0.01f, 0.02f, 1}},
        {"shapes, glows and fills are no covers", {rounded, glowing, barFilling}, 0, false, none, {}},
    };
    for (const Case& c : cases) {
        ScreenFrame screen;
        screen.items = c.items;
        const ScreenCover cover = ScreenCover::Find(screen, kCanvas);
        EXPECT_EQ(cover.firstItem, c.firstItem) << c.what;
        EXPECT_EQ(cover.hidesView, c.hidesView) << c.what;
        ExpectColor(cover.veil, c.veil, c.what);
        if (c.hidesView) ExpectColor(cover.viewColor, c.viewColor, c.what);
    }
}

TEST(ScreenCoverTest, AColourOverAnotherBlendsAsTheFramebufferWould) {
    ExpectColor(ColorOver({1, 0, 0, 0.25f}, {0, 0, 1, 1}), {0.25f, 0, 0.75f, 1}, "over an opaque colour");
    // The colour must stay full white rather than be darkened by its own alpha. With both alphas
    // zero, the result must still be plain zeros.
    ExpectColor(ColorOver({1, 1, 1, 0.5f}, {0, 0, 0, 0}), {1, 1, 1, 0.5f}, "over nothing");
    ExpectColor(ColorOver({0, 0, 0, 0}, {0, 0, 0, 0}), {0, 0, 0, 0}, "nothing over nothing");
}
