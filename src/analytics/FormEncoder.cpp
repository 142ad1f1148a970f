/*
 * Percent-encodes text byte by byte for a form body, with a table worked out at compile time that
 * says which bytes to escape.
 */
#include "analytics/FormEncoder.h"

#include <array>

namespace Zentrofa::Analytics {

namespace {

constexpr std::array<bool, 256> EscapeTable() {
    std::array<bool, 256> escape{};
    // Bytes above 126 are included, so a multi-byte UTF-8 character becomes one escape for each of
    // its bytes.
    for (int c = 0; c < 256; ++c) escape[static_cast<size_t>(c)] = c < 32 || c > 126;
    for (const char c : std::string_view("@&;:<>=?'/\\!#%+$,{}|^[]\"`")) escape[static_cast<unsigned char>(c)] = true;
    return escape;
}

constexpr std::array<bool, 256> kEscape = EscapeTable();
constexpr char kHex[] = "0123456789abcdef";

}  // namespace

std::string FormEncoder::Encode(std::string_view text) {
    // Sized for the worst case, written through a pointer, trimmed once.
    std::string out(text.size() * 3, '\0');
    char* p = out.data();
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (kEscape[c] || c == ' ') {  // the space, too, is %20
            p[0] = '%';
            // High four bits first: '/' is 0x2F and comes out as "%2f".
            p[1] = kHex[c >> 4];
            p[2] = kHex[c & 15];
            p += 3;
        } else {
            *p++ = ch;
        }
    }
    out.resize(static_cast<size_t>(p - out.data()));
    return out;
}

}  // namespace Zentrofa::Analytics
