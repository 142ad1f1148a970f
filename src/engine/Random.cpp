/*
 * Produces the game's pseudo-random numbers from two separately seeded sequences. Integer ranges,
 * floats and sphere points all derive from NextUInt, which advances the state and the draw count
 * together. The static Random calls forward to one shared game stream, while visuals() hands out
 * the other, so its draws leave the game's count alone.
 */
#include "engine/Random.h"

#include <algorithm>

namespace engine {

namespace {
constexpr uint64_t kGameStream = 0x5851f42d4c957f2dULL;
constexpr uint64_t kVisualStream = 0x14057b7ef767814fULL;

RandomStream& Source() {
    static RandomStream source;
    return source;
}
}  // namespace

void RandomStream::Seed(uint64_t seed, uint64_t stream) {
    state_ = 0;
    // The low bit keeps the increment odd, which the generator needs for its full 2^64 period.
    inc_ = (stream << 1u) | 1u;
    NextUInt();
    state_ += seed;
    NextUInt();
    // The two mixing steps above went through NextUInt and were counted.
    draws_ = 0;
}

uint32_t RandomStream::NextUInt() {
    ++draws_;
    const uint64_t old = state_;
    state_ = old * 6364136223846793005ULL + inc_;
    const auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    const auto rot = static_cast<uint32_t>(old >> 59u);
    // The mask turns a shift by 32, undefined when rot is 0, into a shift by 0.
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

int RandomStream::Range(int a, int b) {
    // An empty range returns without consuming a draw.
    if (b <= a) return a;
    // Widened first, since b - a can overflow int.
    const auto range = static_cast<uint32_t>(static_cast<int64_t>(b) - a);
    // Lemire's nearly divisionless bounded draw, without bias.
    uint64_t m = uint64_t{NextUInt()} * range;
    auto low = static_cast<uint32_t>(m);
    if (low < range) {
        // This is 2^32 mod range: for range 6 it is 4, so low values 0 to 3 are redrawn.
        const uint32_t threshold = (0u - range) % range;
        while (low < threshold) {
            m = uint64_t{NextUInt()} * range;
            low = static_cast<uint32_t>(m);
        }
    }
    return static_cast<int>(static_cast<int64_t>(a) + static_cast<int64_t>(m >> 32));
}

float RandomStream::value() {
    // 24 bits over 2^24 - 1 steps so that both 0 and 1 come out.
    return static_cast<float>(NextUInt() >> 8) / 16777215.0f;
}

float RandomStream::Range(float a, float b) {
    const float r = a + (b - a) * value();
    // Rounding may step past a bound; std::clamp needs its lower bound first, hence the swap.
    return a <= b ? std::clamp(r, a, b) : std::clamp(r, b, a);
}

Vector3 RandomStream::insideUnitSphere() {
    for (;;) {
        // Points outside the sphere are rejected, so each attempt costs three draws.
        const Vector3 p(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
        if (glm::dot(p, p) <= 1.0f) return p;
    }
}

void Random::InitState(uint64_t seed) {
    Source().Seed(seed, kGameStream);
    visuals().Seed(seed, kVisualStream);
}

uint32_t Random::NextUInt() { return Source().NextUInt(); }
uint64_t Random::draws() { return Source().draws(); }
int Random::Range(int a, int b) { return Source().Range(a, b); }
float Random::Range(float a, float b) { return Source().Range(a, b); }
float Random::value() { return Source().value(); }
Vector3 Random::insideUnitSphere() { return Source().insideUnitSphere(); }

RandomStream& Random::visuals() {
    static RandomStream stream(0, kVisualStream);
    return stream;
}

}  // namespace engine
