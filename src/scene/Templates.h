#pragma once
// Templates of the scene: object trees with their references wired.
#include "engine/Template.h"

namespace glowshot::Templates {

// A ring with its platform and twenty hidden lamps.
engine::Template Ring();
// A lamp in its socket: glass, glow, lit and unlit filament.
engine::Template Lamp();
// A bullet with its trigger, trail and the wider near-miss field on a child.
engine::Template Bullet();
// The turning hub of an enemy group.
engine::Template EnemyHub();
// One enemy: its body, tagged "Enemy", lies on the ring's circle away from its origin.
engine::Template Enemy();
// A floating near-miss text, made hidden.
engine::Template CloseText();

}  // namespace glowshot::Templates
