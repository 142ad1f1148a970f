#pragma once
// Ads. Still partial: it counts the banner and interstitial requests of the
// flow; the SDK, pacing and the rewarded video come with the ads work.
#include "game/EngineTypes.h"
#include "game/SingleInstance.h"

namespace glowshot {

class AdManager : public SingleInstance<AdManager> {
public:
    int bannerRequests = 0;
    int interstitialRequests = 0;

    void RequestBanner() { ++bannerRequests; }
    void ShowInterstitialIfAllowed() { ++interstitialRequests; }
};

}  // namespace glowshot
