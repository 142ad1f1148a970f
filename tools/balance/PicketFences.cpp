/*
 * Scans a level table for rings with narrow gaps that turn fast. Report walks the levels, takes
 * the three records it reads for each and puts them to IsPicketFence, which scales the turn speed
 * by the curve's mean from MeanFactor. No mean is kept, so a ring that passes the gap test has its
 * curve sampled afresh.
 */
#include "PicketFences.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "game/level/LevelGenerator.h"

namespace glowshot::balance {

float FenceCounter::MeanFactor(const engine::AnimationCurve& curve) {
    constexpr int kFrames = 3600;  // a minute at 60 frames a second
    double sum = 0;
    // The absolute value counts turning back as motion too: a curve swinging evenly between 1 and
    // -1 would otherwise average out near 0.
    for (int f = 0; f < kFrames; ++f) sum += std::abs(curve.Evaluate(f / 60.0f));
    return static_cast<float>(sum / kFrames);
}

bool FenceCounter::IsPicketFence(const Level& record, const std::vector<engine::AnimationCurve>& curves) const {
    if (record.enemyPartDegrees.empty() || LevelGenerator::WidestGap(record.enemyPartDegrees) > 1) return false;
    const size_t c = static_cast<size_t>(std::clamp(record.animationCurveIndex, 0, static_cast<int>(curves.size()) - 1));
    // A turnSpeed of -3.2 under a mean factor of 0.8 gives 2.56, which reaches the default 2.5;
    // the direction does not matter.
    return std::abs(record.turnSpeed) * MeanFactor(curves[c]) >= fastDegreesPerFrame;
}

std::string FenceCounter::Report(const std::vector<Level>& table, const std::vector<engine::AnimationCurve>& curves) const {
    std::string out;
    int levels = 0, rings = 0, oneSlot = 0;
    int byBlock[10] = {};
    // A level spans six records, read at offsets 0, 2 and 4. The last of them is 6 * level - 2, so
    // the test stops before a level the table does not hold in full.
    for (int level = 1; 6 * level - 2 < static_cast<int>(table.size()); ++level) {
        int here = 0;
        for (int ring = 0; ring < 3; ++ring) {
            const Level& r = table[static_cast<size_t>(6 * (level - 1) + 2 * ring)];
            if (LevelGenerator::WidestGap(r.enemyPartDegrees) <= 1) ++oneSlot;
            if (IsPicketFence(r, curves)) ++here;
        }
        if (here == 0) continue;
        out += fmt::format("level {:>4}: {} picket fence ring{}\n", level, here, here > 1 ? "s" : "");
        ++levels;
        rings += here;
        // Levels 1 to 100 fall in block 0 and level 101 starts block 1; anything past 1000 joins
        // block 9 instead of running off the array.
        byBlock[std::min((level - 1) / 100, 9)] += here;
    }
    out += fmt::format("{} levels play {} picket fence rings (widest gap one slot, mean turn >= {:g} degrees a frame); "
                       "{} played rings have a widest gap of one slot at any speed\n",
                       levels, rings, fastDegreesPerFrame, oneSlot);
    out += "rings by blocks of a hundred levels:";
    for (int b = 0; b < 10; ++b) out += fmt::format(" {}", byBlock[b]);
    out += "\n";
    return out;
}

}  // namespace glowshot::balance
