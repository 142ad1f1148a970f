#pragma once
// What the ads SDK shows, as screen UI on its own canvas above the game's:
// the test banner at the bottom, the test interstitial and the rewarded
// video with its progress bar. Each full-screen ad has a close button that
// ends it at once (a rewarded video closed so grants no reward); tapping
// the banner opens its ad. The SDK's sizes are pixels of the phone screen,
// which the reference canvas stands for, so they are canvas units here.
#include "engine/EngineTypes.h"

namespace engine {
class UIText;
class UIImage;
}  // namespace engine

namespace glowshot {

class AdOverlay : public engine::Component {
public:
    static constexpr int kSortingOrder = 100;  // above every game screen

    GameObject* banner = nullptr;
    GameObject* interstitial = nullptr;
    GameObject* rewardedVideo = nullptr;
    engine::UIText* interstitialPlacementText = nullptr;  // where the game showed it
    engine::UIImage* videoProgressBar = nullptr;
    engine::UIText* videoTimeText = nullptr;

    // Builds the overlay's objects under this component's canvas object.
    void Awake() override;
    // Mirrors the SDK's state: what shows, where, and how far a video has run.
    void Update() override;

private:
    void ShowBanner();
    void ShowFullScreen();
};

}  // namespace glowshot
