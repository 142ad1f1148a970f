/*
 * Draws random enemy groups, rates their difficulty and writes the sorted table as JSON.
 * GenerateLevel keeps the current draw in member fields, which CalculateEnemyPositions reads to
 * place the enemies on the ring's 20 slots. SafeToJson saves whatever levels holds, so
 * GenerateLevel has to run first.
 */
#include "game/level/LevelGenerator.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "engine/Resources.h"

namespace glowshot {

// Difficulty weight of each enemy motion curve, by curve index.
const std::array<float, 31> LevelGenerator::curveDifficulties = {
    0.316f, 0.447f, 1.643f, 1.0f,   0.612f, 0.995f, 1.5f,   1.449f, 1.643f, 2.236f, 4.099f,
    3.347f, 4.099f, 3.95f,  4.05f,  4.395f, 5.293f, 2.375f, 1.0f,   1.273f, 0.816f, 0.999f,
    1.225f, 2.583f, 1.177f, 1.461f, 2.673f, 0.522f, 0.524f, 0.548f, 0.447f};

void LevelGenerator::GenerateLevel() {
    levels.reserve(levels.size() + kRecordCount);
    // Only kept records count, so accept has to let enough draws through or the loop never ends.
    for (int kept = 0; kept < kRecordCount;) {
        // The bound is exclusive: at level 30 m is 6, giving 2 to 5 enemies, and from level 100 on
        // it stays at 13, giving at most 12.
        const int m = std::min(level / 10 + 2, 12) + 1;
        // The order of the random draws is part of the result: moving one changes the table a seed
        // gives.
        enemyCount = Random::Range(2, m);
        spaceBetweenEnemies = Random::Range(2, enemyCount);
        std::vector<int> positions = CalculateEnemyPositions();
        direction = static_cast<float>(2 * Random::Range(0, 2) - 1);
        const int c = Random::Range(0, static_cast<int>(curveDifficulties.size()));
        animationCurveDifficulty = curveDifficulties[static_cast<size_t>(c)];
        const float speed = Random::Range(0.75f, 3.0f);
        // Float arithmetic, multiplied in this order, so a seed gives the same table anywhere.
        const float rootCount = std::sqrt(static_cast<float>(enemyCount));
        const float rootSpace = std::sqrt(static_cast<float>(spaceBetweenEnemies));
        // Direction plays no part. Speed 2 with 9 enemies, a spacing of 4 and a curve weight of 1
        // gives 2 × (3 × 2 × 1) = 12.
        difficulty = speed * (rootCount * rootSpace * animationCurveDifficulty);
        Level record(difficulty, speed * direction, c, positions);
        if (accept && !accept(record)) {
            // A refused draw has still used up random numbers, so a different accept also changes
            // the records after it.
            ++refused;
            continue;
        }
        levels.push_back(std::move(record));
        ++kept;
    }
    SortByDifficulty(levels);
}

void LevelGenerator::SortByDifficulty(std::vector<Level>& records) {
    // Stable, so records of equal difficulty keep their drawn order whichever standard library
    // sorts them.
    std::stable_sort(records.begin(), records.end(),
                     [](const Level& a, const Level& b) { return a.difficulty < b.difficulty; });
}

std::vector<int> LevelGenerator::CalculateEnemyPositions() {
    const int s = std::max(spaceBetweenEnemies, 1);
    // The upper bound is exclusive again: s = 4 gives a gap of 1 to 4 slots.
    const int gap = Random::Range(1, 20 / s);
    return LayOutSlots(enemyCount, spaceBetweenEnemies, gap);
}

// Walks the slots once, alternating groups of n / s enemies with gaps; a remainder smaller than a
// group follows on without a gap. For n = 7, s = 3, gap = 2 the groups hold 2 and the slots are 0,
// 1, 4, 5, 8, 9, 10. The list has n entries even if the ring runs out first; unplaced ones stay 0.
std::vector<int> LevelGenerator::LayOutSlots(int n, int s, int gap) {
    std::vector<int> slots(static_cast<size_t>(std::max(n, 0)), 0);
    const int group = std::max(s > 0 ? n / s : n, 1);
    int remaining = n;
    size_t w = 0;
    bool occupying = true;
    int run = 0;
    for (int t = 0; t < 20 && remaining > 0; ++t) {
        if (remaining < group) {
            slots[w++] = t;
            --remaining;
        } else if (occupying) {
            slots[w++] = t;
            --remaining;
            if (++run == group) {
                occupying = false;
                run = 0;
            }
        } else if (++run == gap) {
            occupying = true;
            run = 0;
        }
    }
    return slots;
}

// Slots 5 and 10 leave 4 free between them and 14 the other way round, so the answer is 14.
int LevelGenerator::WidestGap(const SlotList& slots) {
    bool taken[20] = {};
    for (int s : slots) {
        if (s >= 0 && s < 20) taken[s] = true;
    }
    int widest = 0, run = 0;
    for (int i = 0; i < 40; ++i) {  // twice round, so a gap across slot 0 counts whole
        run = taken[i % 20] ? 0 : run + 1;
        // An empty ring would count 40 over the two rounds; the cap makes it 20.
        widest = std::max(widest, std::min(run, 20));
    }
    return widest;
}

std::string LevelGenerator::ToJson(const std::vector<Level>& levels) {
    // One record per line; floats in their shortest text that reads back exactly.
    std::string out = "[\n";
    for (size_t i = 0; i < levels.size(); ++i) {
        const Level& l = levels[i];
        out += fmt::format("{{\"difficulty\":{},\"turnSpeed\":{},\"animationCurveIndex\":{},\"enemyPartDegrees\":[{}]}}",
                           l.difficulty, l.turnSpeed, l.animationCurveIndex, fmt::join(l.enemyPartDegrees, ","));
        // JSON allows no comma after the last record.
        out += i + 1 < levels.size() ? ",\n" : "\n";
    }
    out += "]\n";
    return out;
}

bool LevelGenerator::SafeToJson() {
    namespace fs = std::filesystem;
    const fs::path target = outputPath.empty() ? fs::path(Resources::root()) / "Levels.json" : fs::path(outputPath);
    // Write beside the target and rename over it, so a failed write never leaves half a table.
    const fs::path temporary = target.string() + ".tmp";
    {
        // Binary mode keeps line ends as written, so the file's bytes are the same on each
        // platform.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << ToJson(levels);
        // Pushes buffered bytes out before the check, so a full disk is noticed before the old
        // table is replaced.
        out.flush();
        if (!out) {
            Debug::LogError("cannot write the level table to " + temporary.string());
            std::error_code ec;
            fs::remove(temporary, ec);
            return false;
        }
    }
    std::error_code ec;
    // The stream closed with its block above; Windows will not rename a file that is still open
    // for writing this way.
    fs::rename(temporary, target, ec);
    if (ec) {
        Debug::LogError("cannot write the level table to " + target.string() + ": " + ec.message());
        // Comes after the log line because it overwrites ec.
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

}  // namespace glowshot
