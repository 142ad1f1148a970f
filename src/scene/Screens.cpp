#include "scene/Screens.h"

// Sections: look (colours, sizes) · building blocks · menu · game panel ·
// end-of-game panel · quit pop-up · internet pop-up · Build
//
// Everything is laid out on the 1080 × 1920 reference portrait, anchored as
// UI.h says (anchors and pivots from the bottom-left, anchoredPosition y up).
// The bottom 100 units belong to the ads banner (320 × 50 dp at 2 px/dp):
// nothing of the menu or the end-of-game panel goes there, and the bonus bar
// is lifted above it when a banner shows.

#include "engine/Scene.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/UI.h"
#include "engine/ui/UIBuilder.h"
#include "presentation/AdOverlay.h"
#include "presentation/UIManager.h"

namespace glowshot::Screens {

using namespace engine;
using namespace engine::UIBuilder;

namespace {

// Look -----------------------------------------------------------------------

// Saturated neon on the dark game, as the colour scheme's hues.
constexpr Color kCyan{0.10f, 0.90f, 1.00f, 1};
constexpr Color kMagenta{1.00f, 0.20f, 0.75f, 1};
constexpr Color kYellow{1.00f, 0.84f, 0.10f, 1};
constexpr Color kGreen{0.25f, 1.00f, 0.45f, 1};
constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kDimText{0.70f, 0.74f, 0.85f, 1};
constexpr Color kInk{0.04f, 0.04f, 0.08f, 1};          // text on a bright button
constexpr Color kTrack{0.16f, 0.17f, 0.26f, 0.90f};     // an empty bar
constexpr Color kCard{0.07f, 0.07f, 0.13f, 0.96f};      // pop-up cards
constexpr Color kShade{0.00f, 0.00f, 0.02f, 0.62f};     // dims the game under a panel

constexpr glm::vec2 kTop{0.5f, 1}, kCentre{0.5f, 0.5f}, kBottom{0.5f, 0};

// Building blocks ------------------------------------------------------------

GameObject& Panel(Scene& scene, const char* name, GameObject& canvas) {
    GameObject& panel = Node(scene, name, canvas);
    RectOf(panel).Stretch();
    return panel;
}

UIImage& Shade(Scene& scene, GameObject& panel) {
    GameObject& o = Node(scene, "Shade", panel);
    RectOf(o).Stretch();
    return Image(o, kShade);
}

// A button: its picture takes the pointer; the label sits on it.
GameObject& Button(Scene& scene, const char* name, GameObject& parent, glm::vec2 anchor, Vector3 at, glm::vec2 size,
                   void (UIManager::*action)(), Color color, const char* sprite = "rounded", const char* label = "",
                   float labelSize = 72, Color labelColor = kInk) {
    GameObject& o = Node(scene, name, parent);
    RectOf(o).Place(anchor, size, at);
    Image(o, color, sprite, 0.6f);
    if (*label) {
        auto& t = o.AddComponent<UIText>();
        t.text = label;
        t.fontSize = labelSize;
        t.color = labelColor;
    }
    o.AddComponent<UIButton>().onClick = [action] {
        if (UIManager::instance) (UIManager::instance->*action)();
    };
    return o;
}

// A picture of the HUD: a press on it is a press on the play field.
UIImage& HudImage(GameObject& object, Color color, const char* sprite, float glow = 0) {
    UIImage& image = Image(object, color, sprite, glow);
    image.raycastTarget = false;
    return image;
}

// A bar of the HUD: a dark track and, inside it, the image whose horizontal fill the game sets.
UIImage& Bar(Scene& scene, const char* name, GameObject& parent, glm::vec2 anchor, Vector3 at, glm::vec2 size,
             Color color) {
    GameObject& track = Node(scene, (std::string(name) + "Track").c_str(), parent);
    RectOf(track).Place(anchor, size, at);
    HudImage(track, kTrack, "rounded");
    GameObject& fill = Node(scene, name, track);
    RectOf(fill).Stretch();
    UIImage& bar = HudImage(fill, color, "rounded", 0.5f);
    bar.fillMethod = FillMethod::Horizontal;
    bar.fillAmount = 0;
    return bar;
}

// A pop-up: a group that opens by scaling up and fading in, holding a card.
UIGroup& PopUp(Scene& scene, const char* name, GameObject& panel, glm::vec2 anchor, Vector3 at, glm::vec2 size) {
    GameObject& o = Node(scene, name, panel);
    RectOf(o).Place(anchor, size, at);
    Image(o, kCard, "rounded");
    o.transform.SetLocalScale(Vector3(0, 0, 0));
    auto& group = o.AddComponent<UIGroup>();
    group.alpha = 0;
    return group;
}

// Menu -------------------------------------------------------------------------

void BuildMenu(Scene& scene, GameObject& canvas, UIManager& ui) {
    GameObject& menu = Panel(scene, "MenuPanel", canvas);
    ui.menuPanel = &menu;
    Text(scene, "TitleText", menu, kTop, {0, -500, 0}, {1040, 220}, 170, kCyan, "GLOWSHOT", 1);
    Text(scene, "TaglineText", menu, kTop, {0, -650, 0}, {1000, 80}, 50, kDimText, "ONE FINGER. TWENTY LAMPS.");
    Text(scene, "MenuHighScoreLabel", menu, kTop, {0, -820, 0}, {600, 80}, 56, kDimText, "BEST");
    ui.menuHighScoreText = &Text(scene, "MenuHighScoreText", menu, kTop, {0, -930, 0}, {900, 140}, 120, kYellow, "0", 0.8f);
    GameObject& start = Button(scene, "StartButton", menu, kCentre, {0, -250, 0}, {600, 220}, &UIManager::StartGameButton,
                               kMagenta, "rounded", "PLAY", 110, kWhite);
    start.GetComponent<UIText>()->glow = 0.4f;
    GameObject& audio = Button(scene, "AudioButton", menu, {1, 1}, {-110, -110, 0}, {150, 150}, &UIManager::AudioButton,
                               kWhite, "sound-on");
    ui.audioButtonImage = audio.GetComponent<UIImage>();
    ui.audioButtonImage->glow = 0.4f;
}

// Game panel -------------------------------------------------------------------

void BuildGamePanel(Scene& scene, GameObject& canvas, UIManager& ui) {
    GameObject& game = Panel(scene, "GamePanel", canvas);
    ui.gamePanel = &game;
    ui.scoreText = &Text(scene, "ScoreText", game, kTop, {0, -330, 0}, {1000, 180}, 160, kWhite, "0", 0.4f);

    // The level row: current level, one bar per ring of the level, next level.
    GameObject& current = Node(scene, "LevelBarCurrentLevel", game);
    RectOf(current).Place({0, 1}, {120, 120}, {110, -130, 0});
    HudImage(current, kCyan, "circle", 0.7f);
    ui.levelBarCurrentLevelText = &Text(scene, "LevelBarCurrentLevelText", current, kCentre, {0, 0, 0}, {120, 120}, 60, kInk, "1");
    GameObject& next = Node(scene, "LevelBarNextLevel", game);
    RectOf(next).Place({1, 1}, {120, 120}, {-110, -130, 0});
    HudImage(next, kCyan, "ring", 0.5f);
    ui.levelBarNextLevelText = &Text(scene, "LevelBarNextLevelText", next, kCentre, {0, 0, 0}, {120, 120}, 60, kCyan, "2");
    const char* names[] = {"LevelBar0", "LevelBar1", "LevelBar2"};
    for (int i = 0; i < 3; ++i) {
        const float x = -230.0f + 230.0f * static_cast<float>(i);  // three 205-wide bars between the level circles
        ui.levelBars.push_back(&Bar(scene, names[i], game, kTop, {x, -130, 0}, {205, 40}, kCyan));
    }

    // The bonus bar and its button, lifted together above the banner.
    GameObject& bonusHolder = Node(scene, "BonusBarObject", game);
    RectOf(bonusHolder).Place(kBottom, {1080, 420}).pivot = {0.5f, 0};
    ui.bonusBarObject = &RectOf(bonusHolder);
    Text(scene, "BonusLabel", bonusHolder, {0, 0}, {130, 52, 0}, {220, 60}, 46, kYellow, "BONUS", 0.5f);
    ui.bonusBar = &Bar(scene, "BonusBar", bonusHolder, kBottom, {90, 52, 0}, {760, 44}, kYellow);
    // To the right of the ship, which flies in the middle just above the bar.
    ui.bonusButton = &Button(scene, "BonusButton", bonusHolder, {1, 0}, {-210, 210, 0}, {360, 150},
                             &UIManager::BonusButton, kYellow, "rounded", "BONUS SHOT", 48);
    ui.bonusButton->SetActive(false);
}

// End-of-game panel --------------------------------------------------------------

void BuildEndGamePanel(Scene& scene, GameObject& canvas, UIManager& ui) {
    GameObject& end = Panel(scene, "EndGamePanel", canvas);
    ui.endGamePanel = &end;
    Shade(scene, end);
    Text(scene, "GameOverText", end, kTop, {0, -330, 0}, {1040, 180}, 140, kMagenta, "GAME OVER", 1);
    Text(scene, "EndGameScoreLabel", end, kTop, {0, -520, 0}, {600, 80}, 56, kDimText, "SCORE");
    ui.endGameScoreText = &Text(scene, "EndGameScoreText", end, kTop, {0, -650, 0}, {1000, 180}, 170, kWhite, "0", 0.4f);
    UIText& newHigh = Text(scene, "EndGameNewHighScoreText", end, kTop, {0, -810, 0}, {1000, 100}, 76, kYellow,
                           "NEW HIGH SCORE!", 1);
    ui.endGameNewHighScoreText = newHigh.gameObject;

    // The continue offer: a round button inside its countdown ring.
    ui.continueButton = &Button(scene, "ContinueButton", end, kCentre, {0, -170, 0}, {330, 330},
                                &UIManager::ContinueButton, kGreen, "circle");
    GameObject& play = Node(scene, "ContinueIcon", *ui.continueButton);
    RectOf(play).Place(kCentre, {130, 150}, {14, 0, 0});
    Image(play, kInk, "play").raycastTarget = false;
    GameObject& ring = Node(scene, "WhiteGameContinueRingImage", *ui.continueButton);
    RectOf(ring).Stretch(-64);  // around the button, clear of its edge
    ui.whiteGameContinueRingImage = &Image(ring, kWhite, "ring", 0.6f);
    ui.whiteGameContinueRingImage->fillMethod = FillMethod::Radial360;
    ui.whiteGameContinueRingImage->raycastTarget = false;
    Text(scene, "ContinueText", *ui.continueButton, kBottom, {0, -130, 0}, {1000, 80}, 58, kGreen, "CONTINUE", 0.5f);

    ui.tapToRestartButton = &Button(scene, "TapToRestartButton", end, kBottom, {0, 300, 0}, {600, 160},
                                    &UIManager::EndGameGoToMenuButton, kCyan, "rounded", "MENU", 80);
}

// Quit pop-up --------------------------------------------------------------------

void BuildQuitPanel(Scene& scene, GameObject& canvas, UIManager& ui) {
    GameObject& quit = Panel(scene, "QuitGamePanel", canvas);
    ui.quitGamePanel = &quit;
    Shade(scene, quit);  // takes every touch: only the pop-up's buttons answer
    ui.quitPopUp = &PopUp(scene, "QuitPopUp", quit, kCentre, {0, 0, 0}, {900, 560});
    GameObject& popUp = *ui.quitPopUp->gameObject;
    Text(scene, "QuitText", popUp, kTop, {0, -150, 0}, {860, 110}, 90, kWhite, "QUIT GAME?", 0.5f);
    Button(scene, "ContinueFromQuitButton", popUp, kBottom, {-200, 150, 0}, {360, 150},
           &UIManager::ContinuFromQuitPanelButton, kCyan, "rounded", "BACK", 72);
    Button(scene, "QuitButton", popUp, kBottom, {200, 150, 0}, {360, 150}, &UIManager::QuitFromQuitPanelButton,
           kMagenta, "rounded", "QUIT", 72, kWhite);
}

// Internet pop-up ------------------------------------------------------------------

// Over the menu's lower part, above the banner: the start button stays free.
void BuildInternetPanel(Scene& scene, GameObject& canvas, UIManager& ui) {
    GameObject& internet = Panel(scene, "InternetConnectPanel", canvas);
    ui.internetConnectPanel = &internet;
    ui.internetConnectionPopUp = &PopUp(scene, "InternetConnectionPopUp", internet, kBottom, {0, 300, 0}, {1000, 330});
    GameObject& popUp = *ui.internetConnectionPopUp->gameObject;
    Text(scene, "InternetText", popUp, kTop, {0, -80, 0}, {960, 90}, 54, kWhite, "NO INTERNET CONNECTION");
    Button(scene, "ReconnectButton", popUp, kBottom, {0, 100, 0}, {480, 130}, &UIManager::ReconnectButton, kCyan,
           "rounded", "RECONNECT", 64);
}

}  // namespace

void Build(Scene& scene) {
    GameObject& canvas = scene.CreateObject("Canvas");
    canvas.AddComponent<UICanvas>();
    canvas.AddComponent<EventSystem>();
    auto& ui = canvas.AddComponent<UIManager>();
    BuildMenu(scene, canvas, ui);
    BuildGamePanel(scene, canvas, ui);
    BuildEndGamePanel(scene, canvas, ui);
    BuildQuitPanel(scene, canvas, ui);
    BuildInternetPanel(scene, canvas, ui);
    for (GameObject* panel : {ui.gamePanel, ui.endGamePanel, ui.quitGamePanel, ui.internetConnectPanel}) {
        panel->SetActive(false);
    }

    // The ads SDK's own views, above every game screen.
    GameObject& ads = scene.CreateObject("AdCanvas");
    ads.AddComponent<UICanvas>().sortingOrder = AdOverlay::kSortingOrder;
    ads.AddComponent<AdOverlay>();
}

}  // namespace glowshot::Screens
