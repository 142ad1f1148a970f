#pragma once
// Screens and HUD. Still partial: it keeps what the flow shows (open panel,
// texts, bar fills) as plain state; the panels, buttons, continue countdown
// and quit pop-up come with the screens work.
#include <array>

#include "game/EngineTypes.h"
#include "game/SingleInstance.h"

namespace glowshot {

enum class Panel { None, Menu, Game, EndGame };

class UIManager : public SingleInstance<UIManager> {
public:
    Panel openPanel = Panel::None;
    int scoreText = 0;
    int shownHighScore = 0;
    int endGameScore = 0;
    bool endGameNewHighScore = false;
    int currentLevelText = 0;
    int nextLevelText = 0;
    std::array<float, 3> levelPartBars{0, 0, 0};
    float bonusBarAmount = 0;
    bool bonusButtonShown = false;
    bool continueSkipped = false;

    void OpenMenuPanel();
    void OpenGamePanel();
    void OpenEndGamePanel();
    void FillEndGamePanelScore(int score, bool isNewHighScore);
    void WriteScoreText(int score);
    void StartValueses(int level);
    void ResetBonusBarAmount();
    void SkippedContinueButton();
    void FillLevelPartBars(int barIndex, float fillAmount);
    // The bonus button shows exactly while the bar is full.
    void FillBonusBar(float amount);
};

}  // namespace glowshot
