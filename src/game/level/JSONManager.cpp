/*
 * Loads the level table and answers which record a level's ring uses and what a record holds. A
 * failed load leaves the table empty with the reason in loadError_, and lookups still return a
 * usable value.
 */
#include "game/level/JSONManager.h"

#include <algorithm>

#include "engine/Resources.h"
#include "game/level/LevelTableReader.h"

namespace glowshot {

void JSONManager::Awake() {
    SingleInstance::Awake();
    ReadJson();
}

void JSONManager::ReadJson() {
    const std::string path = Resources::PathOf(kResourceName);
    LevelTableReader::Result result;
    if (path.empty()) {
        result.error = "level table " + Resources::root() + "/" + kResourceName + ".json: missing or unreadable";
    } else {
        result = LevelTableReader::Load(path);
    }
    if (!result.ok()) {
        loadError_ = result.error;
        levels.clear();
        Debug::LogError(loadError_);
        return;
    }
    loadError_.clear();
    levels = std::move(result.levels);
}

const Level& JSONManager::GetLevelValues(int levelIndex) const {
    // Only reached without a table when start-up ignored the load error.
    static const Level fallback(1, 1, 0, {0, 10});
    if (levels.empty()) return fallback;
    const int last = static_cast<int>(levels.size()) - 1;
    // The reference points into levels, so it must not be kept across another ReadJson.
    return levels[static_cast<size_t>(std::clamp(levelIndex, 0, last))];
}

int JSONManager::RecordIndexFor(int level, int ring) const {
    const int64_t n = static_cast<int64_t>(levels.size());
    const int64_t r = std::clamp(ring, 0, 2);
    const int64_t l = std::max(level, 1);
    // Worked in 64 bits so a huge level cannot overflow the product.
    const int64_t index = 6 * (l - 1) + 2 * r;
    if (index < n) return static_cast<int>(index);
    // The highest level served whole: 6 × L − 2 < n.
    const int64_t lastLevel = (n + 1) / 6;
    // With 100 records the last whole level is 101 / 6 = 16, so level 20, ring 1 wants 116 and
    // gets 6 × 15 + 2 = 92.
    if (lastLevel >= 1) return static_cast<int>(6 * (lastLevel - 1) + 2 * r);
    // Fewer than five records hold no whole level: the last one serves, or index 0 for an empty
    // table.
    return static_cast<int>(std::max<int64_t>(n - 1, 0));
}

}  // namespace glowshot
