// Sections: number texts · string escaping · the record buffer · members and groups
#include "analytics/RecordWriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include <fast_float/fast_float.h>
#include <fmt/format.h>

namespace Zentrofa::Analytics {

namespace {

// Locale-free text to double; 0 when unreadable or not finite (NaN would break the JSON).
// fast_float: not every standard library the game builds with has a floating-point from_chars.
double ReadBack(std::string_view text) {
    double d = 0;
    const auto [end, error] = fast_float::from_chars(text.data(), text.data() + text.size(), d);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(d)) return 0;
    return d;
}

// "%.Ng" into `out` (40 bytes): at most N significant digits, no trailing
// zeros, "." whatever the locale. Where the standard library has no
// floating-point to_chars (libc++ 14, the web build's), fmt writes it.
template <class T>
char* GeneralTo(char* out, T value, int digits) {
#if defined(__cpp_lib_to_chars)
    return std::to_chars(out, out + 40, value, std::chars_format::general, digits).ptr;
#else
    return fmt::format_to_n(out, 40, "{:.{}g}", value, digits).out;
#endif
}

template <class T>
std::string General(T value, int digits) {
    char buf[40];
    return std::string(buf, GeneralTo(buf, value, digits));
}

std::string ValueText(const Value& v) {
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>) return fmt::format("{}", x);
            else if constexpr (std::is_same_v<T, float>) return std::isfinite(x) ? General(x, 7) : "NaN";
            else if constexpr (std::is_same_v<T, double>) return std::isfinite(x) ? General(x, 15) : "NaN";
            else if constexpr (std::is_same_v<T, Decimal>) return x.digits;
            else return "";
        },
        v.kind);
}

// "%.15g" of a finite double, into `out` (40 bytes); returns the end. When
// the shortest text that reads back holds 15 digits or fewer, "%.15g" has
// those same digits (a normal double lies nearer to them than half a unit of
// the 15th digit), so they are laid out by its rules without the slower
// fixed-precision conversion.
char* FifteenDigitsTo(char* out, double d) {
    if (d == 0) {  // negative zero too
        *out = '0';
        return out + 1;
    }
    // The shortest digits that read back (fmt's Dragonbox): significand × 10^exponent.
    const bool negative = d < 0;
    const auto shortest = fmt::detail::dragonbox::to_decimal(std::abs(d));
    char digits[24];
    int count = static_cast<int>(std::to_chars(digits, digits + sizeof digits, shortest.significand).ptr - digits);
    const int exponent = shortest.exponent + count - 1;  // the power of ten of the first digit
    // (A subnormal double has fewer bits than 15 digits need: its shortest text may lie a long way from it.)
    if (count > 15 || std::abs(d) < std::numeric_limits<double>::min()) {
        // Rounded to 15 digits. Next to the largest double the rounded text
        // lies past it and reads back as infinity: such a number is written as 0.
        char* text = out;
        char* const stop = GeneralTo(out, d, 15);
        if (std::abs(d) > 1e308 && ReadBack(std::string_view(text, static_cast<size_t>(stop - text))) == 0) {
            *out = '0';
            return out + 1;
        }
        return stop;
    }
    while (count > 1 && digits[count - 1] == '0') --count;
    if (negative) *out++ = '-';
    if (exponent < -4 || exponent >= 15) {  // "%g" turns to an exponent: "d.ddde+XX"
        *out++ = digits[0];
        if (count > 1) {
            *out++ = '.';
            for (int i = 1; i < count; ++i) *out++ = digits[i];
        }
        *out++ = 'e';
        *out++ = exponent < 0 ? '-' : '+';
        const int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10) *out++ = '0';
        return std::to_chars(out, out + 4, magnitude).ptr;
    }
    if (exponent < 0) {  // 0.000ddd
        *out++ = '0';
        *out++ = '.';
        for (int i = -1; i > exponent; --i) *out++ = '0';
        for (int i = 0; i < count; ++i) *out++ = digits[i];
        return out;
    }
    for (int i = 0; i <= exponent; ++i) *out++ = i < count ? digits[i] : '0';  // the whole part
    if (count > exponent + 1) {
        *out++ = '.';
        for (int i = exponent + 1; i < count; ++i) *out++ = digits[i];
    }
    return out;
}

