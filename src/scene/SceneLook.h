#pragma once
// The editor values of how the scene looks: mesh sizes, material colours and
// the particle effects. Dark surroundings and saturated, glowing colours, so
// the lamps and the bullets' colours carry the picture.
#include "engine/Math.h"
#include "engine/render/ParticleEmitter.h"

namespace glowshot::SceneValues {

using engine::Color;

// Ring ---------------------------------------------------------------------
inline constexpr float ringTube = 0.32f;               // the torus tube's radius: a slim wheel the lamps sit on
inline constexpr Color ringColor{0.30f, 0.28f, 0.48f, 1};  // dusky violet metal, lit by the rim light

// Lamp ---------------------------------------------------------------------
inline constexpr float lampGlassRadius = 0.48f;        // the bulb: under half the 1.57 spacing, so bulbs never touch
inline constexpr float lampGlowRadius = 1.05f;         // the halo around a lit bulb, fading to its edge
inline constexpr float filamentRadius = 0.05f;
inline constexpr float filamentLength = 0.42f;
inline constexpr float lampBaseRadius = 0.26f;         // the screw base between bulb and ring
inline constexpr float lampBaseLength = 0.36f;
inline constexpr Color lampGlassColor{0.75f, 0.85f, 1.0f, 0.22f};  // clear glass: a faint cool shell
inline constexpr Color glassColor{1, 1, 1, 0.10f};     // the shared glass before a lamp tints its copy
inline constexpr Color filamentLitColor{1.0f, 0.97f, 0.85f, 1};
inline constexpr Color filamentColor{0.35f, 0.30f, 0.26f, 1};
inline constexpr Color lampBaseColor{0.62f, 0.60f, 0.66f, 1};

// Platform -----------------------------------------------------------------
inline constexpr engine::Vector3 platformSize{8.6f, 1.55f, 0.5f};  // thin enough to leave a gap under the ring
inline constexpr Color platformColor{0.13f, 0.12f, 0.22f, 1};
inline constexpr float smallLampRadius = 0.26f;  // its glow; the rows read as dots of light
inline constexpr Color smallLampColor{1.0f, 0.78f, 0.45f, 0.6f};  // warm until the ring's first colour tints it
inline constexpr engine::Vector3 gradientLabelSize{7.8f, 0.1f, 0.1f};
inline constexpr engine::Vector3 gradientLabelPlace{0, -0.9f, -0.2f};  // a thin bright line under the lamp rows
inline constexpr Color gradientLabelColor{0.35f, 0.9f, 1.0f, 1};

// Ship ---------------------------------------------------------------------
inline constexpr engine::Vector3 shipBodySize{0.55f, 0.32f, 1.3f};  // small beside the ring: the lamps are the show
inline constexpr engine::Vector3 shipWingSize{1.9f, 0.08f, 0.55f};
inline constexpr float shipCockpitRadius = 0.2f;
inline constexpr float shipEngineRadius = 0.22f;
inline constexpr Color shipColor{0.78f, 0.82f, 0.95f, 1};
inline constexpr Color shipWingColor{0.2f, 0.55f, 1.0f, 1};
inline constexpr Color shipCockpitColor{0.4f, 0.95f, 1.0f, 0.55f};
inline constexpr Color shipEngineColor{0.25f, 0.7f, 1.0f, 0.45f};
inline constexpr float shipRollTime = 1.0f;   // seconds of the level-up barrel roll
inline constexpr float shipShiver = 0.035f;   // world units the hull shivers sideways while firing
inline constexpr Color lightningColor{0.35f, 0.7f, 1.0f, 0.55f};
inline constexpr float lightningRadius = 1.1f;  // the flash around the ship: it must not hide the shot
inline constexpr float lightningTime = 0.3f;    // seconds the flash and its sparks last

// Bullet -------------------------------------------------------------------
inline constexpr float bulletCoreRadius = 0.14f;       // inside the contact volume
inline constexpr Color bulletCoreColor{1, 1, 1, 1};    // white hot; the trail carries the colour
inline constexpr float bulletTrailTime = 0.14f;        // seconds: about six units behind the bullet
inline constexpr float bulletTrailWidth = 0.5f;

// Enemies ------------------------------------------------------------------
inline constexpr Color enemyColor{1.0f, 0.16f, 0.32f, 1};  // hot red: the one colour that means danger

// Floating texts -----------------------------------------------------------
inline constexpr float closeTextSize = 1.1f;  // world units a line is tall: readable across the view

// Camera ---------------------------------------------------------------------
inline constexpr float cameraFieldOfView = 60.0f;  // degrees, vertical: the ring, the enemies and the ship in one portrait view

// Effects --------------------------------------------------------------------
inline constexpr engine::Vector3 windPlace{0, 4, 20};         // ahead of the ship: the streaks rush past it to the camera
inline constexpr engine::Vector3 projectilePlace{0, -3, 1};  // just ahead of the ship's shooting place

// Sparks where a bullet hits an enemy: hot, fast, falling.
inline engine::ParticleEmitter HitBurst() {
    engine::ParticleEmitter e;
    e.count = 40;
    e.speedMin = 4, e.speedMax = 12;
    e.lifeMin = 0.35f, e.lifeMax = 0.9f;
    e.sizeMin = 0.25f, e.sizeMax = 0.55f;
    e.spread = 1;
    e.gravity = {0, -10, 0};
    e.drag = 2.5f;
    e.colorA = {1.0f, 0.85f, 0.3f, 1};
    e.colorB = {1.0f, 0.15f, 0.3f, 1};
    e.stretch = 0.05f;
    return e;
}

// Confetti thrown up and inwards from one side of the view.
inline engine::ParticleEmitter Confetti(engine::Vector3 at) {
    engine::ParticleEmitter e;
    e.count = 70;
    e.speedMin = 9, e.speedMax = 16;
    e.lifeMin = 1.0f, e.lifeMax = 1.5f;
    e.sizeMin = 0.3f, e.sizeMax = 0.5f;
    e.direction = {at.x > 0 ? -0.5f : 0.5f, 1, 0};
    e.spread = 0.3f;
    e.gravity = {0, -12, 0};
    e.drag = 1.2f;
    e.randomHue = true;
    e.flakes = true;
    return e;
}

// Streaks rushing past the ship towards the camera as the next ring arrives.
inline engine::ParticleEmitter WindStreaks() {
    engine::ParticleEmitter e;
    e.count = 36;
    e.overDuration = true;
    e.speedMin = 35, e.speedMax = 50;
    e.lifeMin = 0.45f, e.lifeMax = 0.6f;
    e.sizeMin = 0.1f, e.sizeMax = 0.18f;
    e.direction = {0, 0, -1};
    e.spread = 0.02f;
    e.spawnBox = {16, 12, 6};
    e.colorA = {0.7f, 0.85f, 1.0f, 0.9f};
    e.colorB = {1, 1, 1, 0.6f};
    e.stretch = 0.06f;
    return e;
}

// Electric sparks jumping off the ship with the lightning.
inline engine::ParticleEmitter LightningSparks() {
    engine::ParticleEmitter e;
    e.count = 18;
    e.speedMin = 5, e.speedMax = 10;
    e.lifeMin = 0.12f, e.lifeMax = 0.28f;
    e.sizeMin = 0.08f, e.sizeMax = 0.16f;
    e.spread = 1;
    e.colorA = {0.6f, 0.9f, 1.0f, 1};
    e.colorB = {1, 1, 1, 1};
    e.stretch = 0.03f;
    return e;
}

// The keyboard's projectile: a bright jet along the depth axis.
inline engine::ParticleEmitter Projectile() {
    engine::ParticleEmitter e;
    e.count = 30;
    e.speedMin = 18, e.speedMax = 28;
    e.lifeMin = 0.4f, e.lifeMax = 0.9f;
    e.sizeMin = 0.2f, e.sizeMax = 0.4f;
    e.direction = {0, 0, 1};
    e.spread = 0.12f;
    e.drag = 1;
    e.colorA = {0.3f, 0.9f, 1.0f, 1};
    e.colorB = {0.9f, 0.4f, 1.0f, 1};
    e.stretch = 0.03f;
    return e;
}

}  // namespace glowshot::SceneValues
