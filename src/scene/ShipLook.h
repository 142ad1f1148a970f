#pragma once
// The ship as it is seen: hull, wings, cockpit and engine glow on a child
// that its animator moves (a shiver while firing, a barrel roll at a level-up),
// and the lightning's flash and sparks. Looks only: the ship object itself,
// which places the bullets, is never moved by them.
#include "engine/Scene.h"
#include "engine/render/Animator.h"

namespace glowshot::ShipLook {

void Build(engine::Scene& scene, engine::GameObject& ship, engine::Animator& shipAnim, engine::GameObject& lightning,
           engine::Animator& lightningAnim);

}  // namespace glowshot::ShipLook
