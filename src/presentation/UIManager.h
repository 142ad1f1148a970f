#pragma once
// The screen overlay: five panels (menu, game, end of game, quit pop-up,
// internet pop-up), the score, level and bonus bars, the continue offer with
// its seven-second countdown, the back button and the panels' buttons.
#include <vector>

#include "engine/EngineTypes.h"
#include "engine/SingleInstance.h"

namespace engine {
class UIText;
class UIImage;
class UIGroup;
class UIRect;
}  // namespace engine

namespace glowshot {

enum class Panel { None, Menu, Game, EndGame };

class UIManager : public SingleInstance<UIManager> {
public:
    static constexpr float kQuitCloseTime = 0.05f;   // seconds
    static constexpr float kBonusBarTime = 0.3f;     // seconds
    static constexpr float kContinueTime = 7.0f;     // seconds, fill 1 to 0
    static constexpr float kRestartShowsAt = 0.65f;  // countdown value: 2.45 s in

    // Panels
    GameObject* menuPanel = nullptr;
    GameObject* gamePanel = nullptr;
    GameObject* endGamePanel = nullptr;
    GameObject* quitGamePanel = nullptr;
    GameObject* internetConnectPanel = nullptr;
    // Menu Panel Items
    UIText* menuHighScoreText = nullptr;
    UIImage* audioButtonImage = nullptr;
    // Game Panel Items
    UIText* scoreText = nullptr;
    UIText* levelBarCurrentLevelText = nullptr;
    UIText* levelBarNextLevelText = nullptr;
    std::vector<UIImage*> levelBars;
    UIRect* bonusBarObject = nullptr;
    UIImage* bonusBar = nullptr;
    GameObject* bonusButton = nullptr;
    // End Game Panel Items
    UIText* endGameScoreText = nullptr;
    GameObject* endGameNewHighScoreText = nullptr;
    GameObject* continueButton = nullptr;
    GameObject* tapToRestartButton = nullptr;
    UIImage* whiteGameContinueRingImage = nullptr;
    // Quit Panel Items
    UIGroup* quitPopUp = nullptr;
    float quitPopUpAnimTime = 0.2f;  // seconds of the pop-up's fade and scale
    // Internet control Items
    UIGroup* internetConnectionPopUp = nullptr;

    void Start() override;
    void Update() override;

    void OpenMenuPanel();
    void OpenGamePanel();
    void OpenEndGamePanel();
    void StartValueses(int currentLevel);
    void FillLevelPartBars(int barIndex, float fillAmount);
    void WriteScoreText(int score);
    void FillEndGamePanelScore(int score, bool isNewHighScore);
    void FillBonusBar(float amount);
    void ResetBonusBarAmount();
    void SkippedContinueButton();
    void StartMenuValues();
    void CalculateBonusBarHeight();

    // The panels' buttons
    void StartGameButton();
    void AudioButton();
    void BonusButton();
    void ContinueButton();
    void EndGameGoToMenuButton();
    void ContinuFromQuitPanelButton();
    void QuitFromQuitPanelButton();
    void ReconnectButton();

    // Shown when the device goes offline in the menu; it never covers play.
    void OpenInternetPanel();
    // Which of the three main panels is shown.
    Panel OpenPanel() const;

private:
    void OpenQuitGamePanel();
    void CloseQuitGamePanel(float seconds);
    void QuitPopUpAnimation(UIGroup& popUp);
    void ResetLevelPartBars();
    void CheckForCanContinue();
    void StartWhiteContinueRing();
    void MobileDeviceContinue();
    void HidePopUp(UIGroup& popUp, float seconds);
};

}  // namespace glowshot
