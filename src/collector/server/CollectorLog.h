#pragma once
// The collector's log: one line per event on stderr, with the UTC time.
// Outside text (a path asked for, an origin) is passed through Quoted, so a
// line stays one line. Tokens and passwords never reach it.
#include <string>
#include <string_view>

namespace glowshot::collector {

class CollectorLog {
public:
    static void Line(std::string_view text);
    // The text in double quotes with control characters and quotes escaped, cut at 200 bytes.
    static std::string Quoted(std::string_view text);
};

}  // namespace glowshot::collector
