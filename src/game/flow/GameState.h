#pragma once
#include <cstdint>

namespace glowshot {

// Only GamePlay means play runs; everything gated tests for it.
enum class GameState : int32_t { GamePlay = 0, Dead = 1, ClearPart = 2, LevelUp = 3, QuitPopUp = 4 };

const char* ToString(GameState state);

}  // namespace glowshot
