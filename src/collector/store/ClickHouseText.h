#pragma once
// Small pieces of ClickHouseStore's text: its TSV answers and keys, and the days a Date holds.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace glowshot::collector {

// Each non-empty line of an answer.
template <class F>
void EachLine(std::string_view text, F&& f) {
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        if (end > 0) f(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
}

// A TSV answer's field, empty past the last.
inline std::string_view Field(std::string_view line, size_t index) {
    for (; index > 0; --index) {
        const size_t tab = line.find('\t');
        if (tab == std::string_view::npos) return {};
        line.remove_prefix(tab + 1);
    }
    return line.substr(0, line.find('\t'));
}

// A TSV field: backslash, tab and line breaks escaped.
inline std::string TabEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\0': out += "\\0"; break;
            default: out += c;
        }
    }
    return out;
}

// Days a ClickHouse Date holds: 1970-01-01 to 2106-02-07.
inline int64_t DateDay(int64_t day) { return std::clamp<int64_t>(day, 0, 49709); }

}  // namespace glowshot::collector
