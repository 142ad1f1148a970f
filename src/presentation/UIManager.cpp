#include "presentation/UIManager.h"

#include "game/flow/GameManager.h"

namespace glowshot {

void UIManager::OpenMenuPanel() {
    openPanel = Panel::Menu;
    shownHighScore = PlayerPrefs::GetInt(GameManager::kHighScoreKey, 0);
}

void UIManager::OpenGamePanel() { openPanel = Panel::Game; }

void UIManager::OpenEndGamePanel() {
    openPanel = Panel::EndGame;
    continueSkipped = false;
}

void UIManager::FillEndGamePanelScore(int score, bool isNewHighScore) {
    endGameScore = score;
    endGameNewHighScore = isNewHighScore;
}

void UIManager::WriteScoreText(int score) { scoreText = score; }

void UIManager::StartValueses(int level) {
    levelPartBars = {0, 0, 0};
    currentLevelText = level;
    nextLevelText = level + 1;
}

void UIManager::ResetBonusBarAmount() { bonusBarAmount = 0; }

void UIManager::FillBonusBar(float amount) {
    bonusBarAmount = amount;
    bonusButtonShown = amount == 1.0f;
}

void UIManager::SkippedContinueButton() { continueSkipped = true; }

void UIManager::FillLevelPartBars(int barIndex, float fillAmount) {
    if (barIndex >= 0 && barIndex < static_cast<int>(levelPartBars.size())) {
        levelPartBars[static_cast<size_t>(barIndex)] = fillAmount;
    }
}

}  // namespace glowshot
