/*
 * Writes time-stamped lines to stderr and prepares outside text for them; it keeps no state, so
 * any thread may call it.
 */
#include "collector/server/CollectorLog.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdio>

namespace glowshot::collector {

void CollectorLog::Line(std::string_view text) {
    // Floored to milliseconds so that the seconds print with three decimals.
    const auto now = std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
    // One fwrite per line: lines from many threads never interleave.
    const std::string line = fmt::format("{:%Y-%m-%dT%H:%M:%S}Z glowshot-collector: {}\n", now, text);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string CollectorLog::Quoted(std::string_view text) {
    constexpr size_t kLongest = 200;
    const bool cut = text.size() > kLongest;
    // The mark of a cut stands outside the quotes, so it is not taken for part of the text.
    return fmt::format("{:?}{}", text.substr(0, kLongest), cut ? "…" : "");
}

}  // namespace glowshot::collector
