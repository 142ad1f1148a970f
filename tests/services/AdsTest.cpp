/*
 * Checks when ads may be shown and what comes back from them, against a simulated ad SDK whose
 * fill and viewer behaviour the tests set. Requests, loads and closes are answered over later
 * frames, so the tests act, run the game for a while and then read the manager's state, its
 * callbacks, the log or the analytics records.
 */
#include <gtest/gtest.h>

#include "analytics/Analytics.h"
#include "services/AdManager.h"
#include "support/GameFixture.h"

using namespace glowshot;
using device::AdsBehaviour;

class AdsTest : public testing_support::GameFixture {
protected:
    // Looks the instance up at each call, so nothing is held across a Relaunch.
    AdManager& ads() { return *AdManager::instance; }
    // The count belongs to the current ad object, so it is 0 again once a new interstitial has
    // taken the place of a shown one.
    int Shown() { return ads().interstitial ? ads().interstitial->shows : 0; }
    // Runs to a given real time (headless real time follows the frames).
    void RunTo(double seconds) { RunFor(seconds - engine::Time::realtimePrecise()); }
};

TEST_F(AdsTest, InterstitialPacingIsStrictAndSharedWithTheRewardedVideo) {
    ads().interstitialInterval = 60;
    RunTo(100);
    // Keeps the first ad itself, because the manager's member holds another one by the time Shown
    // is read below.
    auto first = ads().interstitial;
    ads().ShowInterstitialIfAllowed(AdManager::kBetweenLevels);
    EXPECT_EQ(first->shows, 1) << "the first call after start always passes";
    EXPECT_NEAR(ads().lastAdShowTime, 100, 0.02);
    RunTo(130);
    ads().ShowRewardBasedVideo();  // pushes the next interstitial to after 190 s
    // At 170 s only 40 s have passed since the video at 130 s, so the interval of 60 refuses,
    // although 70 s have passed since the interstitial.
    RunTo(170);
    ads().ShowInterstitialIfAllowed(AdManager::kBetweenLevels);
    EXPECT_EQ(Shown(), 0);
    // No frame runs from here to the end, so the clock stands still: first exactly 60 s have
    // passed, then 60.1 s after the subtraction.
    ads().lastAdShowTime = static_cast<float>(engine::Time::realtimeSinceStartup()) - 60;
    ads().ShowInterstitialIfAllowed(AdManager::kBetweenLevels);
    EXPECT_EQ(Shown(), 0) << "exactly the interval is refused";
    ads().lastAdShowTime -= 0.1f;
    ads().ShowInterstitialIfAllowed(AdManager::kBetweenLevels);
    EXPECT_EQ(Shown(), 1);
}

TEST_F(AdsTest, AnInterstitialThatFailedToLoadIsNeverShownOrRequestedAgain) {
    AdsBehaviour& b = device::AdsSdk::behaviour;
    // Set before Relaunch, so that the request made at start-up is the one that fails.
    b.fill = AdsBehaviour::Fill::Never;
    Relaunch();
    engine::LogCapture log;
    RunFor(2);
    EXPECT_TRUE(log.Contains("HandleFailedToReceiveAd Interstitial event received with message: No fill"));
    // From here a new request would be filled, so an interstitial still missing after two seconds
    // shows that none was made.
    b.fill = AdsBehaviour::Fill::Always;
    ads().ShowInterstitialIfAllowed(AdManager::kBetweenLevels);
    RunFor(2);
    EXPECT_EQ(Shown(), 0);
    EXPECT_FALSE(ads().isInterstitialLoaded());
}

TEST_F(AdsTest, TheRewardedResultReachesContinueGame) {
    const struct { AdsBehaviour::Viewer viewer; bool rewarded; } cases[] = {
        {AdsBehaviour::Viewer::WatchToEnd, true}, {AdsBehaviour::Viewer::CloseEarly, false}};
    for (const auto& c : cases) {
        Relaunch();
        device::AdsSdk::behaviour.viewer = c.viewer;
        RunFor(1);
        gm().StartGame();
        ASSERT_TRUE(RunUntilPlay());
        gm().EndGame();
        engine::LogCapture log;
        std::vector<bool> results;
        // Drops the listeners already registered, so the result is acted on by the handler set
        // below.
        AdManager::rewardedVideoFinished.clear();
        ads().ShowRewardBasedVideo();
        // Setting the handler after the show call is early enough, because no frame has run in
        // between and the result comes during the frames that follow.
        AdManager::SetRewardedVideoHandler([&](bool r) {
            results.push_back(r);
            gm().ContinueGame(r);
        });
        RunFor(4);
        // Exactly one result is expected, so a second callback fails the test as well.
        ASSERT_EQ(results, std::vector<bool>{c.rewarded});
        EXPECT_EQ(state(), c.rewarded ? GameState::GamePlay : GameState::Dead);
        EXPECT_TRUE(log.Contains("HandleRewardBasedVideoClosed event received"));
        EXPECT_EQ(log.Contains("HandleRewardBasedVideoRewarded event received for 1 coins"), c.rewarded);
        const auto& log2 = Zentrofa::Analytics::Analytics::EventLog();
        // The closing brace makes Success the record's last field, as in
        // "Adtype":"Rewarded","Success":1}.
        const std::string finished = std::string("\"Adtype\":\"Rewarded\",\"Success\":") + (c.rewarded ? "1" : "0") + "}";
        EXPECT_TRUE(std::any_of(log2.begin(), log2.end(), [&](const std::string& r) { return r.find(finished) != std::string::npos; }));
        RunFor(1);
        EXPECT_TRUE(ads().isRewardBasedVideoLoaded()) << "the next video was asked for";
    }
}

TEST_F(AdsTest, ABannerThatLoadsAfterItWasDestroyedIsDestroyedAtOnce) {
    EXPECT_EQ(ads().GetBannerSize(), std::make_pair(0.0f, 0.0f));
    std::vector<bool> changes;
    AdManager::bannerViewChanged.push_back([&](bool v) { changes.push_back(v); });
    ads().RequestBanner();
    // The banner is destroyed while its load is still under way. That reports the first false, and
    // the load arriving later reports the second.
    ads().DestroyBanner();
    RunFor(1);
    EXPECT_EQ(changes, (std::vector<bool>{false, false})) << "the late load is destroyed, and says so";
    ads().RequestBanner();
    RunFor(1);
    EXPECT_EQ(changes, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(ads().GetBannerSize(), std::make_pair(640.0f, 100.0f));
    engine::LogCapture log;
    ads().bannerView->Tap();
    Step();
    EXPECT_TRUE(log.Contains("HandleAdOpened event received"));
}

TEST_F(AdsTest, AVideoClosedEarlyAfterARewardedOneIsNotRewarded) {
    std::vector<bool> results;
    AdManager::SetRewardedVideoHandler([&](bool r) { results.push_back(r); });
    // Both videos run in the same game without a relaunch, so a reward flag left set by the first
    // would show up in the second result.
    for (auto viewer : {AdsBehaviour::Viewer::WatchToEnd, AdsBehaviour::Viewer::CloseEarly}) {
        device::AdsSdk::behaviour.viewer = viewer;
        ASSERT_TRUE(RunUntil([&] { return ads().isRewardBasedVideoLoaded(); }, 5));
        ads().ShowRewardBasedVideo();
        RunFor(4);
    }
    EXPECT_EQ(results, (std::vector<bool>{true, false})) << "the reward of the first video is not carried over";
}
