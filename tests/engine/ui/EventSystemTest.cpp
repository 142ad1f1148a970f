/*
 * Sends pointer presses and releases through the runner's frames and checks which button answers,
 * for scene buttons under an EventSystem and for immediate GUI buttons. Scene buttons are placed
 * in canvas units while the pointer works in window pixels, so positions pass through Screen's
 * conversion, which depends on the current window size. Screen and GUI hold static state, which is
 * reset so that one test doesn't affect the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Gui.h"
#include "engine/Screen.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/UI.h"
#include "engine/ui/UILayout.h"
#include "support/EngineFixture.h"
#include "support/PointerInput.h"

using namespace engine;
using testing_support::CentreOf;

namespace {

// Holds one canvas with an EventSystem and a pointer the tests control. Each button made here adds
// its name to clicks, so that list shows both who was clicked and in what order.
class EventSystemTest : public testing_support::EngineFixture {
protected:
    void SetUp() override {
        Screen::Reset();
        GUI::Reset();
        canvas.AddComponent<UICanvas>();
        events = &canvas.AddComponent<EventSystem>();
        runner.loop().SetInputSource(&pointer);
    }
    void TearDown() override { Screen::Reset(); }

    // A button with a picture, centred at a canvas point.
    GameObject& Button(const char* name, GameObject& parent, glm::vec2 at, glm::vec2 size = {300, 200}) {
        GameObject& o = scene.CreateObject(name, &parent);
        // Canvas points are measured down from the top left, while the rect's offset from its top
        // left anchor counts upwards, hence the negated y.
        o.AddComponent<UIRect>().Place({0, 1}, size, Vector3(at.x, -at.y, 0));
        o.AddComponent<UIImage>();
        // The handler keeps the name as a bare pointer, so callers must pass text that outlives
        // the button, such as a literal.
        o.AddComponent<UIButton>().onClick = [this, name] { clicks.push_back(name); };
        return o;
    }
    Vector3 WindowPoint(const GameObject& o) { return CentreOf(Screen::CanvasToScreen(UILayout::CanvasRect(o))); }
    void Tap(Vector3 at) { TapFromTo(at, at); }
    // Press and release each get a frame of their own, so the event system sees the button held
    // before it is let go.
    void TapFromTo(Vector3 down, Vector3 up) {
        pointer.Press(down);
        runner.Step();
        pointer.Release(up);
        runner.Step();
    }

    GameObject& canvas = scene.CreateObject("Canvas");
    EventSystem* events = nullptr;
    testing_support::PointerInput pointer;
    std::vector<std::string> clicks;
};

TEST_F(EventSystemTest, TheTopmostActiveButtonUnderThePointerGetsTheClick) {
    GameObject& below = Button("Below", canvas, {540, 900});
    GameObject& above = Button("Above", canvas, {640, 900});  // later, so drawn over the right half of Below
    // Below covers x 390 to 690 and Above 490 to 790, so x 600 lies on both.
    const Vector3 overlap = Screen::CanvasToScreen(Vector3(600, 900, 0));
    Tap(overlap);
    EXPECT_EQ(clicks, (std::vector<std::string>{"Above"}));

    clicks.clear();
    above.SetActive(false);
    Tap(overlap);
    EXPECT_EQ(clicks, (std::vector<std::string>{"Below"})) << "a hidden button covers nothing";

    clicks.clear();
    // The backdrop has a picture but no button and is created last, so it lies on top and stops
    // the click without answering it.
    GameObject& backdrop = scene.CreateObject("Backdrop", &canvas);
    backdrop.AddComponent<UIRect>().Stretch();
    backdrop.AddComponent<UIImage>();
    Tap(WindowPoint(below));
    EXPECT_TRUE(clicks.empty()) << "a picture over the button takes the pointer";
}

TEST_F(EventSystemTest, AClickIsAPressAndAReleaseOnTheSameButton) {
    GameObject& a = Button("A", canvas, {300, 500});
    GameObject& b = Button("B", canvas, {700, 500});
    TapFromTo(WindowPoint(a), WindowPoint(b));
    // This press lands on no button, so releasing over B must not count as a click on B.
    TapFromTo(Vector3(5, 5, 0), WindowPoint(b));
    EXPECT_TRUE(clicks.empty());
    pointer.Press(WindowPoint(a));
    runner.Step();
    EXPECT_TRUE(a.GetComponent<UIButton>()->pressed) << "held down: drawn pressed";
    pointer.Release(WindowPoint(a));
    runner.Step();
    EXPECT_FALSE(a.GetComponent<UIButton>()->pressed);
    EXPECT_EQ(clicks, (std::vector<std::string>{"A"}));
}

TEST_F(EventSystemTest, TheHigherCanvasIsOnTopWhateverItsCreationOrder) {
    GameObject& low = Button("Low", canvas, {540, 960});
    GameObject& overlay = scene.CreateObject("Overlay");
    overlay.AddComponent<UICanvas>().sortingOrder = -1;  // below the first canvas
    // Both buttons are centred on the same point and this one is newer, so only the canvas order
    // can give the click to Low.
    Button("UnderneathOverlay", overlay, {540, 960});
    Tap(WindowPoint(low));
    EXPECT_EQ(clicks, (std::vector<std::string>{"Low"}));
}

TEST_F(EventSystemTest, TapsWithoutAPositionAndTapsOnTheLetterboxClickNothing) {
    // The button fills the whole canvas, so a tap with any usable position inside it would
    // register.
    GameObject& a = Button("A", canvas, {540, 960}, {1080, 1920});
    ScriptedInput scripted;
    runner.loop().SetInputSource(&scripted);
    scripted.Tap();
    runner.Step(2);
    EXPECT_TRUE(clicks.empty()) << "a scripted tap has no position";
    EXPECT_TRUE(UIButton::Click(scene, "A")) << "scripts click by name";
    clicks.clear();

    runner.loop().SetInputSource(&pointer);
    // The canvas keeps its 9:16 shape and is now 607.5 pixels wide, from x 656.25 to 1263.75,
    // which puts x 100 in the left bar.
    Screen::SetSize(1920, 1080);
    Tap(Vector3(100, 540, 0));  // left of the canvas
    EXPECT_TRUE(clicks.empty());
    // The window point is worked out again after the resize; one taken earlier would be for the
    // old size.
    Tap(WindowPoint(a));
    EXPECT_EQ(clicks, (std::vector<std::string>{"A"}));
}

// The GUI panel's buttons answer the same pointer, in window pixels.
class GuiPanel : public Component {
public:
    // The buttons are declared anew on each call, and the return value tells whether that button
    // was pressed.
    void OnGUI() override {
        if (GUI::Button(Rect{10, 20, 150, 30}, "First")) pressed.push_back("First");
        if (GUI::Button(Rect{10, 70, 150, 30}, "Second")) pressed.push_back("Second");
    }
    std::vector<std::string> pressed;
};

TEST_F(EventSystemTest, AGuiButtonIsPressedByAReleaseInsideWhereThePressWent) {
    auto& panel = scene.CreateObject("Panel").AddComponent<GuiPanel>();
    TapFromTo(Vector3(50, 30, 0), Vector3(60, 35, 0));
    // First covers y 20 to 50 and Second 70 to 100. The press at 30 and the release at 80 fall on
    // different buttons, so neither answers.
    TapFromTo(Vector3(50, 30, 0), Vector3(50, 80, 0));  // dragged off onto another button
    EXPECT_EQ(panel.pressed, (std::vector<std::string>{"First"}));

    ScriptedInput scripted;
    runner.loop().SetInputSource(&scripted);
    scripted.Tap();
    runner.Step();
    // The scripted tap before this adds nothing to the list, so the one new entry comes from this
    // press by text, picked up in the next frame.
    GUI::Press("Second");
    runner.Step();
    EXPECT_EQ(panel.pressed, (std::vector<std::string>{"First", "Second"})) << "headless: by its text only";
}

}  // namespace
