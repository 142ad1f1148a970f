#pragma once
// Templates of the scene: object trees with their references wired.
#include "engine/Template.h"

namespace glowshot::Templates {

// A ring with its platform and twenty hidden lamps.
engine::Template Ring();
// A lamp in its socket: glass, glow, lit and unlit filament.
engine::Template Lamp();

}  // namespace glowshot::Templates
