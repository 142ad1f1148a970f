#include "analytics/FormEncoder.h"

#include <array>

namespace Zentrofa::Analytics {

namespace {

constexpr std::array<bool, 256> EscapeTable() {
    std::array<bool, 256> escape{};
    for (int c = 0; c < 256; ++c) escape[static_cast<size_t>(c)] = c < 32 || c > 126;
    for (const char c : std::string_view("@&;:<>=?'/\\!#%+$,{}|^[]\"`")) escape[static_cast<unsigned char>(c)] = true;
    return escape;
}

constexpr std::array<bool, 256> kEscape = EscapeTable();
constexpr char kHex[] = "0123456789abcdef";

}  // namespace

std::string FormEncoder::Encode(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == ' ') {
            out += "%20";
        } else if (kEscape[c]) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace Zentrofa::Analytics
