/*
 * Runs the whole game frame by frame in a window whose focus the tests take away and give back,
 * and checks that nothing moves in between. A test sets a flag in the window's pending events,
 * steps the runner so the loop meets it, and compares values read before and after. The first
 * fixture looks at play, the continue offer, the rewarded video and the analytics log. The second
 * sends presses and releases through the window's own input and checks whether the ship fires once
 * the game is back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "analytics/Analytics.h"
#include "support/RecordingVideo.h"
#include "engine/ui/UI.h"
#include "game/shooting/EnemyCenter.h"
#include "game/shooting/EnemyManager.h"
#include "game/shooting/PlayerShootManager.h"
#include "device/AdsSdk.h"
#include "presentation/UIManager.h"
#include "services/AdManager.h"
#include "support/CaseNames.h"
#include "support/GameFixture.h"

using namespace glowshot;
using Sdk = glowshot::device::AdsSdk;

namespace {

// The whole game in a "window" that can lose its focus, as a phone app goes to the background.
class PauseInPlayTest : public testing_support::GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        // The base SetUp has to run first, since the scene is dereferenced here. The new runner
        // takes the window's address, so flags set on the window later still reach its loop.
        runner = std::make_unique<engine::HeadlessRunner>(*scene, engine::HeadlessRunner::kFrameTime, &window);
    }
    // Two seconds away from the game, then back.
    void Away(double seconds = 2) {
        // The flag does nothing until a frame runs, so the first frame of RunFor meets the loss of
        // focus. The game stays in the background afterwards until Back() is called.
        window.pendingEvents.focusLost = true;
        RunFor(seconds);
    }
    void Back() {
        // One step is enough for the loop to meet the event; a test then runs on for as long as it
        // needs.
        window.pendingEvents.focusGained = true;
        Step();
    }
    // Reads through currentEnemyCenter, so call it only once play has begun.
    float HubTurn() { return EnemyManager::instance->currentEnemyCenter->transform().eulerAngles().z; }

    engine::RecordingVideo window{false};
};

TEST_F(PauseInPlayTest, PlayStandsStillWhileAwayAndGoesOnAfter) {
    gm().StartGame();
    ASSERT_TRUE(RunUntilPlay());
    RunFor(1);
    const float turn = HubTurn();
    Away();
    // Exact equality is meant: a single frame of turning would already change the angle. The state
    // check after it shows that a pause is no game state of its own.
    EXPECT_EQ(HubTurn(), turn) << "the enemies do not turn while the game is in the background";
    EXPECT_EQ(state(), GameState::GamePlay);
    Back();
    RunFor(0.5);
    EXPECT_NE(HubTurn(), turn);
}

TEST_F(PauseInPlayTest, TheContinueCountdownAndTheRewardedVideoWaitForThePlayer) {
    RunFor(1);  // a rewarded video has loaded
    gm().StartGame();
    ASSERT_TRUE(RunUntilPlay());
    gm().EndGame();
    RunFor(1);
    // Taken one second into the countdown, so a ring that went on draining, or one that was filled
    // again, would both differ from it.
    const float ring = UIManager::instance->whiteGameContinueRingImage->fillAmount;
    Away(10);  // longer than the whole countdown
    EXPECT_EQ(UIManager::instance->whiteGameContinueRingImage->fillAmount, ring);
    EXPECT_TRUE(gm().canContinue) << "the offer did not run out while away";
    Back();
    ASSERT_TRUE(engine::UIButton::Click(*scene, "ContinueButton"));
    RunFor(1);
    ASSERT_EQ(Sdk::fullScreen().kind, Sdk::FullScreen::Kind::RewardedVideo);
    const float progress = Sdk::fullScreenProgress();
    Away(10);
    EXPECT_EQ(Sdk::fullScreenProgress(), progress) << "the video stands still";
    EXPECT_EQ(state(), GameState::Dead);
    Back();
    // One second of the video ran before the pause, so its full length plus one second leaves room
    // for the rest and for the return to play.
    ASSERT_TRUE(RunUntilPlay(Sdk::behaviour.videoLength + 1)) << "watched to its end after the pause: the run goes on";
}

TEST_F(PauseInPlayTest, ThePauseNotificationStillSavesTheAnalyticsLog) {
    RunFor(0.5);
    const auto log = std::filesystem::path(data.path()) / Zentrofa::Analytics::Analytics::EVENT_LOG_FILE;
    // Any earlier log is removed, so a file found at the end can only come from the save made at
    // the pause.
    std::filesystem::remove(log);
    window.pendingEvents.focusLost = true;
    Step();
    // The save is waited for before the file is looked for, or the check could run ahead of it.
    ASSERT_TRUE(Zentrofa::Analytics::Analytics::WaitForSaves(5));
    EXPECT_TRUE(std::filesystem::exists(log));
}

// A window whose next poll brings the pointer events queued, in order, as a
// mouse or a finger gives them to the window's input.
class PointerWindow : public engine::RecordingVideo {
public:
    PointerWindow() : RecordingVideo(false) {}
    void Press() { queued_.push_back(true); }
    void Release() { queued_.push_back(false); }
    void PollEvents(engine::InputFrame& input, engine::WindowEvents& events) override {
        // The base poll goes first, so a press queued together with a focus event arrives in the
        // same poll as that event.
        RecordingVideo::PollEvents(input, events);
        for (const bool down : queued_) {
            if (down) input.PointerPressed(270, 800);
            else input.PointerReleased(270, 800);
        }
        // Each queued event is given once. A press with no release after it therefore leaves the
        // pointer down over later polls.
        queued_.clear();
    }

private:
    std::vector<bool> queued_;  // true: a press, false: a release
};

// What the finger does before the game goes to the background, while it is
// there, and in the poll that brings it back; whether the ship fires after.
struct PointerAcrossAPause {
    const char* name;
    // A nullptr in the table makes an empty function, which would throw if called, so the test
    // checks each one first.
    std::function<void(PointerWindow&)> before, away, atReturn;
    bool firesAfter;
};

// googletest finds this by its name and prints the case's name in place of the raw bytes of the
// struct.
void PrintTo(const PointerAcrossAPause& c, std::ostream* os) { *os << c.name; }

class PointerAcrossAPauseTest : public testing_support::GameFixture,
                                public testing::WithParamInterface<PointerAcrossAPause> {};

TEST_P(PointerAcrossAPauseTest, TheShipSeesThePointerAsItIsWhenTheGameComesBack) {
    const PointerAcrossAPause& c = GetParam();
    PointerWindow window;
    runner = std::make_unique<engine::HeadlessRunner>(*scene, engine::HeadlessRunner::kFrameTime, &window);
    runner->loop().SetInputSource(nullptr);  // the window's own input, as a person's
    gm().StartGame();
    ASSERT_TRUE(RunUntilPlay());
    EnemyManager::instance->DestroyEnemyDirectly();  // every bullet lands
    PlayerShootManager& ship = *PlayerShootManager::instance;
    RunFor(1);  // a shot is ready
    if (c.before) c.before(window);
    // The first action gets a frame of its own while the game still has focus, so the press or tap
    // is seen before the pause and not together with it.
    Step();
    window.pendingEvents.focusLost = true;
    Step();
    if (c.away) c.away(window);
    RunFor(1);
    // totalbullets goes down as the ship fires, so an equal count later means no shot and a lower
    // one means at least one.
    const int shots = ship.totalbullets;
    window.pendingEvents.focusGained = true;
    // Queued before the step that brings the focus back, so the click and the focus arrive in one
    // poll.
    if (c.atReturn) c.atReturn(window);
    Step();
    // This frame is checked apart from the second that follows: even a finger held throughout must
    // not fire here.
    EXPECT_EQ(ship.totalbullets, shots) << (c.firesAfter ? "" : "nothing fires on the first frame back");
    RunFor(1);
    if (c.firesAfter) {
        EXPECT_LT(ship.totalbullets, shots) << "a finger held through the pause fires on";
    } else {
        EXPECT_EQ(ship.totalbullets, shots) << "the ship fired with no finger down since the pause";
        EXPECT_FALSE(ship.canFire);
    }
}

// Only a finger held without a break fires on. In the second case the finger is down at the return
// as well, but it was lifted and put down while away, so that press does not count.
INSTANTIATE_TEST_SUITE_P(
    Cases, PointerAcrossAPauseTest,
    testing::Values(
        PointerAcrossAPause{"lifted while away", [](PointerWindow& w) { w.Press(); },
                            [](PointerWindow& w) { w.Release(); }, nullptr, false},
        PointerAcrossAPause{"lifted and put down again while away", [](PointerWindow& w) { w.Press(); },
                            [](PointerWindow& w) {
                                w.Release();
                                w.Press();
                            },
                            nullptr, false},
        PointerAcrossAPause{"put down while away", nullptr, [](PointerWindow& w) { w.Press(); }, nullptr, false},
        PointerAcrossAPause{"the click that brings the window back", nullptr, nullptr,
                            [](PointerWindow& w) { w.Press(); }, false},
        PointerAcrossAPause{"a tap just before going away", [](PointerWindow& w) {
                                w.Press();
                                w.Release();
                            },
                            nullptr, nullptr, false},
        PointerAcrossAPause{"held throughout", [](PointerWindow& w) { w.Press(); }, nullptr, nullptr, true}),
    [](const testing::TestParamInfo<PointerAcrossAPause>& info) { return testing_support::CaseName(info.param.name); });

}  // namespace
