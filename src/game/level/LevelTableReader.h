#pragma once
// Reads the level table text. Any fault gives one message naming the file and
// the record index, and no records at all.
#include <string>
#include <string_view>
#include <vector>

#include "game/level/Level.h"

namespace glowshot {

class LevelTableReader {
public:
    static constexpr int kCurveCount = 31;
    static constexpr int kSlotCount = 20;  // slot numbers 0 to 19, and at most this many enemies a record

    struct Result {
        std::vector<Level> levels;
        std::string error;  // empty on success
        bool ok() const { return error.empty(); }
    };

    static Result Parse(std::string_view text, const std::string& fileName);
};

}  // namespace glowshot
