/*
 * Turns records and quarantined records into RowBinary bytes for the store's inserts. Each append
 * adds one row to the end of the caller's buffer, so ClickHouseStore::Write can gather many
 * batches into one body, and Insert sends it with the matching column list. RowBinary has no names
 * or separators: the list and the append must agree in order and width.
 */
#include "collector/store/ClickHouseRows.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "analytics/WireNames.h"
#include "collector/store/ClickHouseText.h"

namespace glowshot::collector {

namespace {

namespace Wire = Zentrofa::Analytics::Wire;

// T is spelled out at each call because its size is the column's width; a wrong one would shift
// every value after it.
template <class T>
void Fixed(std::string& out, T value) {
    static_assert(std::endian::native == std::endian::little, "RowBinary is little-endian");
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

// Seven bits a byte, lowest first, the high bit set while more follow: 300 becomes AC 02, and 0 is
// still one byte.
void Length(std::string& out, uint64_t n) {
    while (n >= 0x80) {
        out += static_cast<char>((n & 0x7f) | 0x80);
        n >>= 7;
    }
    out += static_cast<char>(n);
}

void Text(std::string& out, std::string_view s) {
    Length(out, s.size());
    out.append(s);
}

}  // namespace

// The range is checked before the cast, which would otherwise wrap 4294967297 to level 1.
uint32_t ClickHouseRows::Level(const Record& r) {
    return r.level && *r.level >= 0 && *r.level <= 0xffffffffLL ? static_cast<uint32_t>(*r.level) : 0;
}

const std::string& ClickHouseRows::RecordColumns() {
    static const std::string columns =
        fmt::format("(rid_high, rid_low, received, {}, day, {}, {}, {}, {}, {}, os_version, {}, {}, level, ring, {}, {}, "
                    "ab_tests, ab_groups, text)",
                    Wire::kColumnTime, Wire::kColumnType, Wire::kColumnSid, Wire::kColumnAppId, Wire::kColumnVersion,
                    Wire::kColumnOs, Wire::kColumnUdid, Wire::kColumnLevelId, Wire::kColumnAd, Wire::kColumnSuccess);
    return columns;
}

void ClickHouseRows::AppendRecord(std::string& out, const Record& r, int64_t receivedMs) {
    Fixed<uint64_t>(out, r.id.high);
    Fixed<uint64_t>(out, r.id.low);
    Fixed<uint64_t>(out, static_cast<uint64_t>(receivedMs));
    Fixed<int64_t>(out, r.time);
    // A ClickHouse Date is two bytes, counted in days.
    Fixed<uint16_t>(out, static_cast<uint16_t>(DateDay(r.day)));
    Text(out, r.type);
    Text(out, r.sid);
    Text(out, r.appId);
    Text(out, r.version);
    Text(out, r.os);
    Fixed<int64_t>(out, r.osVersion.value_or(0));
    Text(out, r.udid);
    Text(out, r.levelId);
    Fixed<uint32_t>(out, Level(r));
    Fixed<uint8_t>(out, static_cast<uint8_t>(r.ring.value_or(0)));  // 0 to 99: the level id's last two digits
    Text(out, r.ad);
    Fixed<int64_t>(out, Success(r));
    // The pairs are split into two parallel arrays, each with its own count; the shared order
    // keeps a test and its group at the same index.
    Length(out, r.ab.size());
    for (const auto& member : r.ab) Text(out, member.first);
    Length(out, r.ab.size());
    for (const auto& member : r.ab) Fixed<int64_t>(out, member.second);
    Text(out, r.text);
}

const std::string& ClickHouseRows::QuarantineColumns() {
    static const std::string columns = "(qid_high, qid_low, received, reason, text)";
    return columns;
}

void ClickHouseRows::AppendQuarantined(std::string& out, const QuarantinedRecord& q, int64_t receivedMs) {
    Fixed<uint64_t>(out, q.id.high);
    Fixed<uint64_t>(out, q.id.low);
    Fixed<uint64_t>(out, static_cast<uint64_t>(receivedMs));
    Text(out, q.reason);
    Text(out, q.text);
}

}  // namespace glowshot::collector
