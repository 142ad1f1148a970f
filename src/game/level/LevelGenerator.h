#pragma once
// Generates the level table: 6000 random records sorted by difficulty.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/EngineTypes.h"
#include "game/level/Level.h"

namespace glowshot {

class LevelGenerator : public Component {
public:
    static constexpr int kRecordCount = 6000;

    int level = 1;  // bounds the enemy count: 2 below 10, up to 12 from 100 on
    float difficulty = 1;
    int enemyCount = 0;
    int spaceBetweenEnemies = 0;
    float direction = 0;
    float animationCurveDifficulty = 0;

    // Where SafeToJson writes; empty means the Levels resource in the assets folder.
    std::string outputPath;
    // A post-filter: a record it refuses is dropped and drawing goes on until the
    // table is full, so every record keeps the generator's slot placement and
    // weights. None: every record is kept, as drawn.
    std::function<bool(const Level&)> accept;
    int refused = 0;  // records the filter dropped

    void Start() override { GenerateLevel(); }

    void GenerateLevel();
    std::vector<int> CalculateEnemyPositions();
    // Writes the table; false with a log line when the file cannot be written.
    bool SafeToJson();

    const std::vector<Level>& records() const { return levels; }
    static std::string ToJson(const std::vector<Level>& levels);
    // Easiest first; records of equal difficulty keep their generation order,
    // so a seed gives one table whatever the sort's library.
    static void SortByDifficulty(std::vector<Level>& records);
    // The slot walk for a given gap: runs of `group` enemies split by `gap` empty slots.
    static std::vector<int> LayOutSlots(int enemyCount, int spaceBetweenEnemies, int gap);
    // The longest run of free slots round the group, wrapping past slot 19.
    static int WidestGap(const SlotList& slots);
    static const std::array<float, 31>& CurveDifficulties() { return curveDifficulties; }

private:
    static const std::array<float, 31> curveDifficulties;
    std::vector<Level> levels;
};

}  // namespace glowshot
