/*
 * Turns a flow state into its enumerator's name as static text, and gives "?" for a value outside
 * the enum.
 */
#include "game/flow/GameState.h"

namespace glowshot {

const char* ToString(GameState state) {
    switch (state) {
        case GameState::GamePlay: return "GamePlay";
        case GameState::Dead: return "Dead";
        case GameState::ClearPart: return "ClearPart";
        case GameState::LevelUp: return "LevelUp";
        case GameState::QuitPopUp: return "QuitPopUp";
    }
    return "?";
}

}  // namespace glowshot
