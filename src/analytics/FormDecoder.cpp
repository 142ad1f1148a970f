/*
 * Field cuts one still-encoded value out of a form body, and Decode turns such a value into bytes.
 * The body has to be split before it is decoded, because an escaped "&" (%26) would otherwise pass
 * for a separator. Neither keeps state, and Field's result points into the caller's body.
 */
#include "analytics/FormDecoder.h"

#include <cstring>

namespace Zentrofa::Analytics {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

FormDecoder::Result FormDecoder::Decode(std::string_view text, std::string& out) {
    // Stretches without an escape are copied whole; the output is never longer than the input.
    out.reserve(out.size() + text.size());
    size_t i = 0;
    while (i < text.size()) {
        const char* p = static_cast<const char*>(std::memchr(text.data() + i, '%', text.size() - i));
        const size_t next = p ? static_cast<size_t>(p - text.data()) : text.size();
        for (size_t k = i; k < next; ++k) out += text[k] == '+' ? ' ' : text[k];
        if (next == text.size()) break;
        const int high = next + 1 < text.size() ? HexValue(text[next + 1]) : -1;
        // A position past the end counts as a bad digit, so a text ending in "%4" fails at its
        // "%".
        const int low = next + 2 < text.size() ? HexValue(text[next + 2]) : -1;
        if (high < 0 || low < 0) return {false, next};
        out += static_cast<char>(high * 16 + low);
        i = next + 3;
    }
    return {};
}

std::optional<std::string_view> FormDecoder::Field(std::string_view body, std::string_view name) {
    size_t start = 0;
    while (start <= body.size()) {
        const size_t end = std::min(body.find('&', start), body.size());
        const std::string_view field = body.substr(start, end - start);
        if (field.size() > name.size() && field.substr(0, name.size()) == name && field[name.size()] == '=') {
            return field.substr(name.size() + 1);
        }
        // A bare name without "=" counts as present, with an empty value.
        if (field == name) return std::string_view();
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace Zentrofa::Analytics
