#pragma once
// The one seedable random source (PCG32). Every draw is written out here so a
// seeded sequence is the same on every compiler and standard library.
#include <cstdint>

#include "engine/Math.h"

namespace engine {

// One PCG32 sequence with the engine's draws.
class RandomStream {
public:
    RandomStream() = default;
    RandomStream(uint64_t seed, uint64_t stream) { Seed(seed, stream); }
    void Seed(uint64_t seed, uint64_t stream);

    uint32_t NextUInt();
    int Range(int a, int b);
    float Range(float a, float b);
    float value();
    Vector3 insideUnitSphere();
    // Numbers drawn since seeding: a replay makes the same count of draws a recorded player made.
    uint64_t draws() const { return draws_; }

private:
    uint64_t draws_ = 0;
    uint64_t state_ = 0x853c49e6748fea9bULL;
    uint64_t inc_ = 0xda3e39cb94b95bdbULL;
};

class Random {
public:
    static void InitState(uint64_t seed);
    // Uniform integer in [a, b); a when b <= a.
    static int Range(int a, int b);
    // Uniform float in [a, b], both bounds reachable.
    static float Range(float a, float b);
    // Uniform float in [0, 1].
    static float value();
    // Uniform point inside the unit sphere.
    static Vector3 insideUnitSphere();
    static uint32_t NextUInt();
    // Numbers drawn from the game's sequence since InitState.
    static uint64_t draws();

    // A second sequence for what is only seen (particles): drawing from it
    // never moves the game's own draws. InitState seeds it too.
    static RandomStream& visuals();
};

}  // namespace engine
