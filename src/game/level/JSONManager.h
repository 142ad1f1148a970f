#pragma once
// Holds the level table, loaded once at creation from the text resource "Levels".
#include <string>
#include <vector>

#include "engine/EngineTypes.h"
#include "engine/SingleInstance.h"
#include "game/level/Level.h"

namespace glowshot {

class JSONManager : public SingleInstance<JSONManager> {
public:
    static constexpr const char* kResourceName = "Levels";

    void Awake() override;

    // Loads "Levels"; on any fault logs one error line and keeps no records.
    void ReadJson();
    // The stored record itself; an index outside the table reads its nearest end.
    const Level& GetLevelValues(int levelIndex) const;

    // Record of ring r (0..2) of level L: 6 × (L − 1) + 2 × r. Levels past the
    // table's end replay its last complete level, so play stays at the top difficulty.
    int RecordIndexFor(int level, int ring) const;

    int count() const { return static_cast<int>(levels.size()); }
    bool loaded() const { return !levels.empty(); }
    const std::string& loadError() const { return loadError_; }

private:
    std::vector<Level> levels;
    std::string loadError_;
};

}  // namespace glowshot
