#pragma once
// Writes one event record as compact JSON, exactly: members in the order
// they were first set (a later key replaces the earlier value in place),
// numbers through the 7/15 significant-digit rule, upper-case \u00XX
// escapes, slash and well-formed UTF-8 unescaped, each broken UTF-8 stretch
// as U+FFFD, empty keys replaced by a UUID.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analytics/Value.h"

namespace Zentrofa::Analytics {

class RecordWriter {
public:
    // Reports an entry whose kind a record cannot carry.
    using InvalidType = std::function<void(const std::string& key, const Value& value)>;

    explicit RecordWriter(std::function<std::string()> newUuid) : newUuid_(std::move(newUuid)) {}

    void Add(const std::string& key, const Value& value, const InvalidType& onInvalid);
    void AddAll(const ValueMap& map, const InvalidType& onInvalid);
    std::string Text() const { return out_ + '}'; }
    void Clear();

    static void AppendString(std::string& out, std::string_view text);
    // The number rule: the value's own text, read back as a double, written with 15 digits.
    static std::string NumberText(const Value& number);

private:
    struct Member {
        size_t key, keyLength;      // the key's escaped text, quotes included, in out_
        size_t value, valueLength;  // the value's text in out_
    };
    void AppendValue(const Value& value);

    std::function<std::string()> newUuid_;
    std::string out_ = "{";  // the record so far, without its closing brace
    std::vector<Member> members_;
    std::string scratch_;
};

}  // namespace Zentrofa::Analytics
