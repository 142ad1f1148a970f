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

    struct Member {
        size_t key, keyLength;      // the key's escaped text, quotes included, in the buffer
        size_t value, valueLength;  // the value's text in the buffer
    };

    explicit RecordWriter(std::function<std::string()> newUuid) : newUuid_(std::move(newUuid)) { Clear(); }

    void Add(std::string_view key, const Value& value, const InvalidType& onInvalid);
    // A text member without a Value made for it.
    void AddText(std::string_view key, std::string_view text);
    void AddAll(const ValueMap& map, const InvalidType& onInvalid);
    std::string Text() const;
    void Clear();

    // Members that come in every record the same (a session's defaults, the
    // user properties): written once between BeginGroup and EndGroup, then
    // laid in whole. A group is kept only when its members were all new and
    // the record before it was not changed while it was written.
    struct Group {
        std::string text;              // from the comma before its first member
        std::vector<Member> members;   // offsets from the start of text
        std::vector<uint32_t> hashes;
    };
    void BeginGroup();
    bool EndGroup(Group& group);
    // Lays the group in after the members so far; false, with nothing
    // written, when one of its keys is in the record already (or it is empty).
    bool AddGroup(const Group& group);

    static void AppendString(std::string& out, std::string_view text);
    // The number rule: the value's own text, read back as a double, written with 15 digits.
    static std::string NumberText(const Value& number);

private:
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
    // Writes the comma, the key and the colon of a new member and returns -1,
    // or the index of the member that has the key already (nothing written).
    long StartMember(std::string_view key);
    // The new member's value was written from valueAt.
    void EndMember(size_t valueAt);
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
    Member started_{};              // the member StartMember began (its key)
    uint32_t startedHash_ = 0;
    // The group being written: where it began; false once a member before it changed.
    size_t groupAt_ = 0, groupFirstMember_ = 0;
    bool groupWhole_ = false;
    // The texts of the doubles written lately, by their bits.
    struct DoubleText {
        uint64_t bits = 0;
        uint8_t length = 0;  // 0: empty
        char text[40];
    };
    std::array<DoubleText, 16> doubleTexts_{};
};

}  // namespace Zentrofa::Analytics