// The record's number text; whole numbers come out without a decimal point.
std::string FifteenDigits(double d) {
    char text[40];
    return std::string(text, FifteenDigitsTo(text, d));
}

bool IsNumber(const Value& v) {
    return std::holds_alternative<int32_t>(v.kind) || std::holds_alternative<int64_t>(v.kind) ||
           std::holds_alternative<float>(v.kind) || std::holds_alternative<double>(v.kind) ||
           std::holds_alternative<Decimal>(v.kind);
}

// One step through UTF-8 text at a byte >= 0x80: a well-formed sequence, or
// the longest stretch that began one and broke off (a stray continuation
// byte, an overlong form, a surrogate half, a code point past U+10FFFF, a
// sequence cut short). Decoders show each such stretch as one U+FFFD.
struct Utf8Step {
    size_t length;
    bool valid;
};

Utf8Step Utf8At(std::string_view text, size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length;
    unsigned low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong below U+0800
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong below U+10000
        if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
        return {1, false};
    }
    for (size_t k = 1; k < length; ++k) {
        if (i + k >= text.size()) return {k, false};
        const auto b = static_cast<unsigned char>(text[i + k]);
        if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return {k, false};
    }
    return {length, true};
}

}  // namespace

std::string RecordWriter::NumberText(const Value& number) {
    // Integers of up to 15 digits come back from the double unchanged: skip the round trip.
    constexpr int64_t kExact = 999999999999999;
    if (const auto* i = std::get_if<int32_t>(&number.kind)) return fmt::format_int(*i).str();
    if (const auto* l = std::get_if<int64_t>(&number.kind); l && *l <= kExact && *l >= -kExact) {
        return fmt::format_int(*l).str();
    }
    // A double's 15-digit text reads back to a double with that same text: one pass.
    if (const auto* d = std::get_if<double>(&number.kind)) return std::isfinite(*d) ? FifteenDigits(*d) : "0";
    return FifteenDigits(ReadBack(ValueText(number)));
}

namespace {

// Bytes a JSON text carries as they are: printable ASCII other than the quote and the backslash.
constexpr std::array<bool, 256> PlainBytes() {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c) plain[static_cast<size_t>(c)] = c != '"' && c != '\\';
    return plain;
}
constexpr std::array<bool, 256> kPlain = PlainBytes();

// A key's hash in a few nanoseconds: its bytes read as up to two words
// (a short key by overlapping reads, a long one eight bytes a step), each
// mixed in by one multiply.
uint32_t KeyHash(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    auto read32 = [](const unsigned char* at) {
        uint32_t v;
        std::memcpy(&v, at, 4);
        return static_cast<uint64_t>(v);
    };
    auto read64 = [](const unsigned char* at) {
        uint64_t v;
        std::memcpy(&v, at, 8);
        return v;
    };
    constexpr uint64_t k1 = 0x9E3779B97F4A7C15ull, k2 = 0xBF58476D1CE4E5B9ull;
    uint64_t h = n * k1;
    if (n <= 8) {
        uint64_t word = 0;
        if (n >= 4) word = read32(p) << 32 | read32(p + n - 4);
        else if (n > 0) word = static_cast<uint64_t>(p[0]) << 16 | static_cast<uint64_t>(p[n / 2]) << 8 | p[n - 1];
        h = (h ^ word) * k2;
    } else {
        size_t i = 0;
        for (; i + 8 < n; i += 8) h = (h ^ read64(p + i)) * k2;
        h = (h ^ read64(p + n - 8)) * k2;  // the last eight, overlapping what went before
    }
    return static_cast<uint32_t>(h ^ (h >> 29) ^ (h >> 47));
}

// Whether eight bytes hold one a JSON text cannot carry as it is: below
// 0x20, the quote, the backslash, or one of UTF-8's (which may be broken).
inline __attribute__((always_inline)) bool EightNeedALook(const char* at) {
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    uint64_t w;
    std::memcpy(&w, at, 8);
    auto zeroByte = [&](uint64_t v) { return (v - ones) & ~v & highs; };
    return ((w | zeroByte(w & ~highs & 0x6060606060606060ull)) & highs) != 0 ||  // >= 0x80, or < 0x20
           zeroByte(w ^ (ones * '"')) != 0 || zeroByte(w ^ (ones * '\\')) != 0;
}

