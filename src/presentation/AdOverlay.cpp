#include "presentation/AdOverlay.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/ui/UI.h"
#include "engine/ui/UIBuilder.h"
#include "device/AdsSdk.h"

namespace glowshot {

using engine::UIRect;
using namespace engine::UIBuilder;
using Sdk = device::AdsSdk;

namespace {

constexpr Color kAdInk{0.10f, 0.10f, 0.12f, 1};
constexpr Color kAdPaper{0.94f, 0.94f, 0.90f, 1};
constexpr Color kTestMark{1.00f, 0.80f, 0.10f, 1};  // the yellow every test ad carries
constexpr Color kBackdrop{0.02f, 0.02f, 0.04f, 0.96f};





// A full-screen ad: a backdrop that takes every touch, the test mark, a title and a close button.
GameObject& FullScreenAd(Scene& scene, const char* name, GameObject& canvas, const char* title, const char* closeName) {
    GameObject& ad = Node(scene, name, canvas);
    RectOf(ad).Stretch();
    Image(ad, kBackdrop);
    // The callers find this node by its name to add their own texts, so the name must stay in step
    // with the lookups in Awake.
    GameObject& card = Node(scene, "Card", ad);
    RectOf(card).Place({0.5f, 0.5f}, {900, 1100}, {0, 40, 0});
    Image(card, kAdPaper, "rounded");
    GameObject& mark = Node(scene, "TestMark", card);
    RectOf(mark).Place({0.5f, 1}, {420, 110}, {0, -110, 0});
    Image(mark, kTestMark, "rounded");
    Text(scene, "TestMarkText", mark, {0.5f, 0.5f}, {0, 0, 0}, {420, 110}, 64, kAdInk, "TEST AD");
    Text(scene, "Title", card, {0.5f, 1}, {0, -300, 0}, {860, 100}, 76, kAdInk, title);
    GameObject& close = Node(scene, closeName, ad);
    RectOf(close).Place({1, 1}, {140, 140}, {-100, -100, 0});
    Image(close, {1, 1, 1, 0.9f}, "circle");
    GameObject& cross = Node(scene, "Cross", close);
    RectOf(cross).Stretch(38);
    // The cross covers the middle of the button, so it must let touches through to it.
    Image(cross, kAdInk, "cross").raycastTarget = false;
    // Both kinds of ad share this handler; the SDK knows which one is showing and what closing it
    // means.
    close.AddComponent<UIButton>().onClick = [] { Sdk::CloseFullScreen(); };
    // Hidden until ShowFullScreen finds an ad of this kind.
    ad.SetActive(false);
    return ad;
}

}  // namespace

void AdOverlay::Awake() {
    Scene& s = scene();
    GameObject& canvas = *gameObject;

    banner = &Node(s, "TestBanner", canvas);
    RectOf(*banner).Place({0.5f, 0}, {640, 100}).pivot = {0.5f, 0};
    Image(*banner, kAdPaper);
    GameObject& bannerMark = Node(s, "TestMark", *banner);
    RectOf(bannerMark).anchorMin = {0, 0};
    RectOf(bannerMark).anchorMax = {0, 1};
    RectOf(bannerMark).pivot = {0, 0.5f};
    RectOf(bannerMark).sizeDelta = {0, 0};
    Image(bannerMark, kTestMark).raycastTarget = false;
    Text(s, "TestMarkText", bannerMark, {0.5f, 0.5f}, {0, 0, 0}, {100, 100}, 32, kAdInk, "AD");
    // Sized with the banner in ShowBanner: the mark a square at the left, the
    // text in the rest, clear of it.
    auto& bannerText = Text(s, "BannerText", *banner, {0.5f, 0.5f}, {0, 0, 0}, {640, 100}, 40, kAdInk,
                            "Test banner  \u00b7  320 \u00d7 50");
    bannerText.alignment = engine::TextAlignment::Center;
    RectOf(*bannerText.gameObject).anchorMin = {0, 0};
    RectOf(*bannerText.gameObject).anchorMax = {1, 1};
    RectOf(*bannerText.gameObject).pivot = {1, 0.5f};
    banner->AddComponent<UIButton>().onClick = [] {
        if (auto shown = Sdk::shownBanner()) shown->Tap();
    };
    banner->SetActive(false);

    interstitial = &FullScreenAd(s, "TestInterstitial", canvas, "Interstitial", "CloseInterstitialButton");
    interstitialPlacementText = &Text(s, "Body", *interstitial->FindChild("Card"), {0.5f, 0.5f}, {0, 0, 0}, {860, 80}, 56,
                                      {0.3f, 0.3f, 0.35f, 1}, "");

    rewardedVideo = &FullScreenAd(s, "TestRewardedVideo", canvas, "Rewarded video", "CloseVideoButton");
    GameObject& card = *rewardedVideo->FindChild("Card");
    Text(s, "Body", card, {0.5f, 0.5f}, {0, 60, 0}, {860, 80}, 48, {0.3f, 0.3f, 0.35f, 1},
         "Watch to the end to continue");
    GameObject& track = Node(s, "VideoProgressTrack", card);
    RectOf(track).Place({0.5f, 0}, {760, 48}, {0, 260, 0});
    Image(track, {0.78f, 0.78f, 0.80f, 1}, "rounded");
    GameObject& bar = Node(s, "VideoProgressBar", track);
    RectOf(bar).Stretch();
    videoProgressBar = &Image(bar, {0.15f, 0.75f, 1.0f, 1}, "rounded");
    videoProgressBar->fillMethod = engine::FillMethod::Horizontal;
    videoProgressBar->fillAmount = 0;
    videoTimeText = &Text(s, "VideoTimeText", card, {0.5f, 0}, {0, 150, 0}, {760, 70}, 48, kAdInk, "");
}

void AdOverlay::Update() {
    ShowBanner();
    ShowFullScreen();
}

void AdOverlay::ShowBanner() {
    const auto shown = Sdk::shownBanner();
    banner->SetActive(shown != nullptr);
    if (!shown) return;
    const glm::vec2 size{shown->GetWidthInPixels(), shown->GetHeightInPixels()};
    const float margin = size.y * 0.2f;
    RectOf(*banner).sizeDelta = size;
    GameObject& mark = *banner->FindChild("TestMark");
    RectOf(mark).sizeDelta = {size.y, 0};
    GameObject& markText = *mark.FindChild("TestMarkText");
    RectOf(markText).sizeDelta = {size.y, size.y};
    markText.GetComponent<UIText>()->fontSize = size.y * 0.36f;
    // The text fills what the mark leaves, less a margin each side; the drawer
    // shrinks a line to its box, so it never runs over the mark.
    GameObject& text = *banner->FindChild("BannerText");
    RectOf(text).sizeDelta = {-(size.y + 2 * margin), 0};
    RectOf(text).anchoredPosition = {-margin, 0, 0};
    text.GetComponent<UIText>()->fontSize = size.y * 0.4f;
}

void AdOverlay::ShowFullScreen() {
    const Sdk::FullScreen& ad = Sdk::fullScreen();
    interstitial->SetActive(ad.kind == Sdk::FullScreen::Kind::Interstitial);
    rewardedVideo->SetActive(ad.kind == Sdk::FullScreen::Kind::RewardedVideo);
    if (ad.kind == Sdk::FullScreen::Kind::Interstitial) interstitialPlacementText->text = ad.placement;
    if (ad.kind != Sdk::FullScreen::Kind::RewardedVideo) return;
    const float progress = Sdk::fullScreenProgress();
    videoProgressBar->fillAmount = progress;
    // Whole seconds still to watch, rounded up: the full length as it starts and 1
    // in its last second. The end can be a hair away in the clock's rounding, so
    // never 0 while it plays.
    const int whole = static_cast<int>(std::ceil(ad.length));
    const int left = std::clamp(static_cast<int>(std::ceil(ad.length * (1 - progress))), 1, std::max(whole, 1));
    videoTimeText->text = "Reward in " + std::to_string(left) + " s";
}

}  // namespace glowshot
