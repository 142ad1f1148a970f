#pragma once
// A level table that measures the speed curves one by one: level c + 1 plays
// one fixed enemy layout, at one speed, on all three rings, under curve c.
#include <string>
#include <vector>

namespace glowshot::balance {

struct CurveProbe {
    int enemyCount = 4;          // the layout: runs of two enemies with four free slots between
    int spaceBetweenEnemies = 2;
    int gap = 4;
    float turnSpeed = 2;         // degrees per frame at curve value 1: the middle of the table's range

    static constexpr int kCurves = 31;

    // Writes Levels.json (and a copy of the settings beside it) into `folder`;
    // false with `error` when it cannot.
    bool WriteAssets(const std::string& folder, const std::string& settingsFrom, std::string& error) const;
    // The probe's start levels, 1 to 31, and what each row of the table measures.
    static std::vector<int> Levels();
    static std::vector<std::string> RowLabels();
};

}  // namespace glowshot::balance
