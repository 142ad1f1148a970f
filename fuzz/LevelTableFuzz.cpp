// The level table reader on any text: a table or one error line, never both,
// and every record it accepts within the bounds play relies on.
#include <cmath>

#include "FuzzSupport.h"
#include "game/level/LevelTableReader.h"

using glowshot::LevelTableReader;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto result = LevelTableReader::Parse(std::string_view(reinterpret_cast<const char*>(data), size), "Levels.json");
    if (!result.ok()) {
        fuzzing::Require(result.levels.empty(), "a failed read kept records");
        fuzzing::Require(result.error.find('\n') == std::string::npos, "the error is more than one line");
        return 0;
    }
    for (const auto& level : result.levels) {
        fuzzing::Require(std::isfinite(level.difficulty) && std::isfinite(level.turnSpeed), "a number is not finite");
        fuzzing::Require(level.animationCurveIndex >= 0 && level.animationCurveIndex < LevelTableReader::kCurveCount,
                         "a curve index out of range was accepted");
        fuzzing::Require(level.enemyPartDegrees.size() <= LevelTableReader::kSlotCount, "a record has too many enemies");
        for (int slot : level.enemyPartDegrees) {
            fuzzing::Require(slot >= 0 && slot < LevelTableReader::kSlotCount, "a slot out of range was accepted");
        }
    }
    return 0;
}
