/*
 * Keeps banner, interstitial and rewarded-video ads loaded, shown and reported for one manager
 * that survives scene changes. Start wires the SDK's events to the handlers and requests the first
 * two full-screen ads; from then on Update pumps the SDK, which is when those handlers run. They
 * pass events on to the game's listener lists and to analytics, and closing a full-screen ad
 * requests the next one. Interstitials and rewarded videos share one time stamp, so showing either
 * restarts the wait before the next interstitial.
 */
#include "services/AdManager.h"

#include <fmt/format.h>

#include "game/flow/GameManager.h"
#include "game/level/LevelManager.h"
#include "services/AnalyticsManager.h"

namespace glowshot {

namespace {
constexpr int kBannerWidthDp = 320, kBannerHeightDp = 50;  // the standard banner
}

// Runs over a copy of the list, so a listener may add or remove listeners while it is being
// called. Such changes count from the next raise.
void AdManager::Raise(const Notification& n) {
    const auto listeners = n;
    for (const auto& f : listeners) f();
}

void AdManager::Awake() {
    // A second manager removes its own object and returns before it registers or takes hold of the
    // SDK's video object.
    if (instance && instance != this) {
        scene().Destroy(*gameObject);
        return;
    }
    gameObject->dontDestroyOnLoad = true;
    SingleInstance::Awake();
    rewardBasedVideo = &Sdk::RewardBasedVideoAd::Instance();
}

void AdManager::OnDestroy() {
    // A duplicate being destroyed passes through here as well, and must not wipe the handlers of
    // the manager that stays.
    if (instance == this) {
        // No handler outlives its manager.
        if (rewardBasedVideo) *rewardBasedVideo = Sdk::RewardBasedVideoAd();
        for (auto* n : {&bannerClicked, &interstitialStarted, &interstitialFinished, &rewardedVideoStarted}) n->clear();
        rewardedVideoFinished.clear();
        bannerViewChanged.clear();
    }
    SingleInstance::OnDestroy();
}

void AdManager::Start() {
    // A duplicate left Awake before rewardBasedVideo was set, so it must not reach the dereference
    // below.
    if (instance != this) return;
    Sdk::RewardBasedVideoAd& video = *rewardBasedVideo;
    video.OnAdLoaded = [this] { HandleRewardBasedVideoLoaded(); };
    video.OnAdFailedToLoad = [this](const std::string& m) { HandleRewardBasedVideoFailedToLoad(m); };
    video.OnAdOpening = [this] { HandleRewardBasedVideoOpened(); };
    video.OnAdStarted = [this] { HandleRewardBasedVideoStarted(); };
    video.OnAdRewarded = [this](const Sdk::Reward& r) { HandleRewardBasedVideoRewarded(r); };
    video.OnAdClosed = [this] { HandleRewardBasedVideoClosed(); };
    video.OnAdLeavingApplication = [] { Debug::Log("HandleRewardBasedVideoLeftApplication event received"); };
    // The ids have to be in place before the requests below, which read them. No banner is
    // requested here.
    _rewardedId = ids_.androidRewardedId;
    _bannerId = ids_.androidBannerId;
    _interstitialId = ids_.androidInterstitialId;
    RequestRewardBasedVideo();
    RequestInterstitial();
}

void AdManager::Update() {
    // The SDK's notifications reach the handlers here, on the main thread.
    Sdk::Pump(Time::realtimePrecise());
}

// Banner --------------------------------------------------------------------

void AdManager::RequestBanner() {
    ++bannerRequests;
    Debug::Log("Banner Requestet");
    // DestroyBanner leaves this flag set, even for a banner that had loaded. Without the reset,
    // the new banner would be removed as soon as it arrived.
    destroyedBeforeLoad = false;
    bannerView = std::make_shared<Sdk::BannerView>(_bannerId, kBannerWidthDp, kBannerHeightDp);
    // The handlers are attached before LoadAd, so no result can arrive unheard.
    bannerView->OnAdLoaded = [this] { HandleOnBannerAdLoaded(); };
    bannerView->OnAdFailedToLoad = [this](const std::string& m) { HandleOnBannerAdFailedToLoad(m); };
    bannerView->OnAdOpening = [this] { HandleOnBannerAdOpened(); };
    bannerView->OnAdClosed = [] { Debug::Log("HandleAdClosed event received"); };
    bannerView->OnAdLeavingApplication = [] { Debug::Log("HandleAdLeavingApplication event received"); };
    bannerView->LoadAd();
}

void AdManager::HandleOnBannerAdLoaded() {
    Debug::Log("HandleAdLoaded event received");
    // Loading takes time, and the game may drop the banner meanwhile. A request followed by
    // DestroyBanner leaves the flag true, so the late banner is destroyed here and listeners are
    // never told that it is showing.
    if (destroyedBeforeLoad) {
        destroyedBeforeLoad = false;
        DestroyBanner();
        return;
    }
    for (const auto& f : std::vector(bannerViewChanged)) f(true);
}

void AdManager::HandleOnBannerAdFailedToLoad(const std::string& message) {
    Debug::Log("HandleFailedToReceiveAd Banner event received with message: " + message);
}

void AdManager::HandleOnBannerAdOpened() {
    Debug::Log("HandleAdOpened event received");
    Raise(bannerClicked);
    AnalyticsManager::BannerAdClick();
}

// Listeners hear false on each call, whether or not a banner was up, so they must cope with
// hearing it twice.
void AdManager::DestroyBanner() {
    destroyedBeforeLoad = true;
    if (bannerView) bannerView->Destroy();
    for (const auto& f : std::vector(bannerViewChanged)) f(false);
}

// Gives pixels, not the dp used to request the banner, and a pair of zeros before the first
// request.
std::pair<float, float> AdManager::GetBannerSize() const {
    if (!bannerView) return {0, 0};
    return {bannerView->GetWidthInPixels(), bannerView->GetHeightInPixels()};
}

// Interstitial --------------------------------------------------------------

void AdManager::RequestInterstitial() {
    interstitial = std::make_shared<Sdk::InterstitialAd>(_interstitialId);
    interstitial->OnAdLoaded = [] { Debug::Log("HandleAdLoaded event received"); };
    interstitial->OnAdFailedToLoad = [this](const std::string& m) { HandleOnInterstitialAdFailedToLoad(m); };
    interstitial->OnAdOpening = [this] { HandleOnInterstitialAdOpened(); };
    interstitial->OnAdClosed = [this] { HandleOnInterstitialAdClosed(); };
    interstitial->OnAdLeavingApplication = [] { Debug::Log("HandleAdLeavingApplication event received"); };
    interstitial->LoadAd();
}

bool AdManager::canShowInterstitial() const {
    return interstitialInterval < Time::realtimeSinceStartup() - lastAdShowTime;
}

// Works on the registered instance, so a manager must be awake. The counter includes calls that
// end up showing nothing.
void AdManager::ShowInterstitialIfAllowed(const char* placement) {
    ++interstitialRequests;
    AdManager& self = *instance;
    if (self.canShowInterstitial()) self.ShowInterstitial(placement);
}

void AdManager::ShowInterstitial(const char* placement) {
    // With no ad ready it returns without touching lastAdShowTime, so a missed chance does not
    // restart the wait. The interval is not checked here but in ShowInterstitialIfAllowed.
    if (!interstitial || !interstitial->IsLoaded()) return;
    interstitial->Show(placement);
    lastAdShowTime = Time::realtimeSinceStartup();
    Raise(interstitialStarted);
}

void AdManager::HandleOnInterstitialAdLoaded() { Debug::Log("HandleAdLoaded event received"); }

void AdManager::HandleOnInterstitialAdFailedToLoad(const std::string& message) {
    Debug::Log("HandleFailedToReceiveAd Interstitial event received with message: " + message);
}

void AdManager::HandleOnInterstitialAdOpened() {
    Debug::Log("HandleAdOpened event received");
    AnalyticsManager::IntersAdStarted(GameManager::instance->level, LevelManager::instance->lastLevelIndex);
}

void AdManager::HandleOnInterstitialAdClosed() {
    Debug::Log("HandleAdClosed event received");
    // The next ad is requested before the listeners run, so interstitial already refers to the new
    // one when they are told.
    RequestInterstitial();
    Raise(interstitialFinished);
    AnalyticsManager::IntersAdFinished();
}

// Rewarded video ------------------------------------------------------------

void AdManager::RequestRewardBasedVideo() {
    if (rewardBasedVideo) rewardBasedVideo->LoadAd(_rewardedId);
}

// When no video is ready, this only asks for one: nothing is shown and the finished handler is not
// called. Callers waiting for a result should check isRewardBasedVideoLoaded first.
void AdManager::ShowRewardBasedVideo() {
    if (!isRewardBasedVideoLoaded()) {
        RequestRewardBasedVideo();
        return;
    }
    rewardBasedVideo->Show();
    lastAdShowTime = Time::realtimeSinceStartup();
    Raise(rewardedVideoStarted);
}

// Replaces the previous handler, so one video cannot also answer an earlier offer. The handler
// must be callable, as an empty function would throw when the video closes.
void AdManager::SetRewardedVideoHandler(std::function<void(bool)> handler) {
    rewardedVideoFinished.clear();
    rewardedVideoFinished.push_back(std::move(handler));
}

void AdManager::HandleRewardBasedVideoLoaded() {
    Debug::Log("HandleRewardBasedVideoLoaded event received");
    Debug::Log("HandleRewardBasedVideoLoaded event received");
}

void AdManager::HandleRewardBasedVideoFailedToLoad(const std::string& message) {
    Debug::Log("HandleRewardBasedVideoFailedToLoad event received with message: " + message);
}

void AdManager::HandleRewardBasedVideoOpened() {
    Debug::Log("HandleRewardBasedVideoOpened event received");
    // Cleared at each opening, so a reward from an earlier video cannot count for this one.
    isAdRewarded = false;
}

void AdManager::HandleRewardBasedVideoStarted() {
    Debug::Log("HandleRewardBasedVideoStarted event received");
    AnalyticsManager::RewardedAdStarted(GameManager::instance->level,
                                        LevelManager::instance->currentLevelTurnObjectIndex);
}

void AdManager::HandleRewardBasedVideoRewarded(const Sdk::Reward& reward) {
    isAdRewarded = true;
    Debug::Log(fmt::format("HandleRewardBasedVideoRewarded event received for {} {}", reward.amount, reward.type));
}

// The result is handed out at closing, not when the reward arrives, so handlers hear one answer
// per video. Closed early, the flag is still false from the opening and they get false; after a
// reward they get true.
void AdManager::HandleRewardBasedVideoClosed() {
    // Read once up front, so handlers and analytics report the same result even if a handler
    // changes the flag.
    const bool rewarded = isAdRewarded;
    // The copy lets a handler call SetRewardedVideoHandler, which clears the list, in the middle
    // of this loop.
    for (const auto& f : std::vector(rewardedVideoFinished)) f(rewarded);
    AnalyticsManager::RewardedAdFinished(rewarded);
    RequestRewardBasedVideo();
    Debug::Log("HandleRewardBasedVideoClosed event received");
}

}  // namespace glowshot
