/*
 * Plays the part of an ads SDK inside the process. Loads, openings, rewards and closings are
 * actions put in one queue with a due time, and Pump runs those that have come due, so an ad's
 * callbacks arrive from Pump and not from inside LoadAd or Show. The behaviour settings decide
 * latency, fill and how long an ad lasts. The clock, the queue and the random generator are shared
 * by every ad, and Reset puts them back to their start.
 */
#include "platform/AdsSdk.h"

#include <algorithm>
#include <random>

namespace glowshot::platform {

namespace {

struct Due {
    double at;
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
// The fixed seed makes a run of flaky fills repeat exactly for the same sequence of loads.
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

// Timed from the clock of the latest Pump. If Pump(5.0) runs an action due at 4.2 and that action
// queues another with a delay of 1, the new one is due at 6.0, not 5.2.
void AdsSdk::After(double seconds, std::function<void()> action) {
    Queue().push_back({now + seconds, Order()++, std::move(action)});
}

void AdsSdk::Pump(double realNow) {
    now = realNow;
    for (;;) {
        auto& q = Queue();
        // Searched afresh on each turn, because an action may have grown the queue. Equal times
        // fall back to the order of queuing, which Tap and Show rely on.
        auto next = std::min_element(q.begin(), q.end(), [](const Due& a, const Due& b) {
            return a.at < b.at || (a.at == b.at && a.order < b.order);
        });
        if (next == q.end() || next->at > realNow) return;
        // Moved out and erased before the call: an action that queues more can reallocate the
        // vector, and one that calls Reset empties it.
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
    RewardBasedVideoAd& video = RewardBasedVideoAd::Instance();
    // Assigned in place, so references from Instance() stay valid while its flags and handlers
    // return to their defaults.
    video = RewardBasedVideoAd();
}

int AdsSdk::pending() { return static_cast<int>(Queue().size()); }

bool AdsSdk::Fills() {
    switch (behaviour.fill) {
        case AdsBehaviour::Fill::Always: return true;
        case AdsBehaviour::Fill::Never: return false;
        case AdsBehaviour::Fill::Flaky:
            // A flakyFill of 0.25 fills about one load in four.
            return std::uniform_real_distribution<float>(0, 1)(Dice()) < behaviour.flakyFill;
    }
    return true;
}

AdsSdk::BannerView::BannerView(std::string id, int widthDp, int heightDp)
    : adUnitId(std::move(id)), widthDp_(widthDp), heightDp_(heightDp) {}

void AdsSdk::BannerView::LoadAd() {
    After(behaviour.loadLatency, shared_from_this(),
          [](BannerView& b) { Settle(b.loaded, b.OnAdLoaded, b.OnAdFailedToLoad); });
}

float AdsSdk::BannerView::GetWidthInPixels() const { return static_cast<float>(widthDp_) * behaviour.density; }
float AdsSdk::BannerView::GetHeightInPixels() const { return static_cast<float>(heightDp_) * behaviour.density; }

void AdsSdk::BannerView::Tap() {
    if (!loaded || destroyed) return;
    After(0, shared_from_this(), [](BannerView& b) { Raise(b.OnAdOpening); });
    After(0, shared_from_this(), [](BannerView& b) { Raise(b.OnAdLeavingApplication); });
}

void AdsSdk::InterstitialAd::LoadAd() {
    After(behaviour.loadLatency, shared_from_this(),
          [](InterstitialAd& ad) { Settle(ad.loaded_, ad.OnAdLoaded, ad.OnAdFailedToLoad); });
}

void AdsSdk::InterstitialAd::Show() {
    if (!loaded_) return;
    // One load pays for one show: a second Show does nothing until another load fills.
    loaded_ = false;
    ++shows;
    After(0, shared_from_this(), [](InterstitialAd& ad) { Raise(ad.OnAdOpening); });
    After(behaviour.interstitialLength, shared_from_this(), [](InterstitialAd& ad) { Raise(ad.OnAdClosed); });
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
        // Cleared before the handlers run, so a failure handler may call LoadAd again at once.
        loading_ = false;
        Settle(loaded_, OnAdLoaded, OnAdFailedToLoad);
    });
}

void AdsSdk::RewardBasedVideoAd::Show() {
    if (!loaded_) return;
    loaded_ = false;
    ++shows;
    After(0, [this] { Raise(OnAdOpening); });
    After(0, [this] { Raise(OnAdStarted); });
    if (behaviour.viewer == AdsBehaviour::Viewer::WatchToEnd) {
        // The reward is queued ahead of the closing due at the same moment, so OnAdRewarded comes
        // before OnAdClosed.
        After(behaviour.videoLength, [this] {
            if (OnAdRewarded) OnAdRewarded(Reward{"coins", 1});
        });
        After(behaviour.videoLength, [this] { Raise(OnAdClosed); });
    } else {
        // A viewer who leaves early closes a 30 second video after 10 and gets no reward.
        After(behaviour.videoLength / 3, [this] { Raise(OnAdClosed); });
    }
}

}  // namespace glowshot::platform
