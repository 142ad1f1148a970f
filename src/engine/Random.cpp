#include "engine/Random.h"

#include <algorithm>

namespace engine {

namespace {
struct Pcg32 {
    uint64_t state = 0x853c49e6748fea9bULL;
    uint64_t inc = 0xda3e39cb94b95bdbULL;

    uint32_t Next() {
        const uint64_t old = state;
        state = old * 6364136223846793005ULL + inc;
        const auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
        const auto rot = static_cast<uint32_t>(old >> 59u);
        return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
    }

    void Seed(uint64_t seed, uint64_t stream) {
        state = 0;
        inc = (stream << 1u) | 1u;
        Next();
        state += seed;
        Next();
    }
};

Pcg32& Source() {
    static Pcg32 source;
    return source;
}
}  // namespace

void Random::InitState(uint64_t seed) { Source().Seed(seed, 0x5851f42d4c957f2dULL); }

uint32_t Random::NextUInt() { return Source().Next(); }

int Random::Range(int a, int b) {
    if (b <= a) return a;
    const auto range = static_cast<uint32_t>(static_cast<int64_t>(b) - a);
    // Lemire's nearly divisionless bounded draw, without bias.
    uint64_t m = uint64_t{NextUInt()} * range;
    auto low = static_cast<uint32_t>(m);
    if (low < range) {
        const uint32_t threshold = (0u - range) % range;
        while (low < threshold) {
            m = uint64_t{NextUInt()} * range;
            low = static_cast<uint32_t>(m);
        }
    }
    return static_cast<int>(static_cast<int64_t>(a) + static_cast<int64_t>(m >> 32));
}

float Random::value() {
    // 24 bits over 2^24 - 1 steps so that both 0 and 1 come out.
    return static_cast<float>(NextUInt() >> 8) / 16777215.0f;
}

float Random::Range(float a, float b) {
    const float r = a + (b - a) * value();
    return a <= b ? std::clamp(r, a, b) : std::clamp(r, b, a);
}

Vector3 Random::insideUnitSphere() {
    for (;;) {
        const Vector3 p(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
        if (glm::dot(p, p) <= 1.0f) return p;
    }
}

}  // namespace engine
