/*
 * Drives a run from menu to play to death and back by moving one state value and telling the other
 * managers what to do at each change. StartGame sets up a level, ReadyToStart opens play,
 * ClearLevelPart and LevelUp pass through timed coroutines, and EndGame stops the run, which
 * ContinueGame can resume or OpenMenu can close. The flow changes state through SetState, so a
 * change made while the quit panel is open waits until it closes.
 */
#include "game/flow/GameManager.h"

#include <fmt/format.h>

#include "game/level/LevelManager.h"
#include "game/shooting/BonusManager.h"
#include "game/shooting/EnemyManager.h"
#include "game/shooting/PlayerShootManager.h"
#include "presentation/AnimationManager.h"
#include "presentation/ColorManager.h"
#include "presentation/UIManager.h"
#include "services/AdManager.h"
#include "services/AnalyticsManager.h"

namespace glowshot {

void GameManager::Awake() {
    Application::targetFrameRate = 60;
    SingleInstance::Awake();
    LoadGameAttributes();
}

void GameManager::Start() {
    intersShownLevel = 0;
    Debug::Log(fmt::format("Inters Shown Level: {}", intersShownLevel));
    StartGameWithMenu();
}

// A missing key gives level 1, so a first launch needs no setup.
void GameManager::LoadGameAttributes() { level = PlayerPrefs::GetInt(kLevelKey, 1); }

void GameManager::SetState(GameState next) {
    if (state == GameState::QuitPopUp) {
        // A later change overwrites an earlier one, so closing the panel lands in the last state
        // asked for: opened in ClearPart, with ReadyToStart run meanwhile, it closes into
        // GamePlay.
        stateFlag = next;
    } else {
        state = next;
    }
}

void GameManager::StartGameWithMenu() {
    SetState(GameState::Dead);
    UIManager::instance->OpenMenuPanel();
}

void GameManager::StartGame() {
    canContinue = true;
    scoreIncreaseAmount = level;
    PlayerShootManager::instance->PlayerStartAnimForShootPos();
    UIManager& ui = *UIManager::instance;
    ui.ResetBonusBarAmount();
    // The score is not reset here: it is 0 at launch, and OpenMenu zeroes it between runs.
    ui.WriteScoreText(score);
    ui.StartValueses(level);
    ui.OpenGamePanel();
    LevelManager::instance->GenerateLevel();
    BonusManager::instance->StartValueses();
}

void GameManager::ClearLevelPart() { StartCoroutine(BringNewPart()); }

Routine GameManager::BringNewPart() {
    // Leaving GamePlay first shuts off whatever is gated on it, such as the autoplay's input,
    // during the waits below.
    SetState(GameState::ClearPart);
    PlayerShootManager::instance->StopAnim();
    EnemyManager::instance->ThrowEnemyObject();
    // The first ring of a level moves at once; later rings let the finished one turn first.
    co_await WaitForSeconds(LevelManager::instance->currentLevelTurnObjectIndex == 0 ? 0.0 : 1.0);
    LevelManager::instance->BringNextTurningObject();
    co_await WaitForSeconds(0.75);
    PlayerShootManager::instance->PlayWindParticle();
}

void GameManager::ReadyToStart() {
    ColorManager::instance->GenerateNewColors();
    EnemyManager::instance->GenerateEnemyDifficulty();
    PlayerShootManager::instance->StartValues(20);
    // Set last, so code gated on GamePlay finds the enemies and the ship already prepared.
    SetState(GameState::GamePlay);
}

void GameManager::IncreasScore() {
    score += scoreIncreaseAmount;
    UIManager::instance->WriteScoreText(score);
}

void GameManager::EndGame() {
    SetState(GameState::Dead);
    AnalyticsManager::GameEnd(level, score, LevelManager::instance->currentLevelTurnObjectIndex);
    // Call this once per death: it stores a new record, so a second call with the same score would
    // answer false.
    const bool isNewHighScore = CheckForNewHighScore();
    UIManager::instance->FillEndGamePanelScore(score, isNewHighScore);
    UIManager::instance->OpenEndGamePanel();
    PlayerShootManager::instance->StopAnim();
}

bool GameManager::CheckForNewHighScore() {
    // A tie is no record: with 50 stored, a score of 50 changes nothing and 51 is written.
    if (PlayerPrefs::GetInt(kHighScoreKey, 0) >= score) return false;
    PlayerPrefs::SetInt(kHighScoreKey, score);
    return true;
}

void GameManager::ContinueGame(bool continueTheGame) {
    if (!continueTheGame) {
        UIManager::instance->SkippedContinueButton();
        return;
    }
    AnalyticsManager::GameContinue(level, LevelManager::instance->currentLevelTurnObjectIndex);
    // Spends the run's continue, which StartGame grants again. Score and level stay as they were.
    canContinue = false;
    UIManager::instance->OpenGamePanel();
    BonusManager::instance->ContinueGame();
    // The ring is partly done, so the ship gets its remaining lamps instead of the 20 ReadyToStart
    // passes.
    PlayerShootManager::instance->StartValues(LevelManager::instance->GetCurrentTurningObjectRemainingLamp());
    SetState(GameState::GamePlay);
}

void GameManager::LevelUp() {
    level += 1;
    PlayerPrefs::SetInt(kLevelKey, level);
    scoreIncreaseAmount = level;
    StartCoroutine(StartNextLevel());
}

Routine GameManager::StartNextLevel() {
    SetState(GameState::LevelUp);
    LevelManager::instance->ClearAllTurningObjects();
    EnemyManager::instance->ThrowEnemyObject();
    UIManager::instance->StartValueses(level);
    PlayerShootManager::instance->LevelUpAnim();
    AnimationManager::instance->LevelUpConfetti();
    co_await WaitForSeconds(1.5);
    // Group 2 sees an interstitial only on reaching an even level.
    if (AnalyticsManager::instance->endLevelInterstitialGroup != 2 || (level & 1) == 0) {
        // LevelUp has already raised level, so going from 3 to 4 asks for the ad in group 2 and
        // going from 4 to 5 does not.
        AdManager::instance->ShowInterstitialIfAllowed(AdManager::kBetweenLevels);
    }
    UIManager::instance->StartValueses(level);
    LevelManager::instance->GenerateLevel();
}

void GameManager::OpenMenu() {
    AdManager::instance->RequestBanner();
    if (level >= intersShownLevel) AdManager::instance->ShowInterstitialIfAllowed(AdManager::kMenuReturn);
    // The score has to last until here, because EndGame shows it and a continue builds on it.
    score = 0;
    PlayerShootManager::instance->PlayerSetBeforeAnimPos();
    LevelManager::instance->ClearAllTurningObjects();
    EnemyManager::instance->DestroyEnemyDirectly();
    UIManager::instance->OpenMenuPanel();
}

void GameManager::OpenedQuitPanel() {
    // A second open would save QuitPopUp itself and lock the run.
    if (state == GameState::QuitPopUp) return;
    stateFlag = state;
    state = GameState::QuitPopUp;
}

void GameManager::ClosedQuitPanel() {
    // With no panel open stateFlag may hold an old state, and copying it would throw the flow back
    // there.
    if (state != GameState::QuitPopUp) return;
    // Assigned directly because SetState, seeing QuitPopUp, would write to stateFlag and leave the
    // state stuck.
    state = stateFlag;
}

}  // namespace glowshot
