#pragma once
// The game's gateway to the ads SDK: a banner on the menu, paced
// interstitials, and the rewarded video that pays for the continue.
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/EngineTypes.h"
#include "engine/SingleInstance.h"
#include "device/AdsSdk.h"

namespace glowshot {

// The six ad unit identifiers (settings; these defaults are our own test units of the ads simulator).
struct AdUnitIds {
    std::string iosRewardedId = "glowshot-test-ios-rewarded";
    std::string androidRewardedId = "glowshot-test-android-rewarded";
    std::string iosInterstitialId = "glowshot-test-ios-interstitial";
    std::string androidInterstitialId = "glowshot-test-android-interstitial";
    std::string iosBannerId = "glowshot-test-ios-banner";
    std::string androidBannerId = "glowshot-test-android-banner";
};

class AdManager : public SingleInstance<AdManager> {
public:
    using Sdk = device::AdsSdk;
    using Notification = std::vector<std::function<void()>>;

    // Static, so code can subscribe before a manager exists. The registered manager empties the
    // lists when it is destroyed, and subscribers must then add themselves again.
    static inline Notification bannerClicked, interstitialStarted, interstitialFinished, rewardedVideoStarted;
    // The flag tells whether the reward was earned, and for the banner whether it has loaded
    // (true) or been destroyed (false).
    static inline std::vector<std::function<void(bool)>> rewardedVideoFinished, bannerViewChanged;

    explicit AdManager(AdUnitIds ids = {}) : ids_(std::move(ids)) {}

    // Null until the first RequestBanner; not reset by DestroyBanner.
    std::shared_ptr<Sdk::BannerView> bannerView;
    std::shared_ptr<Sdk::InterstitialAd> interstitial;
    // Points to the SDK's one shared object, set in Awake and not owned here.
    Sdk::RewardBasedVideoAd* rewardBasedVideo = nullptr;
    bool destroyedBeforeLoad = false;
    bool isAdRewarded = false;
    // Stamped by interstitials and rewarded videos alike.
    float lastAdShowTime = -std::numeric_limits<float>::infinity();  // real time
    float interstitialInterval = 60;                                  // seconds of real time
    // How often the flow asked (tests read these).
    int bannerRequests = 0;
    int interstitialRequests = 0;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void RequestBanner();
    std::pair<float, float> GetBannerSize() const;
    void DestroyBanner();
    void RequestInterstitial();
    // Where the flow asks for an interstitial; the test ad shows the name.
    static constexpr const char* kMenuReturn = "Back to the menu";
    static constexpr const char* kBetweenLevels = "Between levels";
    void ShowInterstitialIfAllowed(const char* placement);
    void ShowInterstitial(const char* placement);
    bool isInterstitialLoaded() const { return interstitial && interstitial->IsLoaded(); }
    bool canShowInterstitial() const;
    void RequestRewardBasedVideo();
    bool isRewardBasedVideoLoaded() const { return rewardBasedVideo && rewardBasedVideo->IsLoaded(); }
    void ShowRewardBasedVideo();
    static void SetRewardedVideoHandler(std::function<void(bool)> handler);

    const std::string& rewardedId() const { return _rewardedId; }

private:
    static void Raise(const Notification& n);
    void HandleOnBannerAdLoaded();
    void HandleOnBannerAdFailedToLoad(const std::string& message);
    void HandleOnBannerAdOpened();
    void HandleOnInterstitialAdLoaded();
    void HandleOnInterstitialAdFailedToLoad(const std::string& message);
    void HandleOnInterstitialAdOpened();
    void HandleOnInterstitialAdClosed();
    void HandleRewardBasedVideoLoaded();
    void HandleRewardBasedVideoFailedToLoad(const std::string& message);
    void HandleRewardBasedVideoOpened();
    void HandleRewardBasedVideoStarted();
    void HandleRewardBasedVideoRewarded(const Sdk::Reward& reward);
    void HandleRewardBasedVideoClosed();

    AdUnitIds ids_;
    // Empty until Start copies them from ids_, so a request made earlier would carry no id.
    std::string _rewardedId, _interstitialId, _bannerId;
};

}  // namespace glowshot
