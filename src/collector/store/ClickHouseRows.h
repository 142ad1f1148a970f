#pragma once
// The rows of a ClickHouse insert in RowBinary: every value in its column's
// own bytes (little-endian numbers, a LEB128 length before each string's
// bytes, a count before each array), which the server copies where
// JSONEachRow has it parse and unescape every field. The columns are named
// in the insert, in the order the values are written.
#include <cstdint>
#include <string>

#include "collector/wire/Record.h"

namespace glowshot::collector {

class ClickHouseRows {
public:
    // "(rid_high, …, text)": the records table's columns in the order AppendRecord writes them.
    static const std::string& RecordColumns();
    static void AppendRecord(std::string& out, const Record& r, int64_t receivedMs);

    // "(qid_high, qid_low, received, reason, text)", likewise.
    static const std::string& QuarantineColumns();
    static void AppendQuarantined(std::string& out, const QuarantinedRecord& q, int64_t receivedMs);

    // The stored forms of the values a column cannot hold whole, the same in every format (days:
    // DateDay in ClickHouseText.h): 0 for no level (levels start at 1) or one beyond a UInt32,
    // -1 for no "Success".
    static uint32_t Level(const Record& r);
    static int64_t Success(const Record& r) { return r.success.value_or(-1); }
};

}  // namespace glowshot::collector
