#pragma once
// Days since 1970-01-01 (UTC) and their "YYYY-MM-DD" text, both ways.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace glowshot::collector {

std::string DateText(int64_t day);
// Only a real calendar date in that exact form, years 1970 to 9999.
std::optional<int64_t> ParseDate(std::string_view text);
int64_t Today();

}  // namespace glowshot::collector
