#pragma once
// Side-by-side timing on a shared machine: each round times every case once,
// in turn, so a change in the machine's load falls on all of them alike, and
// each case's figure is the median of its rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "LoadAverage.h"

namespace bench {

using Clock = std::chrono::steady_clock;

// Seconds per call of op, over calls back-to-back calls.
template <class F>
double SecondsPerCall(F&& op, int calls) {
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i) op();
    return std::chrono::duration<double>(Clock::now() - start).count() / calls;
}

inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A case times one batch and returns its seconds per call.
struct Case {
    std::string name;
    std::function<double()> batch;
};

// Medians per case, in the cases' order, of rounds interleaved batches.
inline std::vector<double> Interleaved(const std::vector<Case>& cases, int rounds) {
    std::vector<std::vector<double>> samples(cases.size());
    for (int r = 0; r < rounds; ++r) {
        for (size_t c = 0; c < cases.size(); ++c) samples[c].push_back(cases[c].batch());
    }
    std::vector<double> medians;
    for (auto& s : samples) medians.push_back(Median(std::move(s)));
    return medians;
}

}  // namespace bench
