#include "scene/Screens.h"

#include "engine/Scene.h"
#include "engine/ui/UI.h"
#include "presentation/UIManager.h"

namespace glowshot::Screens {

using namespace engine;

namespace {

GameObject& Node(Scene& scene, const char* name, GameObject& parent, Vector3 at = {0, 0, 0}) {
    GameObject& o = scene.CreateObject(name, &parent);
    o.AddComponent<UIRect>().anchoredPosition = at;
    return o;
}

UIText& Text(Scene& scene, const char* name, GameObject& parent, Vector3 at, const char* initial = "") {
    GameObject& o = Node(scene, name, parent, at);
    auto& t = o.AddComponent<UIText>();
    t.text = initial;
    return t;
}

UIImage& Image(Scene& scene, const char* name, GameObject& parent, Vector3 at, float fill = 1) {
    auto& image = Node(scene, name, parent, at).AddComponent<UIImage>();
    image.fillAmount = fill;
    return image;
}

GameObject& Button(Scene& scene, const char* name, GameObject& parent, Vector3 at, void (UIManager::*action)()) {
    GameObject& o = Node(scene, name, parent, at);
    o.AddComponent<UIImage>();
    o.AddComponent<UIButton>().onClick = [action] {
        if (UIManager::instance) (UIManager::instance->*action)();
    };
    return o;
}

UIGroup& PopUp(Scene& scene, const char* name, GameObject& panel) {
    GameObject& o = Node(scene, name, panel);
    o.transform.SetLocalScale(Vector3(0, 0, 0));  // opens by scaling up and fading in
    auto& group = o.AddComponent<UIGroup>();
    group.alpha = 0;
    return group;
}

}  // namespace

void Build(Scene& scene) {
    GameObject& canvas = scene.CreateObject("Canvas");
    auto& ui = canvas.AddComponent<UIManager>();

    // Positions in pixels on a 1080 × 1920 portrait canvas, origin bottom-left.
    GameObject& menu = Node(scene, "MenuPanel", canvas);
    ui.menuPanel = &menu;
    ui.menuHighScoreText = &Text(scene, "MenuHighScoreText", menu, {540, 1500, 0}, "0");
    Button(scene, "StartButton", menu, {540, 800, 0}, &UIManager::StartGameButton);
    GameObject& audio = Button(scene, "AudioButton", menu, {960, 1800, 0}, &UIManager::AudioButton);
    ui.audioButtonImage = audio.GetComponent<UIImage>();

    GameObject& game = Node(scene, "GamePanel", canvas);
    ui.gamePanel = &game;
    ui.scoreText = &Text(scene, "ScoreText", game, {540, 1800, 0}, "0");
    ui.levelBarCurrentLevelText = &Text(scene, "LevelBarCurrentLevelText", game, {140, 1650, 0}, "1");
    ui.levelBarNextLevelText = &Text(scene, "LevelBarNextLevelText", game, {940, 1650, 0}, "2");
    for (const char* name : {"LevelBar0", "LevelBar1", "LevelBar2"}) {
        const float x = 300 + 240 * static_cast<float>(ui.levelBars.size());
        ui.levelBars.push_back(&Image(scene, name, game, {x, 1650, 0}, 0));
    }
    GameObject& bonusHolder = Node(scene, "BonusBarObject", game);
    ui.bonusBarObject = bonusHolder.GetComponent<UIRect>();
    ui.bonusBar = &Image(scene, "BonusBar", bonusHolder, {540, 40, 0}, 0);
    ui.bonusButton = &Button(scene, "BonusButton", game, {540, 300, 0}, &UIManager::BonusButton);
    ui.bonusButton->SetActive(false);

    GameObject& end = Node(scene, "EndGamePanel", canvas);
    ui.endGamePanel = &end;
    ui.endGameScoreText = &Text(scene, "EndGameScoreText", end, {540, 1300, 0}, "0");
    ui.endGameNewHighScoreText = &Node(scene, "EndGameNewHighScoreText", end, {540, 1450, 0});
    ui.endGameNewHighScoreText->AddComponent<UIText>().text = "NEW HIGH SCORE";
    ui.continueButton = &Button(scene, "ContinueButton", end, {540, 800, 0}, &UIManager::ContinueButton);
    ui.whiteGameContinueRingImage = &Image(scene, "WhiteGameContinueRingImage", *ui.continueButton, {0, 0, 0});
    ui.tapToRestartButton = &Button(scene, "TapToRestartButton", end, {540, 300, 0}, &UIManager::EndGameGoToMenuButton);

    GameObject& quit = Node(scene, "QuitGamePanel", canvas);
    ui.quitGamePanel = &quit;
    ui.quitPopUp = &PopUp(scene, "QuitPopUp", quit);
    Button(scene, "ContinueFromQuitButton", *ui.quitPopUp->gameObject, {340, 900, 0}, &UIManager::ContinuFromQuitPanelButton);
    Button(scene, "QuitButton", *ui.quitPopUp->gameObject, {740, 900, 0}, &UIManager::QuitFromQuitPanelButton);

    GameObject& internet = Node(scene, "InternetConnectPanel", canvas);
    ui.internetConnectPanel = &internet;
    ui.internetConnectionPopUp = &PopUp(scene, "InternetConnectionPopUp", internet);
    Text(scene, "InternetText", *ui.internetConnectionPopUp->gameObject, {540, 1750, 0}, "No internet connection");
    Button(scene, "ReconnectButton", *ui.internetConnectionPopUp->gameObject, {540, 1650, 0}, &UIManager::ReconnectButton);

    for (GameObject* panel : {&game, &end, &quit, &internet}) panel->SetActive(false);
}

}  // namespace glowshot::Screens
