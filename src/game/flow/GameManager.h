#pragma once
// The game-flow controller: state, level, score, the run and its one continue.
#include "engine/EngineTypes.h"
#include "engine/SingleInstance.h"
#include "game/flow/GameState.h"

namespace glowshot {

class GameManager : public SingleInstance<GameManager> {
public:
    static constexpr const char* kLevelKey = "Level";
    static constexpr const char* kHighScoreKey = "HighScore";

    GameState state = GameState::Dead;
    int level = 1;
    int scoreIncreaseAmount = 0;  // points per lit lamp, always equal to level
    bool canContinue = false;

    void Awake() override;
    void Start() override;

    void LoadGameAttributes();
    void StartGameWithMenu();
    void StartGame();
    void ReadyToStart();
    void ClearLevelPart();
    void LevelUp();
    void ContinueGame(bool continueTheGame);
    void EndGame();
    void OpenMenu();
    void OpenedQuitPanel();
    void ClosedQuitPanel();
    void IncreasScore();  // the design's spelling (README: names spelt as the design spells them)
    bool CheckForNewHighScore();

    int GetScore() const { return score; }
    GameState GetStateFlag() const { return stateFlag; }
    int GetIntersShownLevel() const { return intersShownLevel; }

private:
    Routine BringNewPart();
    Routine StartNextLevel();
    // While the quit panel is open the flow's new state waits in stateFlag,
    // so closing the panel restores what the flow set meanwhile.
    void SetState(GameState next);

    GameState stateFlag = GameState::Dead;
    int score = 0;
    int intersShownLevel = 0;
};

}  // namespace glowshot
