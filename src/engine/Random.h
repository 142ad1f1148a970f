#pragma once
// The one seedable random source (PCG32). Every draw is written out here so a
// seeded sequence is the same on every compiler and standard library.
#include <cstdint>

#include "engine/Math.h"

namespace engine {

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
};

}  // namespace engine
