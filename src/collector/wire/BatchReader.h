#pragma once
// Turns the body of POST /eventv5 into a batch: the form field "datas",
// percent-decoded, parsed as a JSON array of records with simdjson, every
// record checked. A body that fails any check is refused whole, with the
// status to answer and a one-line reason; nothing of it is kept.
#include <cstddef>
#include <string>
#include <string_view>

#include "collector/wire/Record.h"

namespace glowshot::collector {

struct BatchLimits {
    size_t maxBodyBytes = 64u << 20;    // bytes: a phone's backlog after weeks offline still fits
    size_t maxRecordBytes = 64u << 10;  // bytes: a record is a few hundred; attribution texts run to a few kB
    size_t maxRecords = 100000;         // per batch
    size_t maxFieldBytes = 256;         // bytes: "type", "sid" and the other column fields
};

struct BatchReading {
    int status = 200;    // 200, or 400 / 413 for a refused batch
    std::string reason;  // one line, when refused
    Batch batch;
    bool ok() const { return status == 200; }
};

class BatchReader {
public:
    explicit BatchReader(BatchLimits limits = {}) : limits_(limits) {}

    BatchReading Read(std::string_view body) const;
    // The JSON text of a batch (already decoded), for callers that hold one.
    BatchReading ReadJson(std::string json) const;

    const BatchLimits& limits() const { return limits_; }

private:
    BatchLimits limits_;
};

}  // namespace glowshot::collector
