/*
 * Turns the JSON text of the level table into Level records in one forward pass with simdjson's
 * on-demand parser. Load and Parse each put the text in a padded buffer and hand it to
 * ParsePadded, which walks the top-level array and has ReadRecord append one Level per element.
 * The reading helpers throw RecordError on a bad value; ParsePadded catches it and adds the file
 * name and record index. Values are checked only as they are met, so a fault near the end shows up
 * after earlier records were built, and those are then discarded.
 */
#include "game/level/LevelTableReader.h"

#include <simdjson.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>

namespace glowshot {

namespace od = simdjson::ondemand;

namespace {

// Says only what is wrong inside a record; the thrower does not know the record's index, so the
// catch in ParsePadded adds it.
struct RecordError {
    std::string what;
};

// Faults leave the hot loop through these, kept out of line.
[[noreturn, gnu::cold, gnu::noinline]] void Fail(std::string what) { throw RecordError{std::move(what)}; }
[[noreturn, gnu::cold, gnu::noinline]] void NotA(const char* member, const char* kind) {
    Fail(fmt::format("member \"{}\" is not {}", member, kind));
}
[[noreturn, gnu::cold, gnu::noinline]] void Outside(const char* member, int64_t i, int lowest, int highest) {
    Fail(fmt::format("member \"{}\" is {}, outside {} to {}", member, i, lowest, highest));
}

[[gnu::always_inline]] inline float ReadFloat(od::value& value, const char* member) {
    double d;
    if (value.get_double().get(d) != simdjson::SUCCESS) [[unlikely]] NotA(member, "a number");
    const auto f = static_cast<float>(d);
    // Checked after the narrowing: 1e39 is a valid double but becomes infinity as a float.
    if (!std::isfinite(f)) [[unlikely]] Fail(fmt::format("member \"{}\" is out of range for a 32-bit float", member));
    return f;
}

[[gnu::always_inline]] inline int ReadInt(od::value& value, const char* member, int lowest, int highest) {
    int64_t i;
    if (value.get_int64().get(i) != simdjson::SUCCESS) [[unlikely]] NotA(member, "an integer");
    // Compared while still 64 bits wide; narrowed first, 4294967296 would wrap to 0 and pass.
    if (i < lowest || i > highest) [[unlikely]] Outside(member, i, lowest, highest);
    return static_cast<int>(i);
}

enum class Member { Difficulty, TurnSpeed, Curve, Slots, Other };

Member MemberNamed(std::string_view key) {
    if (key == "difficulty") return Member::Difficulty;
    if (key == "turnSpeed") return Member::TurnSpeed;
    if (key == "animationCurveIndex") return Member::Curve;
    if (key == "enemyPartDegrees") return Member::Slots;
    return Member::Other;
}

// A name written plainly is its raw text followed by the closing quote (the
// padded buffer always has the bytes to look at).
inline bool Written(const char* raw, std::string_view name) {
    return std::memcmp(raw, name.data(), name.size()) == 0 && raw[name.size()] == '"';
}

inline Member MemberOf(od::field& field) {
    const char* raw = field.key().raw();
    switch (raw[0]) {
        case 'd': if (Written(raw, "difficulty")) return Member::Difficulty; break;
        case 't': if (Written(raw, "turnSpeed")) return Member::TurnSpeed; break;
        case 'a': if (Written(raw, "animationCurveIndex")) return Member::Curve; break;
        case 'e': if (Written(raw, "enemyPartDegrees")) return Member::Slots; break;
        default: break;
    }
    // Another member, or one of these with escapes in its name.
    std::string_view key;
    if (field.unescaped_key().get(key) != simdjson::SUCCESS) Fail("unreadable member name");
    return MemberNamed(key);
}

// Members may come in any order, unknown ones are skipped, and a repeated one overwrites the
// earlier value.
void ReadRecord(od::value& element, std::vector<Level>& levels) {
    od::object object;
    if (element.get_object().get(object) != simdjson::SUCCESS) Fail("not an object");
    // Tells a missing member from one whose value is 0; the positions match those in names below.
    bool seen[4] = {false, false, false, false};
    float difficulty = 0, turnSpeed = 0;
    int curve = 0;
    // Left uninitialised: only the first slotCount entries are written and passed on.
    std::array<int, LevelTableReader::kSlotCount> slots;
    size_t slotCount = 0;
    for (auto result : object) {
        od::field field;
        if (std::move(result).get(field) != simdjson::SUCCESS) Fail("unreadable member name");
        const Member member = MemberOf(field);
        od::value value = field.value();
        if (member == Member::Difficulty) {
            difficulty = ReadFloat(value, "difficulty");
            seen[0] = true;
        } else if (member == Member::TurnSpeed) {
            turnSpeed = ReadFloat(value, "turnSpeed");
            seen[1] = true;
        } else if (member == Member::Curve) {
            curve = ReadInt(value, "animationCurveIndex", 0, LevelTableReader::kCurveCount - 1);
            seen[2] = true;
        } else if (member == Member::Slots) {
            od::array array;
            if (value.get_array().get(array) != simdjson::SUCCESS) NotA("enemyPartDegrees", "an array");
            // A repeated list replaces the earlier one instead of adding to it.
            slotCount = 0;
            for (auto entry : array) {
                od::value v;
                if (entry.get(v) != simdjson::SUCCESS) Fail("member \"enemyPartDegrees\" is malformed");
                // One enemy is made per entry: a long list would eat memory, and the hub has only its slots.
                if (slotCount == slots.size()) {
                    Fail(fmt::format("member \"enemyPartDegrees\" has more than {} entries", LevelTableReader::kSlotCount));
                }
                // SlotList aborts the program on a slot outside 0 to 19, so the range must be
                // checked before the list is built.
                slots[slotCount++] = ReadInt(v, "enemyPartDegrees", 0, LevelTableReader::kSlotCount - 1);
            }
            seen[3] = true;
        }
    }
    static const char* names[4] = {"difficulty", "turnSpeed", "animationCurveIndex", "enemyPartDegrees"};
    for (int i = 0; i < 4; ++i) {
        if (!seen[i]) Fail(fmt::format("member \"{}\" is missing", names[i]));
    }
    // Reached only with all four members read, so a faulty record never leaves a half-filled Level
    // behind.
    levels.emplace_back(difficulty, turnSpeed, curve, SlotList(slots.data(), slotCount));
}

// No record is shorter than this, so the text bounds the number of records.
constexpr std::string_view kShortestRecord = R"({"difficulty":0,"turnSpeed":0,"animationCurveIndex":0,"enemyPartDegrees":[]},)";

}  // namespace

// Copies the text, because a string_view promises no readable bytes past its end and the parser
// needs padding there.
LevelTableReader::Result LevelTableReader::Parse(std::string_view text, const std::string& fileName) {
    const simdjson::padded_string padded(text);
    return ParsePadded(padded.data(), padded.size(), fileName);
}

LevelTableReader::Result LevelTableReader::Load(const std::string& path) {
    simdjson::padded_string padded;
    if (simdjson::padded_string::load(path).get(padded) != simdjson::SUCCESS) {
        Result result;
        result.error = fmt::format("level table {}: missing or unreadable", path);
        return result;
    }
    return ParsePadded(padded.data(), padded.size(), path);
}

// The caller must own at least SIMDJSON_PADDING readable bytes after length and keep the buffer
// alive for the whole call.
LevelTableReader::Result LevelTableReader::ParsePadded(const char* padded, size_t length, const std::string& fileName) {
    const std::string_view text(padded, length);
    Result result;
    // Drops the records built so far, so a caller never gets part of a table along with an error.
    auto fail = [&](std::string message) {
        result.levels.clear();
        result.error = fmt::format("level table {}: {}", fileName, message);
        return result;
    };
    // Declared before the document, which works on the parser's buffers and must not outlive it.
    od::parser parser;
    od::document doc;
    // This step indexes the text without checking each value, so malformed JSON can also surface
    // later, inside the loop.
    if (auto err = parser.iterate(simdjson::padded_string_view(padded, length, length + simdjson::SIMDJSON_PADDING)).get(doc);
        err != simdjson::SUCCESS) {
        return fail(fmt::format("not valid JSON ({})", simdjson::error_message(err)));
    }
    od::array records;
    if (doc.get_array().get(records) != simdjson::SUCCESS) return fail("the text is not a JSON array");
    // An upper bound, so the vector never reallocates while filling: the shortest record takes 77
    // bytes with its comma, and a text of 7,700 bytes reserves 101. The extra one covers the last
    // record, which has no comma.
    result.levels.reserve(text.size() / kShortestRecord.size() + 1);
    size_t index = 0;
    try {
        for (auto element : records) {
            od::value value;
            if (auto err = element.get(value); err != simdjson::SUCCESS) {
                Fail(fmt::format("not valid JSON ({})", simdjson::error_message(err)));
            }
            ReadRecord(value, result.levels);
            // Counted only after a record succeeds, so in the handlers index is the failing
            // record, from 0: a fault in the third reads "record 2".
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
    // A bare [] is valid JSON but is refused, so a successful result holds at least one record.
    if (result.levels.empty()) return fail("the table holds no records");
    return result;
}

}  // namespace glowshot
