/*
 * Converts between a day count and its date text through the chrono calendar types, and takes the
 * current day from the system clock.
 */
#include "collector/wire/Days.h"

#include <fmt/format.h>

#include <chrono>

namespace glowshot::collector {

std::string DateText(int64_t day) {
    const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{day}}};
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                       static_cast<unsigned>(date.day()));
}

std::optional<int64_t> ParseDate(std::string_view text) {
    // The length is tested first, so the fixed positions read below stay inside the text.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    int parts[3] = {0, 0, 0};
    const size_t starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p) {
        for (size_t i = 0; i < lengths[p]; ++i) {
            const char c = text[starts[p] + i];
            if (c < '0' || c > '9') return std::nullopt;
            parts[p] = parts[p] * 10 + (c - '0');
        }
    }
    const std::chrono::year_month_day date{std::chrono::year{parts[0]}, std::chrono::month{static_cast<unsigned>(parts[1])},
                                           std::chrono::day{static_cast<unsigned>(parts[2])}};
    // Digits in the right places are not yet a date: ok() turns down "2023-02-30" and month 00.
    // "1970-02-01" passes and gives 31.
    if (parts[0] < 1970 || !date.ok()) return std::nullopt;
    return std::chrono::sys_days{date}.time_since_epoch().count();
}

int64_t Today() {
    // Rounds down to midnight UTC, so local time zones play no part.
    return std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()).time_since_epoch().count();
}

}  // namespace glowshot::collector
