/*
 * Runs simulated ads on one shared queue of timed actions: loading, showing and tapping put their
 * notifications there through After, and Pump runs those that are due on its caller's thread.
 * Nothing queued is delivered until Pump is called. One full-screen slot is shared by
 * interstitials and the rewarded video; each show takes a new generation number, and its scheduled
 * end acts only while StillShowing accepts that number.
 */
#include "device/AdsSdk.h"

#include <algorithm>
#include <random>

#include "engine/Screen.h"

namespace glowshot::device {

namespace {

struct Due {
    double at;
    // Breaks ties between equal times, so actions due together run in the order they were queued.
    long order;
    std::function<void()> action;
};

std::vector<Due>& Queue() {
    static std::vector<Due> queue;
    return queue;
}
long& Order() {
    static long order = 0;
    return order;
}
std::mt19937& Dice() {
    static std::mt19937 dice(12345);
    return dice;
}

void Raise(const std::function<void()>& f) {
    if (f) f();
}

// The end of a load: filled or not, as the behaviour decides.
void Settle(bool& loaded, const std::function<void()>& onLoaded,
            const std::function<void(const std::string&)>& onFailed) {
    if (AdsSdk::Fills()) {
        loaded = true;
        Raise(onLoaded);
    } else if (onFailed) {
        onFailed("No fill");
    }
}

}  // namespace

void AdsSdk::After(double seconds, std::function<void()> action) {
    // Counts from the last pumped time, not from a clock read here, so a delay asked for between
    // two pumps starts at the earlier one.
    Queue().push_back({now + seconds, Order()++, std::move(action)});
}

void AdsSdk::Pump(double realNow) {
    now = realNow;
    for (;;) {
        auto& q = Queue();
        auto next = std::min_element(q.begin(), q.end(), [](const Due& a, const Due& b) {
            return a.at < b.at || (a.at == b.at && a.order < b.order);
        });
        if (next == q.end() || next->at > realNow) return;
        // Moved out and erased before the call, because the action may push to the queue and
        // invalidate the iterator. An action it queues with zero delay is due at once and runs in
        // this same Pump.
        auto action = std::move(next->action);
        q.erase(next);
        action();  // may queue more
    }
}

void AdsSdk::Reset() {
    Queue().clear();
    Order() = 0;
    now = 0;
    Dice().seed(12345);
    EndFullScreen();
    // Raised rather than zeroed, so a number handed out before the reset can't match a later ad.
    ++generation_;
    shownBanner_.reset();
    RewardBasedVideoAd& video = RewardBasedVideoAd::Instance();
    // Assigned in place, so references from Instance stay valid, but the handlers and the counts
    // of shows and loads are cleared as well.
    video = RewardBasedVideoAd();
}

int AdsSdk::pending() { return static_cast<int>(Queue().size()); }

bool AdsSdk::Fills() {
    switch (behaviour.fill) {
        case AdsBehaviour::Fill::Always: return true;
        case AdsBehaviour::Fill::Never: return false;
        case AdsBehaviour::Fill::Flaky: {
            // Drawn even when fillDraw will answer instead, so the generator advances by the same
            // steps either way.
            const bool drawn = std::uniform_real_distribution<float>(0, 1)(Dice()) < behaviour.flakyFill;
            return fillDraw ? fillDraw(drawn) : drawn;
        }
    }
    return true;
}

long AdsSdk::StartFullScreen(FullScreen::Kind kind, double length, std::function<void()> close,
                             std::string placement) {
    fullScreen_ = FullScreen{kind, now, length, std::move(placement)};
    closeShown_ = std::move(close);
    return ++generation_;
}

bool AdsSdk::StillShowing(long generation) {
    // The kind is tested too, because EndFullScreen leaves the generation as it is: an ad that has
    // ended still has a matching number.
    return generation == generation_ && fullScreen_.kind != FullScreen::Kind::None;
}

void AdsSdk::EndFullScreen() {
    fullScreen_ = {};
    closeShown_ = nullptr;
}

float AdsSdk::fullScreenProgress() {
    // Also keeps a zero length out of the division. A 3 s video shown at 10 gives 0.5 when the
    // pumped time is 11.5.
    if (fullScreen_.kind == FullScreen::Kind::None || fullScreen_.length <= 0) return 0;
    return static_cast<float>(std::clamp((now - fullScreen_.since) / fullScreen_.length, 0.0, 1.0));
}

void AdsSdk::CloseFullScreen() {
    if (fullScreen_.kind == FullScreen::Kind::None) return;
    // Taken out first, since EndFullScreen clears closeShown_.
    auto close = std::move(closeShown_);
    ++generation_;  // what it had scheduled (the reward, its own close) no longer comes
    EndFullScreen();
    if (close) After(0, std::move(close));
}

std::shared_ptr<AdsSdk::BannerView> AdsSdk::shownBanner() {
    auto banner = shownBanner_.lock();
    return banner && banner->loaded && !banner->destroyed ? banner : nullptr;
}

AdsSdk::BannerView::BannerView(std::string id, int widthDp, int heightDp)
    : adUnitId(std::move(id)), widthDp_(widthDp), heightDp_(heightDp) {}

void AdsSdk::BannerView::LoadAd() {
    // The banner must be owned by a shared_ptr for shared_from_this; the queue holds it only
    // weakly, so a banner released before its load ends gets no notification.
    After(behaviour.loadLatency, shared_from_this(), [](BannerView& b) {
        Settle(b.loaded, b.OnAdLoaded, b.OnAdFailedToLoad);
        if (b.loaded) shownBanner_ = b.weak_from_this();
    });
}

// The phone's pixels are the canvas's units (the reference canvas stands for
// its screen), so a dp is as many of them as the window's density makes it.
float AdsSdk::BannerView::GetWidthInPixels() const { return static_cast<float>(widthDp_) * engine::Screen::canvasUnitsPerDp(); }
float AdsSdk::BannerView::GetHeightInPixels() const { return static_cast<float>(heightDp_) * engine::Screen::canvasUnitsPerDp(); }

void AdsSdk::BannerView::Tap() {
    if (!loaded || destroyed) return;
    After(0, shared_from_this(), [](BannerView& b) { Raise(b.OnAdOpening); });
    After(0, shared_from_this(), [](BannerView& b) { Raise(b.OnAdLeavingApplication); });
}

void AdsSdk::InterstitialAd::LoadAd() {
    After(behaviour.loadLatency, shared_from_this(),
          [](InterstitialAd& ad) { Settle(ad.loaded_, ad.OnAdLoaded, ad.OnAdFailedToLoad); });
}

void AdsSdk::InterstitialAd::Show(std::string placement) {
    if (!loaded_) return;
    // One load pays for one show; another needs LoadAd again.
    loaded_ = false;
    ++shows;
    std::weak_ptr<InterstitialAd> self = weak_from_this();
    auto close = [self] {
        if (auto ad = self.lock()) Raise(ad->OnAdClosed);
    };
    const long shown =
        StartFullScreen(FullScreen::Kind::Interstitial, behaviour.interstitialLength, close, std::move(placement));
    After(0, shared_from_this(), [](InterstitialAd& ad) { Raise(ad.OnAdOpening); });
    // Queued without tying it to the ad object: if the ad is released while showing, the screen is
    // still cleared and only OnAdClosed is dropped.
    After(behaviour.interstitialLength, [shown, close] {
        if (!StillShowing(shown)) return;
        EndFullScreen();
        close();
    });
}

AdsSdk::RewardBasedVideoAd& AdsSdk::RewardBasedVideoAd::Instance() {
    static RewardBasedVideoAd video;
    return video;
}

void AdsSdk::RewardBasedVideoAd::LoadAd(const std::string&) {
    if (loading_ || loaded_) return;
    loading_ = true;
    ++loads;
    After(behaviour.loadLatency, [this] {
        // Cleared before the handlers run, so OnAdFailedToLoad can call LoadAd again straight
        // away.
        loading_ = false;
        Settle(loaded_, OnAdLoaded, OnAdFailedToLoad);
    });
}

void AdsSdk::RewardBasedVideoAd::Show() {
    if (!loaded_) return;
    loaded_ = false;
    ++shows;
    auto close = [this] { Raise(OnAdClosed); };
    const long shown = StartFullScreen(FullScreen::Kind::RewardedVideo, behaviour.videoLength, close);
    After(0, [this] { Raise(OnAdOpening); });
    After(0, [this] { Raise(OnAdStarted); });
    if (behaviour.viewer == AdsBehaviour::Viewer::WatchToEnd) {
        // Queued before the close at the same due time, so the reward comes first; after the close
        // StillShowing would refuse it.
        After(behaviour.videoLength, [this, shown] {
            if (StillShowing(shown) && OnAdRewarded) OnAdRewarded(Reward{"coins", 1});
        });
        After(behaviour.videoLength, [shown, close] {
            if (!StillShowing(shown)) return;
            EndFullScreen();
            close();
        });
    } else {
        // Closes a third of the way in, at 1 s of a 3 s video, with no reward queued.
        After(behaviour.videoLength / 3, [shown, close] {
            if (!StillShowing(shown)) return;
            EndFullScreen();
            close();
        });
    }
}

}  // namespace glowshot::device
