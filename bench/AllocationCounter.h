#pragma once
// Counts heap allocations made by this program (replaces the global operator new).
#include <atomic>
#include <cstddef>

namespace bench {
inline std::atomic<long long> allocations{0};
}
