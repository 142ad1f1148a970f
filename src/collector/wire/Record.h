#pragma once
// One record as the collector keeps it: its whole text (the identity: it
// holds "sid" and the millisecond "time"), a 128-bit digest of that text for
// the stores' unique keys, and the common fields copied into columns.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace glowshot::collector {

// The first 128 bits of the text's SHA-256: equal texts, equal ids; two
// different records meet with odds far below one in 10^20 at a billion rows.
struct RecordId {
    uint64_t high = 0, low = 0;
    bool operator==(const RecordId&) const = default;

    static RecordId Of(std::string_view text);
    std::string Bytes() const;  // 16 bytes, big-endian
};

// The text and the fields are views into the buffers of the batch that holds the record:
// valid while the batch is (a batch's copies share them).
struct Record {
    std::string_view text;
    RecordId id;
    int64_t time = 0;  // ms since 1970 UTC, the device's clock
    int64_t day = 0;   // days since 1970 of `time` (UTC)
    std::string_view type, sid;
    // Absent, or not a string, in the record: empty.
    std::string_view appId, version, os, udid, levelId;
    // "ad_type" of ad_displayed, "Adtype" of AdFinished.
    std::string_view ad;
    std::optional<int64_t> osVersion;
    std::optional<int64_t> level, ring;  // from a decimal "level_id": level × 100 + ring
    std::optional<int64_t> success;      // "Success" of AdFinished
    // The "ab_" members whose value is a whole number: test name without the prefix, group.
    std::span<const std::pair<std::string_view, int64_t>> ab;
};

// A record that failed a check, kept whole beside the others with the reason, so the batch
// that holds it can be answered (the client would otherwise send it again for ever).
struct QuarantinedRecord {
    std::string text;
    RecordId id;         // of the text, so a resent one is kept once
    std::string reason;  // one line, e.g. `no "sid"`
};

// One request's records, stored whole or not at all.
struct Batch {
    std::vector<Record> records;
    std::vector<QuarantinedRecord> quarantined;
    int64_t receivedMs = 0;
    // What the records' views point into: the batch's JSON text, its field values unescaped,
    // and its records' A/B members one after another.
    std::shared_ptr<const std::string> source, values;
    std::shared_ptr<const std::vector<std::pair<std::string_view, int64_t>>> abMembers;
};

// Days since 1970 of a millisecond time (floor, so times before 1970 fall on earlier days);
// whole for every int64_t, INT64_MIN included.
inline int64_t DayOf(int64_t ms) {
    constexpr int64_t kDay = 86400000;
    return ms / kDay - (ms % kDay < 0 ? 1 : 0);
}

}  // namespace glowshot::collector
