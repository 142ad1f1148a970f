#pragma once
// What a particle effect throws out when it plays: how many particles, how
// fast, where to, in which colours and for how long. The particles of one play
// follow from its seed and the time since it started, so nothing is kept per
// particle and the same play always looks the same.
#include <cstdint>

#include "engine/Math.h"

namespace engine {

struct Particle {
    Vector3 position;  // world
    Vector3 velocity;  // world units per second (streaks stretch along it)
    float size = 0;    // world units across
    Color color;
};

struct ParticleEmitter {
    int count = 0;                       // particles a play throws; 0: the effect shows nothing
    bool overDuration = false;           // false: all at once; true: spread evenly over the effect's duration
    float speedMin = 2, speedMax = 5;    // world units per second
    float lifeMin = 0.4f, lifeMax = 0.8f;  // seconds a particle lives
    float sizeMin = 0.15f, sizeMax = 0.3f; // world units; a particle shrinks to nothing over its life
    Vector3 direction{0, 1, 0};          // the throw's main direction
    float spread = 1;                    // 0: straight along direction; 1: every direction
    Vector3 spawnBox{0, 0, 0};           // full extents of the box particles start in, around the object
    Vector3 gravity{0, 0, 0};            // world units per second squared
    float drag = 0;                      // per second: how fast particles lose speed
    Color colorA = Colors::white;        // each particle takes a colour between these two …
    Color colorB = Colors::white;
    bool randomHue = false;              // … or a fully saturated random hue (confetti)
    float stretch = 0;                   // seconds of velocity a particle is drawn long (streaks); 0: round
    bool flakes = false;                 // hard-edged flakes (confetti) instead of soft sparks

    // Particle i of the play with this seed, age seconds after the play
    // started, from origin; false when it is not alive at that age.
    bool Evaluate(uint32_t seed, int i, float effectDuration, float age, Vector3 origin, Particle& out) const;
};

}  // namespace engine
