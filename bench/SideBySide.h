#pragma once
// Two pieces of work timed side by side: the repetitions alternate between
// them (and which goes first), so a change in the machine's load falls on
// both, and their medians are compared.
#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

struct SideBySide {
    double work = 0, yardstick = 0;  // seconds per call, medians
    double ratio() const { return work / yardstick; }
};

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Seconds per call of `f` over `calls` calls.
template <class F>
double TimeCalls(int calls, F& f) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / calls;
}

template <class Work, class Yardstick>
SideBySide TimeSideBySide(int repetitions, int calls, Work&& work, Yardstick&& yardstick) {
    std::vector<double> w, y;
    TimeCalls(calls, work);  // warm caches and allocators for both
    TimeCalls(calls, yardstick);
    for (int r = 0; r < repetitions; ++r) {
        if (r % 2) {
            y.push_back(TimeCalls(calls, yardstick));
            w.push_back(TimeCalls(calls, work));
        } else {
            w.push_back(TimeCalls(calls, work));
            y.push_back(TimeCalls(calls, yardstick));
        }
    }
    return {Median(w), Median(y)};
}

}  // namespace bench
