#include "analytics/RecordWriter.h"

#include <charconv>
#include <cmath>
#include <type_traits>

#include <fast_float/fast_float.h>
#include <fmt/format.h>

namespace Zentrofa::Analytics {

namespace {

// Locale-free text to double; 0 when unreadable or not finite (NaN would break the JSON).
// fast_float: every standard library the game builds with has no floating-point from_chars.
double ReadBack(const std::string& text) {
    double d = 0;
    const auto [end, error] = fast_float::from_chars(text.data(), text.data() + text.size(), d);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(d)) return 0;
    return d;
}

// "%.Ng": at most N significant digits, no trailing zeros, "." whatever the locale.
template <class T>
std::string General(T value, int digits) {
#if defined(__cpp_lib_to_chars)
    char buf[40];
    const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, digits);
    return std::string(buf, result.ptr);
#else
    // libc++ 14 (the web build's) has no floating-point to_chars; fmt's "g" is printf's.
    return fmt::format("{:.{}g}", value, digits);
#endif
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

// The record's number text; whole numbers come out without a decimal point.
std::string FifteenDigits(double d) {
    std::string text = General(d == 0 ? 0.0 : d, 15);
    // Next to the largest double the rounded text lies past it and reads back
    // as infinity: a number whose text cannot be read back is written as 0.
    if (std::abs(d) > 1e308 && ReadBack(text) == 0) return "0";
    return text;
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

void RecordWriter::AppendString(std::string& out, std::string_view text) {
    out += '"';
    size_t run = 0;  // start of the stretch that needs no escape
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') continue;
        if (c >= 0x80) {
            const Utf8Step step = Utf8At(text, i);
            if (!step.valid) {
                out.append(text.data() + run, i - run);
                out += "\xEF\xBF\xBD";  // U+FFFD: a collector's reader would reject the bytes
                run = i + step.length;
            }
            i += step.length - 1;
            continue;
        }
        out.append(text.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default: {
                static constexpr char kHex[] = "0123456789ABCDEF";
                const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
                out.append(escape, sizeof escape);
            }
        }
    }
    out.append(text.data() + run, text.size() - run);  // slash and UTF-8 pass unchanged
    out += '"';
}

void RecordWriter::Clear() {
    out_.assign(1, '{');
    members_.clear();
}

void RecordWriter::AppendValue(const Value& value) {
    if (const auto* s = std::get_if<std::string>(&value.kind)) {
        AppendString(out_, *s);
    } else if (const auto* e = std::get_if<EnumName>(&value.kind)) {
        AppendString(out_, e->name);
    } else if (const auto* b = std::get_if<bool>(&value.kind)) {
        out_ += *b ? "true" : "false";
    } else {
        out_ += NumberText(value);
    }
}

void RecordWriter::Add(const std::string& rawKey, const Value& value, const InvalidType& onInvalid) {
    if (value.absent()) return;
    const bool writable = IsNumber(value) || std::holds_alternative<std::string>(value.kind) ||
                          std::holds_alternative<EnumName>(value.kind) || std::holds_alternative<bool>(value.kind);
    if (!writable) {
        if (onInvalid) onInvalid(rawKey, value);
        return;
    }
    scratch_.clear();
    AppendString(scratch_, rawKey.empty() ? newUuid_() : rawKey);
    const std::string_view key = scratch_;
    for (size_t i = 0; i < members_.size(); ++i) {
        Member& m = members_[i];
        if (std::string_view(out_).substr(m.key, m.keyLength) != key) continue;
        // A later group's key takes the earlier member's place: write the value
        // at the end, move it into the old slot, shift the members behind it.
        const size_t start = out_.size();
        AppendValue(value);
        const std::string text = out_.substr(start);
        out_.resize(start);
        out_.replace(m.value, m.valueLength, text);
        const auto shift = static_cast<std::ptrdiff_t>(text.size()) - static_cast<std::ptrdiff_t>(m.valueLength);
        m.valueLength = text.size();
        for (size_t j = i + 1; j < members_.size(); ++j) {
            members_[j].key = static_cast<size_t>(static_cast<std::ptrdiff_t>(members_[j].key) + shift);
            members_[j].value = static_cast<size_t>(static_cast<std::ptrdiff_t>(members_[j].value) + shift);
        }
        return;
    }
    if (!members_.empty()) out_ += ',';
    Member m{out_.size(), key.size(), 0, 0};
    out_ += key;
    out_ += ':';
    m.value = out_.size();
    AppendValue(value);
    m.valueLength = out_.size() - m.value;
    members_.push_back(m);
}

void RecordWriter::AddAll(const ValueMap& map, const InvalidType& onInvalid) {
    for (const auto& [key, value] : map) Add(key, value, onInvalid);
}

}  // namespace Zentrofa::Analytics
