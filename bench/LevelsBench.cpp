// Level table figures: loading the shipped table with simdjson (what the game
// uses) beside nlohmann-json on the same text, and generating a table.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include "engine/Random.h"
#include "engine/Scene.h"
#include "game/level/LevelGenerator.h"
#include "game/level/LevelTableReader.h"

using namespace glowshot;

namespace {

// The file is read on the first call and kept for the life of the program. Both parsing benchmarks
// fetch it before their loops, so they work on the same text and disk time stays out of the
// figures.
const std::string& ShippedTable() {
    static const std::string text = [] {
        std::ifstream in(std::string(GLOWSHOT_ASSETS_DIR) + "/Levels.json", std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }();
    return text;
}

// The same checks as the game's reader, with nlohmann-json.
std::vector<Level> ParseWithNlohmann(const std::string& text) {
    // Malformed text throws here, and a missing key or a wrong type throws in the calls below, so
    // no partial table is returned.
    const auto doc = nlohmann::json::parse(text);
    std::vector<Level> levels;
    levels.reserve(doc.size());
    for (const auto& r : doc) {
        std::vector<int> slots;
        for (const auto& s : r.at("enemyPartDegrees")) {
            const int v = s.get<int>();
            // Slots 0 to 19 pass, while -1 or 20 throws; curve indices get the same treatment with
            // 0 to 30.
            if (v < 0 || v > 19) throw std::runtime_error("slot out of range");
            slots.push_back(v);
        }
        const int curve = r.at("animationCurveIndex").get<int>();
        if (curve < 0 || curve > 30) throw std::runtime_error("curve out of range");
        levels.emplace_back(r.at("difficulty").get<float>(), r.at("turnSpeed").get<float>(), curve, std::move(slots));
    }
    return levels;
}

void BM_LoadShippedTable_simdjson(benchmark::State& state) {
    const std::string& text = ShippedTable();
    for (auto _ : state) {
        auto result = LevelTableReader::Parse(text, "Levels.json");
        // Keeps a failed or incomplete read from passing as a fast one; the shipped table has to
        // give exactly 6000 records.
        if (result.levels.size() != 6000) state.SkipWithError("wrong record count");
        benchmark::DoNotOptimize(result.levels.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_LoadShippedTable_nlohmann(benchmark::State& state) {
    const std::string& text = ShippedTable();
    for (auto _ : state) {
        auto levels = ParseWithNlohmann(text);
        if (levels.size() != 6000) state.SkipWithError("wrong record count");
        benchmark::DoNotOptimize(levels.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_GenerateAndSort6000(benchmark::State& state) {
    // Seeded once, outside the loop: iterations draw different numbers, but each launch repeats
    // the same series.
    engine::Random::InitState(1);
    for (auto _ : state) {
        // Creating the scene and its generator is setup, so the clock is stopped for it and
        // restarted just before generation.
        state.PauseTiming();
        engine::Scene scene;
        LevelGenerator* generator = nullptr;
        // The component is created inside the scene's Build callback, and the pointer carries it
        // out. The scene owns it, so the pointer is good only within this iteration.
        scene.Build([&] { generator = &scene.CreateObject("gen").AddComponent<LevelGenerator>(); });
        generator->level = 100;
        state.ResumeTiming();
        generator->GenerateLevel();
        benchmark::DoNotOptimize(generator->records().data());
    }
}

}  // namespace

BENCHMARK(BM_LoadShippedTable_simdjson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadShippedTable_nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerateAndSort6000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
