/*
 * Parses the level table text into records, or into one error message and no records. Parse walks
 * the top-level array and hands each element to ReadRecord, which checks it member by member
 * through ReadFloat and ReadInt. The helpers report a fault by throwing RecordError with only the
 * local detail; Parse catches it and adds the record index and file name. The simdjson on-demand
 * reader moves forward through the text, so values are read in the order they stand and syntax
 * faults can surface in the middle of the walk.
 */
#include "game/level/LevelTableReader.h"

#include <simdjson.h>

#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace glowshot {

namespace od = simdjson::ondemand;

namespace {

// Not derived from std::exception, so it needs its own catch clause in Parse.
struct RecordError {
    std::string what;
};

// Whole numbers are accepted too.
float ReadFloat(od::value value, const char* member) {
    double d;
    if (value.get_double().get(d) != simdjson::SUCCESS) {
        throw RecordError{fmt::format("member \"{}\" is not a number", member)};
    }
    const auto f = static_cast<float>(d);
    // A value such as 1e39 fits a double but becomes infinite as a float, so the test comes after
    // the narrowing.
    if (!std::isfinite(f)) throw RecordError{fmt::format("member \"{}\" is out of range for a 32-bit float", member)};
    return f;
}

// Both bounds are inclusive. Reading 64 bits first means that 4294967296 fails the range test
// instead of wrapping to 0.
int ReadInt(od::value value, const char* member, int lowest, int highest) {
    int64_t i;
    if (value.get_int64().get(i) != simdjson::SUCCESS) {
        throw RecordError{fmt::format("member \"{}\" is not an integer", member)};
    }
    if (i < lowest || i > highest) {
        throw RecordError{fmt::format("member \"{}\" is {}, outside {} to {}", member, i, lowest, highest)};
    }
    return static_cast<int>(i);
}

// Members may come in any order, unknown ones are skipped, and a repeated one replaces the earlier
// value. All four must be present, though the enemy list may be empty.
Level ReadRecord(od::value element) {
    od::object object;
    if (element.get_object().get(object) != simdjson::SUCCESS) throw RecordError{"not an object"};
    bool seen[4] = {false, false, false, false};
    float difficulty = 0, turnSpeed = 0;
    int curve = 0;
    std::vector<int> slots;
    for (auto field : object) {
        std::string_view key;
        if (field.unescaped_key().get(key) != simdjson::SUCCESS) throw RecordError{"unreadable member name"};
        // Converting a failed result throws simdjson_error, which Parse catches apart from
        // RecordError.
        od::value value = field.value();
        if (key == "difficulty") {
            difficulty = ReadFloat(value, "difficulty");
            seen[0] = true;
        } else if (key == "turnSpeed") {
            turnSpeed = ReadFloat(value, "turnSpeed");
            seen[1] = true;
        } else if (key == "animationCurveIndex") {
            curve = ReadInt(value, "animationCurveIndex", 0, LevelTableReader::kCurveCount - 1);
            seen[2] = true;
        } else if (key == "enemyPartDegrees") {
            od::array array;
            if (value.get_array().get(array) != simdjson::SUCCESS) {
                throw RecordError{"member \"enemyPartDegrees\" is not an array"};
            }
            // Without this, a repeated member would add its slots to those of the first.
            slots.clear();
            for (auto entry : array) {
                od::value v;
                if (entry.get(v) != simdjson::SUCCESS) throw RecordError{"member \"enemyPartDegrees\" is malformed"};
                // One enemy is made per entry: a long list would eat memory, and the hub has only its slots.
                if (slots.size() == LevelTableReader::kSlotCount) {
                    throw RecordError{fmt::format("member \"enemyPartDegrees\" has more than {} entries",
                                                  LevelTableReader::kSlotCount)};
                }
                slots.push_back(ReadInt(v, "enemyPartDegrees", 0, LevelTableReader::kSlotCount - 1));
            }
            seen[3] = true;
        }
    }
    // Must keep the order of the seen flags, as the index into one picks the name from the other.
    static const char* names[4] = {"difficulty", "turnSpeed", "animationCurveIndex", "enemyPartDegrees"};
    for (int i = 0; i < 4; ++i) {
        if (!seen[i]) throw RecordError{fmt::format("member \"{}\" is missing", names[i])};
    }
    return Level(difficulty, turnSpeed, curve, std::move(slots));
}

}  // namespace

LevelTableReader::Result LevelTableReader::Parse(std::string_view text, const std::string& fileName) {
    Result result;
    auto fail = [&](std::string message) {
        // Drops the records read so far, so a fault in record 500 does not hand back the 500
        // before it.
        result.levels.clear();
        result.error = fmt::format("level table {}: {}", fileName, message);
        return result;
    };
    // simdjson reads a little past the end of its input, so the text is copied into a buffer with
    // spare bytes. This buffer and the parser must outlive doc, which points into both.
    simdjson::padded_string padded(text);
    od::parser parser;
    od::document doc;
    // Success here does not prove the whole text valid; the rest is checked as the records are
    // read.
    if (auto err = parser.iterate(padded).get(doc); err != simdjson::SUCCESS) {
        return fail(fmt::format("not valid JSON ({})", simdjson::error_message(err)));
    }
    od::array records;
    if (doc.get_array().get(records) != simdjson::SUCCESS) return fail("the text is not a JSON array");
    size_t index = 0;
    try {
        for (auto element : records) {
            od::value value;
            if (auto err = element.get(value); err != simdjson::SUCCESS) {
                throw RecordError{fmt::format("not valid JSON ({})", simdjson::error_message(err))};
            }
            result.levels.push_back(ReadRecord(value));
            // Raised only after a record is complete, so in a message it is the zero-based index
            // of the faulty one.
            ++index;
        }
    } catch (const RecordError& e) {
        return fail(fmt::format("record {}: {}", index, e.what));
    } catch (const simdjson::simdjson_error& e) {
        return fail(fmt::format("record {}: not valid JSON ({})", index, e.what()));
    }
    // Past the array the iterator is out of bounds; a location means more text follows.
    const char* trailing = nullptr;
    if (doc.current_location().get(trailing) == simdjson::SUCCESS) return fail("text after the closing bracket");
    // An empty array is valid JSON but is refused, which lets JSONManager treat an empty list as
    // not loaded.
    if (result.levels.empty()) return fail("the table holds no records");
    return result;
}

}  // namespace glowshot
