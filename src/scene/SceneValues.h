#pragma once
// Every editor value of the scene in one place, each with why it has its value.
#include "engine/Math.h"

namespace glowshot::SceneValues {

using engine::Vector3;

// Ring ---------------------------------------------------------------------
inline constexpr float ringRadius = 5.0f;           // lamps sit on this circle around the ring's axis (z)
inline constexpr float hitAngle = -90.0f;           // the lamp in play faces the ship at the ring's bottom
inline constexpr float lampUnscrewedDepth = -0.6f;  // lamps start this far out of their socket, towards the ship
inline constexpr bool rotateWithOutTween = false;   // one tween per lit lamp reads crisper than the per-frame approach
inline constexpr float rotationTurnTimeTween = 0.12f;  // seconds; shorter than the fastest fire interval, so turns never pile up
inline constexpr float turningSpeed = 12.0f;        // per second, for the per-frame mode: ~95% of a turn in 0.25 s
inline constexpr float levelUpTurnTime = 1.0f;      // seconds of the finished ring's spin while the stack slides
inline constexpr float levelUpTurnDegrees = 360.0f; // one full extra turn about the ring's axis

// Lamp ---------------------------------------------------------------------
inline constexpr float lampNormalAlpha = 0.35f;  // the glow's resting alpha: visible but calm
inline constexpr float lampEffecAlpha = 1.0f;    // the pulse peaks fully bright

// Platform -----------------------------------------------------------------
inline constexpr Vector3 platformOffset{0, -6.5f, 0};  // just below the ring, clear of the lamps
inline constexpr int platformLowerLamps = 8;   // lower row: the chain's arrival from below
inline constexpr int platformCenterLamps = 5;  // centre row: short, slower steps
inline constexpr int platformUpperLamps = 8;   // upper row: hands over to the next ring

// Level manager ------------------------------------------------------------
inline constexpr float passAnimationTime = 2.0f;  // seconds before the multiplier of 2: a one-second slide

}  // namespace glowshot::SceneValues
