#pragma once
// A level table that measures the speed curves one by one: level c + 1 plays
// three fixed rings (three layouts, each at its own speed) under curve c. More
// than one layout and speed keep one shot rhythm that happens to fit one
// layout from passing for the curve's own difficulty.
#include <string>
#include <vector>

namespace glowshot::balance {

struct CurveProbe {
    struct Ring {
        int enemyCount;
        int spaceBetweenEnemies;
        int gap;
        float turnSpeed;  // degrees per frame at curve value 1
    };
    // Two, four and six enemies in runs of one or two, slow to fast: the
    // middle of what the table's first half plays.
    Ring rings[3] = {{3, 2, 5, 1.25f}, {4, 2, 4, 2.0f}, {6, 3, 3, 2.75f}};

    static constexpr int kCurves = 31;

    // Writes Levels.json (and a copy of the settings beside it) into `folder`;
    // false with `error` when it cannot.
    bool WriteAssets(const std::string& folder, const std::string& settingsFrom, std::string& error) const;
    // The probe's start levels, 1 to 31, and what each row of the table measures.
    static std::vector<int> Levels();
    static std::vector<std::string> RowLabels();
};

}  // namespace glowshot::balance
