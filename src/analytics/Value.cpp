/*
 * Keeps map entries in a plain vector searched from the front, which preserves insertion order,
 * and stamps each change with a fresh revision.
 */
#include "analytics/Value.h"

#include <algorithm>
#include <atomic>

namespace Zentrofa::Analytics {

uint64_t ValueMap::NextRevision() {
    // One counter serves all maps, atomic so that threads never draw the same number. The first is
    // 1, which leaves 0 to untouched maps.
    static std::atomic<uint64_t> last{0};
    return ++last;
}

void ValueMap::Set(std::string key, Value value) {
    revision_ = NextRevision();
    for (auto& entry : entries_) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    entries_.emplace_back(std::move(key), std::move(value));
}

// The pointer leads into the vector, so a later Set of a new key, an Erase or a clear can
// invalidate it.
const Value* ValueMap::Find(std::string_view key) const {
    for (const auto& entry : entries_) {
        if (entry.first == key) return &entry.second;
    }
    return nullptr;
}

bool ValueMap::Erase(std::string_view key) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
    if (it == entries_.end()) return false;
    entries_.erase(it);
    revision_ = NextRevision();
    return true;
}

// Order counts and revisions do not: a, b differs from b, a.
bool ValueMap::operator==(const ValueMap& other) const { return entries_ == other.entries_; }

const char* Value::TypeName() const {
    // Indexed by the variant's position, so the names must follow the order of Kind: int32_t is 1,
    // "Int32", and ValueMap is 17, "Dictionary".
    static const char* names[] = {"null",   "Int32",  "Int64",  "Single", "Double",  "Decimal",
                                  "String", "Enum",   "Boolean", "SByte", "Int16",   "Byte",
                                  "UInt16", "UInt32", "UInt64", "Char",   "List",    "Dictionary"};
    return names[kind.index()];
}

}  // namespace Zentrofa::Analytics
