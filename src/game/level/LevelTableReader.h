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
    // Reads the file straight into the parser's padded buffer: no copy of the text.
    static Result Load(const std::string& path);

private:
    static Result ParsePadded(const char* padded, size_t length, const std::string& fileName);
};

}  // namespace glowshot
