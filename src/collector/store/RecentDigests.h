#pragma once
// The digests of the records the last inserts stored, exactly: a record sent
// again soon after (its answer lost on the way) is known stored without
// asking the store. Two generations of up to `room` digests each: when the
// newer is full it becomes the older, and the older is dropped.
#include <cstddef>
#include <unordered_set>

#include "collector/wire/Record.h"

namespace glowshot::collector {

struct RecordIdHash {
    size_t operator()(const RecordId& id) const { return static_cast<size_t>(id.high ^ (id.low * 0x9E3779B97F4A7C15ull)); }
};

class RecentDigests {
public:
    explicit RecentDigests(size_t room = 250000) : room_(room) {}

    // Only digests of records an insert has stored: the answer "stored" is taken as certain.
    void Add(const RecordId& id);
    bool Holds(const RecordId& id) const { return newer_.count(id) || older_.count(id); }

private:
    size_t room_;
    std::unordered_set<RecordId, RecordIdHash> newer_, older_;
};

}  // namespace glowshot::collector
