#pragma once
// The values an analytics caller may store: the kinds a record can carry
// (integers, floats, decimals, strings, enumeration names, booleans, absent)
// and the kinds it cannot, which are still kept and saved.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace Zentrofa::Analytics {

struct Value;

// An enumeration value, written by its name.
struct EnumName {
    std::string name;
    bool operator==(const EnumName&) const = default;
};

// A decimal number kept as its exact digits ("12.50").
struct Decimal {
    std::string digits;
    bool operator==(const Decimal&) const = default;
};

using ValueList = std::vector<Value>;

// A map from string keys to values that keeps insertion order; setting an
// existing key replaces its value in place.
class ValueMap {
public:
    using Entry = std::pair<std::string, Value>;

    void Set(std::string key, Value value);
    const Value* Find(std::string_view key) const;
    bool Contains(std::string_view key) const { return Find(key) != nullptr; }
    bool Erase(std::string_view key);
    // Defined below Value: their bodies need it complete.
    size_t size() const;
    bool empty() const;
    void clear();
    std::vector<Entry>::const_iterator begin() const;
    std::vector<Entry>::const_iterator end() const;
    bool operator==(const ValueMap& other) const;
    // Changes with every Set, Erase and clear, and never comes back: two maps
    // (or one map at two times) with the same revision hold the same entries.
    uint64_t revision() const { return revision_; }

private:
    static uint64_t NextRevision();
    std::vector<Entry> entries_;
    uint64_t revision_ = 0;  // 0: empty since made
};

struct Value {
    using Kind = std::variant<std::monostate,                                  // absent
                              int32_t, int64_t, float, double, Decimal,       // numbers
                              std::string, EnumName, bool,                    // text and flags
                              int8_t, int16_t, uint8_t, uint16_t, uint32_t,   // kept, never written
                              uint64_t, char, ValueList, ValueMap>;
    Kind kind;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(int32_t v) : kind(v) {}
    Value(int64_t v) : kind(v) {}
    Value(float v) : kind(v) {}
    Value(double v) : kind(v) {}
    Value(Decimal v) : kind(std::move(v)) {}
    Value(std::string v) : kind(std::move(v)) {}
    Value(const char* v) : kind(std::string(v)) {}
    Value(EnumName v) : kind(std::move(v)) {}
    Value(bool v) : kind(v) {}
    Value(int8_t v) : kind(v) {}
    Value(int16_t v) : kind(v) {}
    Value(uint8_t v) : kind(v) {}
    Value(uint16_t v) : kind(v) {}
    Value(uint32_t v) : kind(v) {}
    Value(uint64_t v) : kind(v) {}
    Value(char v) : kind(v) {}
    Value(ValueList v) : kind(std::move(v)) {}
    Value(ValueMap v) : kind(std::move(v)) {}

    bool absent() const { return std::holds_alternative<std::monostate>(kind); }
    // The kind's name, as the invalid-type line reports it.
    const char* TypeName() const;
    bool operator==(const Value& other) const { return kind == other.kind; }
};

inline size_t ValueMap::size() const { return entries_.size(); }
inline bool ValueMap::empty() const { return entries_.empty(); }
inline void ValueMap::clear() {
    entries_.clear();
    revision_ = NextRevision();
}
inline std::vector<ValueMap::Entry>::const_iterator ValueMap::begin() const { return entries_.begin(); }
inline std::vector<ValueMap::Entry>::const_iterator ValueMap::end() const { return entries_.end(); }

}  // namespace Zentrofa::Analytics
