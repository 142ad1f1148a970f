#pragma once
// The nine named sounds of the game, synthesised.
#include <vector>

#include "presentation/AudioManager.h"

namespace glowshot::Sounds {

std::vector<Sound> Build();

}  // namespace glowshot::Sounds
