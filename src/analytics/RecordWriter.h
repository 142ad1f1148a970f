#pragma once
// Writes one event record as compact JSON, exactly: members in the order
// they were first set (a later key replaces the earlier value in place),
// numbers through the 7/15 significant-digit rule, upper-case \u00XX
// escapes, slash and well-formed UTF-8 unescaped, each broken UTF-8 stretch
// as U+FFFD, empty keys replaced by a UUID.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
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

    explicit RecordWriter(std::function<std::string()> newUuid) : newUuid_(std::move(newUuid)) { Clear(); }

    void Add(const std::string& key, const Value& value, const InvalidType& onInvalid);
    void AddAll(const ValueMap& map, const InvalidType& onInvalid);
    std::string Text() const;
    void Clear();

    static void AppendString(std::string& out, std::string_view text);
    // The number rule: the value's own text, read back as a double, written with 15 digits.
    static std::string NumberText(const Value& number);

private:
    struct Member {
        size_t key, keyLength;      // the key's escaped text, quotes included, in the buffer
        size_t value, valueLength;  // the value's text in the buffer
    };
    // The most an escaped text of n bytes takes, quotes included (each byte as "\u00XX").
    static constexpr size_t EscapedRoom(size_t n) { return 6 * n + 2; }
    // Writes the text escaped between quotes at `out`, which has EscapedRoom;
    // `asIs` says whether it went in unchanged. Returns the end.
    static char* Escape(char* out, std::string_view text, bool& asIs);
    // Room for n more bytes at the end of the record; where they go.
    char* Room(size_t n) {
        if (size_ + n >= capacity_) Grow(n);  // one byte more stays free: Text's closing brace
        return buffer_.get() + size_;
    }
    void Grow(size_t n);
    bool AppendText(std::string_view text);
    void AppendValue(const Value& value);
    // The member whose key is the buffer's text at [key, key + length), or -1.
    long FindKey(size_t key, size_t length, uint32_t hash);
    void ReplaceValue(Member& member, size_t index, const Value& value);

    std::function<std::string()> newUuid_;
    // The record so far, without its closing brace: written through a
    // pointer into room made beforehand, and kept grown between records.
    std::unique_ptr<char[]> buffer_;
    size_t size_ = 0, capacity_ = 0;
    std::vector<Member> members_;
    // A key whose hash's bit is not yet set is new without a look at the
    // members; only one whose bit is set has the members' hashes searched.
    std::array<uint64_t, 4> seen_{};
    std::vector<uint32_t> hashes_;  // the members', in order
    // The texts of the doubles written lately, by their bits.
    struct DoubleText {
        uint64_t bits = 0;
        uint8_t length = 0;  // 0: empty
        char text[40];
    };
    std::array<DoubleText, 16> doubleTexts_{};
};

}  // namespace Zentrofa::Analytics
