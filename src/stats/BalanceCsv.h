#pragma once
// The levels file glowshot-balance writes with --csv, and what reads it back
// (its own --chart-from, the collector's --balance): one row per level and
// player, the clear rate as runs and clears with its 95 % interval.
namespace glowshot::balance {

inline constexpr const char* kLevelsCsvHeader = "level,contender,runs,cleared,low,high,median_seconds";

}  // namespace glowshot::balance
