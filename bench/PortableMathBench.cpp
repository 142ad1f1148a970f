// The functions that give the same bits on every platform, beside the C
// library's, which is what play called before: nanoseconds a call, over the
// angles and values play feeds them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/PortableMath.h"

namespace {

const std::vector<float>& Angles() {
    static const std::vector<float> values = [] {
        std::mt19937 dice(1);
        std::uniform_real_distribution<float> angle(-6.3f, 6.3f);
        std::vector<float> v(4096);
        for (float& x : v) x = angle(dice);
        return v;
    }();
    return values;
}

template <class F>
void Over(benchmark::State& state, F f) {
    const auto& values = Angles();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f(values[i]));
        i = (i + 1) & (values.size() - 1);
    }
}

void LibrarySin(benchmark::State& s) { Over(s, [](float x) { return std::sin(x); }); }
void PortableSin(benchmark::State& s) { Over(s, [](float x) { return engine::portable::Sin(x); }); }
void LibraryAtan2(benchmark::State& s) { Over(s, [](float x) { return std::atan2(x, 0.7f); }); }
void PortableAtan2(benchmark::State& s) { Over(s, [](float x) { return engine::portable::Atan2(x, 0.7f); }); }
void LibraryPow(benchmark::State& s) { Over(s, [](float x) { return std::pow(2.0f, x); }); }
void PortablePow(benchmark::State& s) { Over(s, [](float x) { return engine::portable::Pow(2.0f, x); }); }

}  // namespace

BENCHMARK(LibrarySin);
BENCHMARK(PortableSin);
BENCHMARK(LibraryAtan2);
BENCHMARK(PortableAtan2);
BENCHMARK(LibraryPow);
BENCHMARK(PortablePow);
BENCHMARK_MAIN();
