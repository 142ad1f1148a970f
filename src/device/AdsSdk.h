#pragma once
// The ads SDK simulator: banner, interstitial and rewarded video with the
// SDK's operations and notifications. Fill (always, never, flaky), load
// latency and the viewer (watches to the end, or closes early) are settings,
// so every path can be driven. Notifications are queued on real time and
// delivered by Pump(), which the main thread calls each frame. What is on
// screen (the banner, a full-screen ad and how far it has run) is readable,
// so a window can draw it, and the viewer can close a full-screen ad early.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace glowshot::device {

struct AdsBehaviour {
    enum class Fill { Always, Never, Flaky };
    enum class Viewer { WatchToEnd, CloseEarly };
    Fill fill = Fill::Always;
    Viewer viewer = Viewer::WatchToEnd;
    double loadLatency = 0.5;       // seconds of real time until loaded or failed
    double interstitialLength = 1;  // seconds the viewer looks at an interstitial
    double videoLength = 3;         // seconds of a rewarded video
    float flakyFill = 0.5f;         // share of loads that fill when flaky
};

// The full-screen ad the viewer is looking at.
struct AdsFullScreen {
    enum class Kind { None, Interstitial, RewardedVideo };
    Kind kind = Kind::None;
    double since = 0;   // real time it was shown
    double length = 0;  // seconds it lasts when watched to its end
    std::string placement;  // where the game showed it ("Between levels"); the test ad says so
};

class AdsSdk {
public:
    static inline AdsBehaviour behaviour;

    // Delivers the notifications that are due at this real time, in order.
    static void Pump(double realNow);
    // Drops what is queued and the video's state; the behaviour stays as set.
    static void Reset();
    static int pending();

    struct Reward {
        std::string type;
        double amount;
    };

    class BannerView : public std::enable_shared_from_this<BannerView> {
    public:
        BannerView(std::string adUnitId, int widthDp, int heightDp);
        std::function<void()> OnAdLoaded, OnAdOpening, OnAdClosed, OnAdLeavingApplication;
        std::function<void(const std::string&)> OnAdFailedToLoad;
        void LoadAd();
        float GetWidthInPixels() const;
        float GetHeightInPixels() const;
        void Destroy() { destroyed = true; }
        // The viewer taps it: it opens its ad.
        void Tap();
        bool destroyed = false;
        bool loaded = false;
        const std::string adUnitId;

    private:
        int widthDp_, heightDp_;
    };

    class InterstitialAd : public std::enable_shared_from_this<InterstitialAd> {
    public:
        explicit InterstitialAd(std::string adUnitId) : adUnitId(std::move(adUnitId)) {}
        std::function<void()> OnAdLoaded, OnAdOpening, OnAdClosed, OnAdLeavingApplication;
        std::function<void(const std::string&)> OnAdFailedToLoad;
        void LoadAd();
        bool IsLoaded() const { return loaded_; }
        // Shows it at the game's placement, which the test ad names.
        void Show(std::string placement);
        const std::string adUnitId;
        int shows = 0;

    private:
        bool loaded_ = false;
    };

    class RewardBasedVideoAd {
    public:
        static RewardBasedVideoAd& Instance();
        std::function<void()> OnAdLoaded, OnAdOpening, OnAdStarted, OnAdClosed, OnAdLeavingApplication;
        std::function<void(const std::string&)> OnAdFailedToLoad;
        std::function<void(const Reward&)> OnAdRewarded;
        void LoadAd(const std::string& adUnitId);
        bool IsLoaded() const { return loaded_; }
        void Show();
        int shows = 0;
        int loads = 0;

    private:
        bool loaded_ = false;
        bool loading_ = false;
    };

    // Queues an action at a real time from now (the SDK's own thread, in effect).
    static void After(double seconds, std::function<void()> action);
    // The same for an ad object, dropped if the object is gone by then.
    template <class T, class F>
    static void After(double seconds, const std::shared_ptr<T>& ad, F action) {
        After(seconds, [weak = std::weak_ptr<T>(ad), action] {
            if (auto strong = weak.lock()) action(*strong);
        });
    }
    static bool Fills();
    // Sees each flaky fill as it is drawn and may answer in its place: a
    // recorder keeps the draws, a replay gives the recorded ones back (the
    // standard library's distributions differ between vendors). Null: the draw stands.
    static inline std::function<bool(bool drawn)> fillDraw;
    static inline double now = 0;  // real time as last pumped

    using FullScreen = AdsFullScreen;
    static const FullScreen& fullScreen() { return fullScreen_; }
    // 0 to 1: how far the full-screen ad has run at the last pumped time.
    static float fullScreenProgress();
    // The viewer closes the full-screen ad now: a rewarded video closed this
    // way grants no reward. Its notifications come with the next Pump.
    static void CloseFullScreen();
    // The banner at the bottom of the screen: the newest one loaded and not
    // destroyed; null when there is none.
    static std::shared_ptr<BannerView> shownBanner();

private:
    // A full-screen ad starts; its own scheduled notifications check the
    // generation, so an early close cancels them.
    static long StartFullScreen(FullScreen::Kind kind, double length, std::function<void()> close,
                                std::string placement = {});
    static bool StillShowing(long generation);
    static void EndFullScreen();

    static inline FullScreen fullScreen_{};
    static inline long generation_ = 0;
    static inline std::function<void()> closeShown_;  // raises the shown ad's close
    static inline std::weak_ptr<BannerView> shownBanner_;
};

}  // namespace glowshot::device
