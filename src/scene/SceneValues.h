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

// Level generator (the shipped table) ----------------------------------------
inline constexpr int levelGeneratorLevel = 30;     // 2 to 5 enemies a ring: the speed, which the curves set, decides how hard a ring is
inline constexpr float fairWindowSeconds = 0.2f;   // seconds: the widest gap keeps the path clear this long at the group's fastest turn, or a careful player finds no window

// Level manager ------------------------------------------------------------
inline constexpr float passAnimationTime = 2.0f;  // seconds before the multiplier of 2: a one-second slide

// Ship ---------------------------------------------------------------------
inline constexpr float shootRate = 0.2f;              // seconds: five shots a second, each still a decision
inline constexpr Vector3 shootPosition{0, -4, 0};     // below the rings' axis, in line with the lamp in play
inline constexpr Vector3 animPosition{0, -9, -6};     // out of view below and behind; flies in at a run's start
inline constexpr Vector3 riflePoint{0, 0, 0.8f};      // the nose of the ship
inline constexpr float windParticleTime = 0.8f;       // seconds of wind streaks as the next ring arrives

// Bullet -------------------------------------------------------------------
inline constexpr float bulletMoveSpeed = 45.0f;       // units per second: 0.26 s from the rifle to the ring
inline constexpr float bulletRadius = 0.25f;          // the contact volume; enemies end the run on touching it
inline constexpr float nearMissRadius = 1.1f;         // reaches both neighbours of a one-slot gap, not a wider gap's
inline constexpr float xPositionToCheck = 12.5f;      // half a unit past the ring's depth of 12
inline constexpr int bulletLayer = 8;                 // physics layer of bullets and their near-miss fields: never tested against each other

// Enemies ------------------------------------------------------------------
inline constexpr Vector3 enemyCenterSpawnPlace{0, 1, 6};  // on the ring's axis, half way to it: enemies rest at z 8
inline constexpr float enemyRadius = 5.0f;                // enemies stand on the lamps' circle, so a slot blocks a lamp
inline constexpr Vector3 enemySize{1.3f, 1.0f, 0.8f};     // tangential, radial, depth: under one slot's 1.57 arc
inline constexpr float enemyPartMoveTime = 0.6f;          // seconds of the fly-in: quick, but readable

// Camera and effects -------------------------------------------------------
inline constexpr Vector3 cameraPosition{0, 2, -14};     // behind the ship, the ring in play in the upper half
inline constexpr Vector3 cameraRotation{6, 0, 0};       // tilted down a little towards the ship
inline constexpr float hitEffectTime = 1.0f;            // seconds a hit burst lives before it removes itself
inline constexpr float confettiTime = 1.5f;             // seconds: as long as the level-up pause
inline constexpr Vector3 confettiLeft{-6, -2, 4};
inline constexpr Vector3 confettiRight{6, -2, 4};

// Ads ----------------------------------------------------------------------
inline constexpr float interstitialInterval = 60.0f;  // seconds of real time: at most one full-screen ad a minute

// Bonus meter --------------------------------------------------------------
inline constexpr int neededBonus = 8;  // near misses for one bonus shot: about one per two rings for a bold player

}  // namespace glowshot::SceneValues
