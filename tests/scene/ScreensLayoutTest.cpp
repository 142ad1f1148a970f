/*
 * Checks the game's screens as a player meets them: what is drawn, where it lies and what a tap at
 * that place does. The fixture collects a frame of screen items from the live scene, finds an item
 * by its object name and either taps its centre through a pointer input or compares its rectangle
 * with the window and the banner strip.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/Screen.h"
#include "engine/ui/ScreenFrame.h"
#include "engine/ui/ScreenCollector.h"
#include "presentation/UIManager.h"
#include "support/GameFixture.h"
#include "support/PointerInput.h"

using namespace glowshot;
using engine::Rect;
using engine::ScreenFrame;
using engine::ScreenItem;
using testing_support::CentreOf;

namespace {

class ScreensLayoutTest : public testing_support::GameFixture {
protected:

    ScreenFrame Collect() {
        ScreenFrame frame;
        engine::CollectScreen(*scene, frame);
        return frame;
    }
    // Gives the first item of that name, or null when the screen does not show it. The pointer
    // leads into the frame, so the frame must outlive it.
    const ScreenItem* Find(const ScreenFrame& frame, const std::string& object) {
        for (const ScreenItem& item : frame.items) {
            if (item.object == object) return &item;
        }
        return nullptr;
    }
    // A real finger's tap on what the screen shows of that object.
    bool TapOn(const std::string& object) {
        const ScreenFrame frame = Collect();
        const ScreenItem* item = Find(frame, object);
        if (!item) return false;
        // The pointer replaces the runner's own input just for this tap. Press and release get a
        // frame each, so the loop sees both, and the own input is put back because the tests call
        // Cancel on it.
        runner->loop().SetInputSource(&pointer);
        pointer.Press(CentreOf(item->rect));
        Step();
        pointer.Release(CentreOf(item->rect));
        Step();
        runner->loop().SetInputSource(&runner->input());
        // True means the object was on screen and its place was tapped, not that the object itself
        // took the tap.
        return true;
    }
    // Every item inside the window and clear of the banner's strip at the bottom.
    void ExpectInsideAndClearOfTheBanner(const char* panel) {
        const ScreenFrame frame = Collect();
        // The strip is 100 units of a 1920 high layout, so a window 1920 high must keep its items
        // above 1820.
        const float bannerTop = static_cast<float>(engine::Screen::height()) * (1 - 100.0f / 1920);
        for (const ScreenItem& item : frame.items) {
            // The rfind call is a prefix test: names that start with Test are skipped, as are the
            // banner's own text and the shade.
            if (item.object.rfind("Test", 0) == 0 || item.object == "BannerText" || item.object == "Shade") continue;
            const Rect& r = item.rect;
            EXPECT_GE(r.x, 0) << panel << ": " << item.object;
            EXPECT_GE(r.y, 0) << panel << ": " << item.object;
            EXPECT_LE(r.x + r.width, static_cast<float>(engine::Screen::width())) << panel << ": " << item.object;
            EXPECT_LE(r.y + r.height, bannerTop) << panel << ": " << item.object;
        }
    }

    testing_support::PointerInput pointer;
};

TEST_F(ScreensLayoutTest, APositionedTapOnTheStartButtonStartsARun) {
    ASSERT_EQ(state(), GameState::Dead);
    ASSERT_TRUE(TapOn("StartButton"));
    EXPECT_NE(state(), GameState::Dead);
    EXPECT_EQ(UIManager::instance->OpenPanel(), Panel::Game);
}

TEST_F(ScreensLayoutTest, TheQuitPopUpKeepsTheMenuBeneathItFromBeingTapped) {
    runner->input().Cancel();
    RunFor(0.5);  // the pop-up has opened
    ASSERT_EQ(state(), GameState::QuitPopUp);
    // The button is still drawn, so the tap is made, but the state must not change.
    ASSERT_TRUE(TapOn("StartButton"));
    EXPECT_EQ(state(), GameState::QuitPopUp) << "the start button lies under the pop-up's shade";
    ASSERT_TRUE(TapOn("ContinueFromQuitButton"));
    EXPECT_EQ(state(), GameState::Dead);
    ASSERT_TRUE(TapOn("StartButton"));
    EXPECT_NE(state(), GameState::Dead);
}

// One game is carried through all these panels, so the order matters: the game panel needs a
// started run, and the end panel needs that run to have ended. The waits let each panel settle
// before it is measured.
TEST_F(ScreensLayoutTest, EveryPanelFitsThePortraitWindowAboveTheBanner) {
    gm().OpenMenu();  // the banner comes with the return to the menu
    RunFor(1);
    ExpectInsideAndClearOfTheBanner("menu");
    UIManager::instance->OpenInternetPanel();
    RunFor(0.5);
    ExpectInsideAndClearOfTheBanner("internet pop-up");
    ASSERT_TRUE(TapOn("StartButton"));
    ASSERT_TRUE(RunUntilPlay());
    UIManager::instance->FillBonusBar(1);
    RunFor(0.5);
    ExpectInsideAndClearOfTheBanner("game panel with the bonus button");
    gm().EndGame();
    RunFor(3);  // the offer and the restart control
    ExpectInsideAndClearOfTheBanner("end-of-game panel");
    runner->input().Cancel();
    RunFor(0.5);
    ExpectInsideAndClearOfTheBanner("quit pop-up");
}

}  // namespace
