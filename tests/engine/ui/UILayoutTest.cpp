/*
 * Checks where UI rectangles end up and what the collector hands on for drawing. Rectangles are
 * set by anchors, pivots and offsets with y pointing up, while results are read with the origin at
 * the top left and y pointing down. The first tests compare canvas units on a 1080 by 1920 canvas.
 * The later ones run CollectScreen on a small object tree and compare window pixels, opacity,
 * order, and the list of hidden glowing texts that wait.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/Scene.h"
#include "engine/Screen.h"
#include "engine/ui/ScreenFrame.h"
#include "engine/ui/ScreenCollector.h"
#include "engine/ui/UI.h"
#include "engine/ui/UILayout.h"

using namespace engine;

namespace {

class UILayoutTest : public ::testing::Test {
protected:
    // The window size is static state shared by all tests in the process. Resetting it before and
    // after keeps a size set in one test from changing the numbers in another.
    void SetUp() override { Screen::Reset(); }
    void TearDown() override { Screen::Reset(); }

    GameObject& Canvas() {
        GameObject& c = scene.CreateObject("Canvas");
        c.AddComponent<UICanvas>();
        return c;
    }
    // The parent is required because a rectangle is laid out inside its parent's. Siblings are
    // collected in the order in which they are created here, which the order test relies on.
    GameObject& Node(const char* name, GameObject& parent) {
        GameObject& o = scene.CreateObject(name, &parent);
        o.AddComponent<UIRect>();
        return o;
    }
    static UIRect& RectOf(GameObject& o) { return *o.GetComponent<UIRect>(); }

    Scene scene;
};

// The tolerance of a hundredth of a unit leaves room for float rounding in the scaled cases, and
// the text names the case that failed.
void ExpectRect(const Rect& r, Rect expected, const std::string& what) {
    EXPECT_NEAR(r.x, expected.x, 0.01f) << what;
    EXPECT_NEAR(r.y, expected.y, 0.01f) << what;
    EXPECT_NEAR(r.width, expected.width, 0.01f) << what;
    EXPECT_NEAR(r.height, expected.height, 0.01f) << what;
}

TEST_F(UILayoutTest, AnchorsPivotsAndPositionsPlaceARectOnTheCanvasWithYUp) {
    // The setter runs on a freshly added UIRect, so whatever a case does not set keeps its
    // default, such as the centred pivot.
    struct Case {
        const char* what;
        std::function<void(UIRect&)> set;
        Rect expected;  // canvas units, top-left origin
    };
    const Case cases[] = {
        {"centred", [](UIRect& r) { r.Place({0.5f, 0.5f}, {200, 100}); }, {440, 910, 200, 100}},
        {"on the bottom edge, lifted 100 up",
         [](UIRect& r) {
             // The anchor is the middle of the bottom edge, and the pivot moves there too. The
             // rectangle's bottom is then at 1920 - 100 = 1820 and its top at 1720, with x = 540 -
             // 320 = 220.
             r.Place({0.5f, 0}, {640, 100}, {0, 100, 0});
             r.pivot = {0.5f, 0};
         },
         {220, 1720, 640, 100}},
        {"in the top-right corner, moved in", [](UIRect& r) { r.Place({1, 1}, {150, 150}, {-110, -110, 0}); },
         {895, 35, 150, 150}},
        {"pivot at its own top-left",
         [](UIRect& r) {
             // With anchor and pivot both at the top left, the offset is the corner's own
             // position. Its y of -40 points down and becomes 40 in the result.
             r.Place({0, 1}, {300, 80}, {20, -40, 0});
             r.pivot = {0, 1};
         },
         {20, 40, 300, 80}},
        {"stretched with an inset", [](UIRect& r) { r.Stretch(20); }, {20, 20, 1040, 1880}},
        {"stretched across, fixed height at the top",
         [](UIRect& r) {
             // Where the anchors are apart, sizeDelta is added to the span between them: 1080 - 40
             // = 1040 wide. Vertically the anchors meet, so 200 is the height itself.
             r.anchorMin = {0, 1};
             r.anchorMax = {1, 1};
             r.pivot = {0.5f, 1};
             r.sizeDelta = {-40, 200};
         },
         {20, 0, 1040, 200}},
    };
    for (const Case& c : cases) {
        // Each case gets its own scene, so no canvas or rectangle from an earlier case is present.
        Scene fresh;
        GameObject& canvas = fresh.CreateObject("Canvas");
        canvas.AddComponent<UICanvas>();
        GameObject& o = fresh.CreateObject("Rect", &canvas);
        c.set(o.AddComponent<UIRect>());
        ExpectRect(UILayout::CanvasRect(o), c.expected, c.what);
    }
}

TEST_F(UILayoutTest, AChildIsAnchoredInItsParentsRectAndScalesAboutThePivotsAbove) {
    GameObject& canvas = Canvas();
    GameObject& parent = Node("Parent", canvas);
    // Place returns the rectangle, so the pivot can be set in the same statement. The parent
    // covers x 0 to 400 and y 1720 to 1920, which puts its top-right corner at (400, 1720).
    RectOf(parent).Place({0, 0}, {400, 200}).pivot = {0, 0};
    GameObject& child = Node("Child", parent);
    RectOf(child).Place({1, 1}, {100, 50}).pivot = {1, 1};
    ExpectRect(UILayout::CanvasRect(child), {300, 1720, 100, 50}, "the parent's top-right corner");

    // A pop-up half open: scaled about its centre, its content with it.
    GameObject& popUp = Node("PopUp", canvas);
    // Unscaled it would cover x 140 to 940 and y 760 to 1160. Half scale about the centre (540,
    // 960) leaves 400 by 200 at (340, 860).
    RectOf(popUp).Place({0.5f, 0.5f}, {800, 400});
    popUp.transform.SetLocalScale(Vector3(0.5f, 0.5f, 1));
    GameObject& button = Node("Button", popUp);
    RectOf(button).Place({0, 0}, {200, 100}).pivot = {0, 0};  // the pop-up's bottom-left corner
    // The button shrinks with its parent to 100 by 50 and keeps to the scaled bottom-left corner
    // at (340, 1060), so its top is at 1010.
    ExpectRect(UILayout::CanvasRect(popUp), {340, 860, 400, 200}, "the pop-up about its pivot");
    ExpectRect(UILayout::CanvasRect(button), {340, 1010, 100, 50}, "its button with it");
}

TEST_F(UILayoutTest, AWiderWindowLetterboxesTheCanvasAndTheCollectorGivesWindowPixels) {
    GameObject& canvas = Canvas();
    GameObject& o = Node("Banner", canvas);
    RectOf(o).Place({0.5f, 0}, {640, 100}).pivot = {0.5f, 0};
    // Two drawable components on one object give two items, the image before the text.
    o.AddComponent<UIImage>();
    auto& text = o.AddComponent<UIText>();
    text.text = "ad";
    text.fontSize = 64;

    Screen::SetSize(1920, 1080);  // landscape: a 607.5 × 1080 canvas in the middle
    ScreenFrame frame;
    CollectScreen(scene, frame);
    ASSERT_EQ(frame.items.size(), 2u);
    // The height limits the scale: 1080 / 1920 = 0.5625. The canvas starts at x = 656.25, so the
    // image lies at 656.25 + 123.75 = 780 and is 360 by 56.25 pixels. The font shrinks from 64 to
    // 36.
    const float s = 1080.0f / 1920.0f;
    ExpectRect(frame.items[0].rect, {(1920 - 1080 * s) / 2 + 220 * s, 1820 * s, 640 * s, 100 * s}, "image: on the window's bottom edge");
    EXPECT_EQ(frame.items[1].kind, ScreenItem::Kind::Text);
    EXPECT_NEAR(frame.items[1].fontSize, 64 * s, 0.01f);
}

TEST_F(UILayoutTest, TheCollectorSkipsHiddenObjectsAndMultipliesTheGroupsOpacity) {
    GameObject& canvas = Canvas();
    GameObject& shown = Node("Shown", canvas);
    // Opacities multiply down the tree: 0.5 * 0.5 * 0.8 = 0.2 for the image. Only alpha is
    // affected, so red stays 1.
    shown.AddComponent<UIGroup>().alpha = 0.5f;
    GameObject& inner = Node("Inner", shown);
    inner.AddComponent<UIGroup>().alpha = 0.5f;
    GameObject& image = Node("Image", inner);
    image.AddComponent<UIImage>().color = Color{1, 0, 0, 0.8f};
    // The next three branches each hide an image through its parent in a different way: an
    // inactive object, a group of opacity zero, and a scale of zero. None of them may leave an
    // item in the frame.
    GameObject& hidden = Node("HiddenPanel", canvas);
    Node("HiddenImage", hidden).AddComponent<UIImage>();
    hidden.SetActive(false);
    GameObject& faded = Node("FadedOut", canvas);
    faded.AddComponent<UIGroup>().alpha = 0;
    Node("FadedImage", faded).AddComponent<UIImage>();
    GameObject& closed = Node("ScaledToNothing", canvas);
    closed.transform.SetLocalScale(Vector3(0, 0, 0));
    Node("ClosedImage", closed).AddComponent<UIImage>();

    ScreenFrame frame;
    CollectScreen(scene, frame);
    ASSERT_EQ(frame.items.size(), 1u);
    EXPECT_EQ(frame.items[0].object, "Image");
    EXPECT_NEAR(frame.items[0].color.a, 0.2f, 1e-6f);
    EXPECT_EQ(frame.items[0].color.r, 1);
}

TEST_F(UILayoutTest, HiddenGlowingTextsWaitPlacedAndFadedAsTheyWouldShow) {
    GameObject& canvas = Canvas();
    // The return type is written out because the callers need the object itself: without it the
    // lambda would return a copy of the GameObject, not a reference.
    auto glowing = [&](const char* name, GameObject& parent, float glow) -> GameObject& {
        GameObject& o = Node(name, parent);
        RectOf(o).Place({0.5f, 0.5f}, {600, 100}, {0, 300, 0});
        auto& text = o.AddComponent<UIText>();
        text.text = name;
        text.fontSize = 80;
        text.glow = glow;
        return o;
    };
    glowing("ShownTitle", canvas, 1);
    GameObject& panel = Node("Panel", canvas);
    panel.AddComponent<UIGroup>().alpha = 0.5f;
    GameObject& title = glowing("PanelTitle", panel, 1);
    glowing("PanelLabel", panel, 0);  // no glow: nothing to get ready
    glowing("PanelBadge", panel, 0.5f).SetActive(false);  // off inside a panel that is off
    panel.SetActive(false);
    GameObject& bar = Node("Bar", canvas);
    glowing("BarHint", bar, 1).SetActive(false);  // off under one that shows
    // The title here is inactive and glows, but switching it on would still show nothing under a
    // group of opacity zero, so it must not be in the waiting list.
    GameObject& faded = Node("FadedOut", canvas);
    faded.AddComponent<UIGroup>().alpha = 0;
    glowing("FadedTitle", faded, 1).SetActive(false);

    // Half the canvas size in both directions gives a scale of 0.5 without side bars, which makes
    // the font 80 * 0.5 = 40.
    Screen::SetSize(540, 960);
    ScreenFrame frame;
    CollectScreen(scene, frame);
    std::vector<std::string> shown, waiting;
    for (const ScreenItem& item : frame.items) shown.push_back(item.object);
    for (const ScreenItem& item : frame.waiting) waiting.push_back(item.object);
    EXPECT_EQ(shown, (std::vector<std::string>{"ShownTitle"}));
    EXPECT_EQ(waiting, (std::vector<std::string>{"PanelTitle", "PanelBadge", "BarHint"}));
    // Stops the test here if nothing waits, because the first element is used next.
    ASSERT_FALSE(frame.waiting.empty());
    const ScreenItem& t = frame.waiting[0];
    EXPECT_EQ(t.kind, ScreenItem::Kind::Text);
    ExpectRect(t.rect, Screen::CanvasToScreen(UILayout::CanvasRect(title)), "where it will show");
    EXPECT_NEAR(t.fontSize, 40, 0.01f);
    EXPECT_NEAR(t.color.a, 0.5f, 1e-6f);

    panel.SetActive(true);
    CollectScreen(scene, frame);
    ASSERT_GE(frame.items.size(), 2u);
    EXPECT_EQ(frame.items[1].object, "PanelTitle");
    ExpectRect(frame.items[1].rect, t.rect, "shown where it waited");
}

TEST_F(UILayoutTest, ItemsComeInCanvasOrderThenParentsBeforeChildren) {
    GameObject& top = Canvas();
    // The sorting order has to win over the order of creation. Within a canvas the walk goes depth
    // first, so PanelChild comes before Sibling.
    top.GetComponent<UICanvas>()->sortingOrder = 5;  // made first, drawn last
    Node("Overlay", top).AddComponent<UIImage>();
    GameObject& below = Canvas();
    GameObject& panel = Node("Panel", below);
    panel.AddComponent<UIImage>();
    Node("PanelChild", panel).AddComponent<UIImage>();
    Node("Sibling", below).AddComponent<UIImage>();

    ScreenFrame frame;
    CollectScreen(scene, frame);
    std::vector<std::string> order;
    for (const ScreenItem& item : frame.items) order.push_back(item.object);
    EXPECT_EQ(order, (std::vector<std::string>{"Panel", "PanelChild", "Sibling", "Overlay"}));
}

}  // namespace