// Whether the whole text goes in as it is: eight bytes a step, the last
// step overlapping the one before; a short text a byte at a time.
inline __attribute__((always_inline)) bool AllPlain(std::string_view text) {
    const size_t n = text.size();
    if (n < 8) {
        for (const char c : text) {
            if (!kPlain[static_cast<unsigned char>(c)]) return false;
        }
        return true;
    }
    for (size_t i = 0; i + 8 <= n; i += 8) {
        if (EightNeedALook(text.data() + i)) return false;
    }
    return n % 8 == 0 || !EightNeedALook(text.data() + n - 8);
}

}  // namespace

char* RecordWriter::Escape(char* out, std::string_view text, bool& asIs) {
    *out++ = '"';
    asIs = true;
    if (AllPlain(text)) {  // nearly every key and text
        std::memcpy(out, text.data(), text.size());
        out += text.size();
        *out++ = '"';
        return out;
    }
    size_t run = 0;  // start of the stretch that needs no escape
    auto flush = [&](size_t upTo) {
        std::memcpy(out, text.data() + run, upTo - run);
        out += upTo - run;
    };
    for (size_t i = 0; i < text.size();) {
        if (i + 8 <= text.size() && !EightNeedALook(text.data() + i)) {
            i += 8;
            continue;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (kPlain[c]) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            const Utf8Step step = Utf8At(text, i);
            if (!step.valid) {
                flush(i);
                std::memcpy(out, "\xEF\xBF\xBD", 3);  // U+FFFD: a collector's reader would reject the bytes
                out += 3;
                run = i + step.length;
                asIs = false;
            }
            i += step.length;
            continue;
        }
        flush(i);
        run = ++i;
        asIs = false;
        *out++ = '\\';
        switch (c) {
            case '"': *out++ = '"'; break;
            case '\\': *out++ = '\\'; break;
            case '\b': *out++ = 'b'; break;
            case '\t': *out++ = 't'; break;
            case '\n': *out++ = 'n'; break;
            case '\f': *out++ = 'f'; break;
            case '\r': *out++ = 'r'; break;
            default: {
                static constexpr char kHex[] = "0123456789ABCDEF";
                const char escape[] = {'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
                std::memcpy(out, escape, sizeof escape);
                out += sizeof escape;
            }
        }
    }
    flush(text.size());  // slash and UTF-8 pass unchanged
    *out++ = '"';
    return out;
}

void RecordWriter::AppendString(std::string& out, std::string_view text) {
    const size_t at = out.size();
    out.resize(at + EscapedRoom(text.size()));
    bool asIs;
    out.resize(static_cast<size_t>(Escape(out.data() + at, text, asIs) - out.data()));
}

void RecordWriter::Grow(size_t n) {
    // One byte past the asked room stays free for Text's closing brace.
    const size_t capacity = std::max(size_ + n + 1, 2 * capacity_);
    std::unique_ptr<char[]> grown(new char[capacity]);
    if (size_) std::memcpy(grown.get(), buffer_.get(), size_);
    buffer_ = std::move(grown);
    capacity_ = capacity;
}

std::string RecordWriter::Text() const {
    buffer_[size_] = '}';  // in the byte Room keeps free
    return std::string(buffer_.get(), size_ + 1);
}

void RecordWriter::Clear() {
    groupWhole_ = false;
    groupAt_ = groupFirstMember_ = 0;
    size_ = 0;
    *Room(1) = '{';
    size_ = 1;
    members_.clear();
    hashes_.clear();
    seen_ = {};
}

void RecordWriter::AppendValue(const Value& value) {
    switch (value.kind.index()) {
        case 1: {  // int32_t
            char* at = Room(12);
            size_ = static_cast<size_t>(std::to_chars(at, at + 12, std::get<int32_t>(value.kind)).ptr - buffer_.get());
            return;
        }
        case 2: {  // int64_t, exact below 16 digits
            const int64_t l = std::get<int64_t>(value.kind);
            if (l <= 999999999999999 && l >= -999999999999999) {
                char* at = Room(20);
                size_ = static_cast<size_t>(std::to_chars(at, at + 20, l).ptr - buffer_.get());
                return;
            }
            break;
        }
        case 4: {  // double
            const double d = std::get<double>(value.kind);
            if (!std::isfinite(d)) break;
            // The same values come back record after record (the user properties): their texts are kept.
            uint64_t bits;
            std::memcpy(&bits, &d, sizeof bits);
            DoubleText& kept = doubleTexts_[(bits ^ (bits >> 29) ^ (bits >> 41)) % doubleTexts_.size()];
            if (kept.length == 0 || kept.bits != bits) {
                kept.bits = bits;
                kept.length = static_cast<uint8_t>(FifteenDigitsTo(kept.text, d) - kept.text);
            }
            std::memcpy(Room(sizeof kept.text), kept.text, sizeof kept.text);
            size_ += kept.length;
            return;
        }
        case 6: AppendText(std::get<std::string>(value.kind)); return;
        case 7: AppendText(std::get<EnumName>(value.kind).name); return;
        case 8: {
            const std::string_view word = std::get<bool>(value.kind) ? "true" : "false";
            std::memcpy(Room(word.size()), word.data(), word.size());
            size_ += word.size();
            return;
        }
        default: break;
    }
    const std::string text = NumberText(value);
    std::memcpy(Room(text.size()), text.data(), text.size());
    size_ += text.size();
}

bool RecordWriter::AppendText(std::string_view text) {
    bool asIs;
    size_ = static_cast<size_t>(Escape(Room(EscapedRoom(text.size())), text, asIs) - buffer_.get());
    return asIs;
}

long RecordWriter::FindKey(size_t key, size_t length, uint32_t hash) {
    uint64_t& word = seen_[(hash >> 6) & 3];
    const uint64_t bit = uint64_t{1} << (hash & 63);
    if (!(word & bit)) {
        word |= bit;
        return -1;
    }
    for (size_t i = 0; i < hashes_.size(); ++i) {
        if (hashes_[i] != hash) continue;
        const Member& m = members_[i];
        if (m.keyLength == length && std::memcmp(buffer_.get() + m.key, buffer_.get() + key, length) == 0) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

void RecordWriter::ReplaceValue(Member& m, size_t index, const Value& value) {
    // A later group's key takes the earlier member's place: write the value
    // at the end, move it into the old slot, shift the members behind it.
    const size_t start = size_;
    AppendValue(value);
    const std::string text(buffer_.get() + start, size_ - start);
    size_ = start;
    const auto shift = static_cast<std::ptrdiff_t>(text.size()) - static_cast<std::ptrdiff_t>(m.valueLength);
    if (shift > 0) Room(static_cast<size_t>(shift));
    char* const base = buffer_.get();
    std::memmove(base + m.value + text.size(), base + m.value + m.valueLength, size_ - m.value - m.valueLength);
    std::memcpy(base + m.value, text.data(), text.size());
    size_ = static_cast<size_t>(static_cast<std::ptrdiff_t>(size_) + shift);
    m.valueLength = text.size();
    for (size_t j = index + 1; j < members_.size(); ++j) {
        members_[j].key = static_cast<size_t>(static_cast<std::ptrdiff_t>(members_[j].key) + shift);
        members_[j].value = static_cast<size_t>(static_cast<std::ptrdiff_t>(members_[j].value) + shift);
    }
}

long RecordWriter::StartMember(std::string_view rawKey) {
    // The key goes in at once; a key seen before is taken out again.
    const size_t mark = size_;
    std::string uuid;
    if (rawKey.empty()) {
        uuid = newUuid_();
        groupWhole_ = false;  // each record has a new one
    }
    const std::string_view text = rawKey.empty() ? std::string_view(uuid) : rawKey;
    char* at = Room(2 + EscapedRoom(text.size()));  // the comma, the key, the colon
    if (!members_.empty()) *at++ = ',';
    const size_t key = static_cast<size_t>(at - buffer_.get());
    bool asIs;
    at = Escape(at, text, asIs);
    const size_t length = static_cast<size_t>(at - buffer_.get()) - key;
    size_ = key + length;
    // The hash of the key as written, between its quotes; read from the
    // caller's text when that is the same, as it nearly always is.
    const uint32_t hash = KeyHash(asIs ? text : std::string_view(buffer_.get() + key + 1, length - 2));
    if (const long found = FindKey(key, length, hash); found >= 0) {
        size_ = mark;
        groupWhole_ = false;  // a group holds only members that were new
        return found;
    }
    *at = ':';
    ++size_;
    started_.key = key;
    started_.keyLength = length;
    startedHash_ = hash;
    return -1;
}

void RecordWriter::EndMember(size_t valueAt) {
    Member& m = members_.emplace_back(started_);
    m.value = valueAt;
    m.valueLength = size_ - valueAt;
    hashes_.push_back(startedHash_);
}

void RecordWriter::Add(std::string_view key, const Value& value, const InvalidType& onInvalid) {
    const size_t kind = value.kind.index();
    if (kind == 0) return;  // absent
    if (!IsNumber(value) && kind != 6 && kind != 7 && kind != 8) {
        if (onInvalid) onInvalid(std::string(key), value);
        return;
    }
    if (const long found = StartMember(key); found >= 0) {
        ReplaceValue(members_[static_cast<size_t>(found)], static_cast<size_t>(found), value);
        return;
    }
    const size_t valueAt = size_;
    AppendValue(value);
    EndMember(valueAt);
}

void RecordWriter::AddText(std::string_view key, std::string_view text) {
    if (const long found = StartMember(key); found >= 0) {
        ReplaceValue(members_[static_cast<size_t>(found)], static_cast<size_t>(found), Value(std::string(text)));
        return;
    }
    const size_t valueAt = size_;
    AppendText(text);
    EndMember(valueAt);
}

void RecordWriter::BeginGroup() {
    groupAt_ = size_;
    groupFirstMember_ = members_.size();
    groupWhole_ = !members_.empty();  // its text begins with a comma
}

bool RecordWriter::EndGroup(Group& group) {
    group.text.clear();
    group.members.clear();
    group.hashes.clear();
    if (!groupWhole_ || members_.size() == groupFirstMember_) return false;
    group.text.assign(buffer_.get() + groupAt_, size_ - groupAt_);
    for (size_t i = groupFirstMember_; i < members_.size(); ++i) {
        Member m = members_[i];
        m.key -= groupAt_;
        m.value -= groupAt_;
        group.members.push_back(m);
        group.hashes.push_back(hashes_[i]);
    }
    return true;
}

bool RecordWriter::AddGroup(const Group& group) {
    if (members_.empty() || group.members.empty()) return false;
    for (size_t i = 0; i < group.members.size(); ++i) {
        const uint32_t hash = group.hashes[i];
        if (!(seen_[(hash >> 6) & 3] & uint64_t{1} << (hash & 63))) continue;
        const Member& g = group.members[i];
        for (size_t j = 0; j < members_.size(); ++j) {
            const Member& m = members_[j];
            if (hashes_[j] == hash && m.keyLength == g.keyLength &&
                std::memcmp(buffer_.get() + m.key, group.text.data() + g.key, g.keyLength) == 0) {
                return false;
            }
        }
    }
    const size_t at = size_;
    std::memcpy(Room(group.text.size()), group.text.data(), group.text.size());
    size_ += group.text.size();
    for (size_t i = 0; i < group.members.size(); ++i) {
        Member m = group.members[i];
        m.key += at;
        m.value += at;
        members_.push_back(m);
        const uint32_t hash = group.hashes[i];
        hashes_.push_back(hash);
        seen_[(hash >> 6) & 3] |= uint64_t{1} << (hash & 63);
    }
    return true;
}

void RecordWriter::AddAll(const ValueMap& map, const InvalidType& onInvalid) {
    for (const auto& [key, value] : map) Add(key, value, onInvalid);
}

}  // namespace Zentrofa::Analytics
