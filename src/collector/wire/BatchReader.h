#pragma once
// Turns the body of POST /eventv5 into a batch: the form field "datas",
// percent-decoded, parsed as a JSON array of records with simdjson, every
// record checked. A body that cannot be read at all (no form, not JSON, too
// deep, too large) is refused whole with the status to answer and a
// one-line reason; a record that fails a check goes to the batch's
// quarantine with its reason, and the others are kept.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "collector/wire/Record.h"

namespace glowshot::collector {

struct BatchLimits {
    size_t maxBodyBytes = 64u << 20;    // bytes: a phone's backlog after weeks offline still fits
    size_t maxRecordBytes = 64u << 10;  // bytes: a record is a few hundred; attribution texts run to a few kB
    size_t maxRecords = 100000;         // per batch
    size_t maxFieldBytes = 256;         // bytes: "type", "sid" and the other column fields
    size_t maxDepth = 32;               // nesting of arrays and objects: records are flat, a few levels at most
};

struct BatchReading {
    int status = 200;    // 200, or 400 / 413 for a refused batch
    std::string reason;  // one line, when refused
    Batch batch;
    bool ok() const { return status == 200; }
};

class BatchReader {
public:
    // A "time" further than this from the collector's clock, either way, is no device's clock.
    static constexpr int64_t kFarestTimeMs = 3155760000000;  // 100 years

    explicit BatchReader(BatchLimits limits = {}) : limits_(limits) {}

    // `nowMs`: the collector's clock (ms since 1970), for the check of "time"; default the system's.
    BatchReading Read(std::string_view body) const;
    BatchReading Read(std::string_view body, int64_t nowMs) const;
    // The JSON text of a batch (already decoded), for callers that hold one.
    BatchReading ReadJson(std::string json) const;
    BatchReading ReadJson(std::string json, int64_t nowMs) const;

    const BatchLimits& limits() const { return limits_; }

    // Percent-decodes a form value ("+" is a space) into `out`, which has room for in.size() + 16
    // bytes (the last step stores 16 at once), up to the end of `in` or its first "&" (where the
    // next field begins); true with the decoded size in `written`, or false with the offset of
    // the first bad escape in `badAt`.
    static bool DecodeForm(std::string_view in, char* out, size_t& written, size_t& badAt);

private:
    BatchLimits limits_;
};

}  // namespace glowshot::collector
