/*
 * Adds to the newer generation, which first replaces the older one when it is full.
 */
#include "collector/store/RecentDigests.h"

#include <utility>

namespace glowshot::collector {

void RecentDigests::Add(const RecordId& id) {
    if (newer_.size() >= room_) {
        older_ = std::move(newer_);
        newer_ = {};
        newer_.reserve(room_);
    }
    newer_.insert(id);
}

}  // namespace glowshot::collector
