// Level table figures: loading the shipped table (the game's reader, over
// simdjson) against its yardstick, simdjson reading every value of the same
// text and keeping nothing, in interleaved rounds; then the reader beside
// nlohmann-json on the same text, and generating a table.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Interleaved.h"

#include "engine/Random.h"
#include "engine/Scene.h"
#include "game/level/LevelGenerator.h"
#include "game/level/LevelTableReader.h"

using namespace glowshot;

namespace {

// The file is read on the first call only, and each later call returns the same string, so the
// cases that work on text pay for no disk access. Binary mode keeps its length equal to the file's
// bytes.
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
    // Malformed text throws here, and at() below throws on a missing key, so a bad table never
    // yields a partial list.
    const auto doc = nlohmann::json::parse(text);
    std::vector<Level> levels;
    levels.reserve(doc.size());
    for (const auto& r : doc) {
        std::vector<int> slots;
        for (const auto& s : r.at("enemyPartDegrees")) {
            const int v = s.get<int>();
            // Both ends are allowed: 0 and 19 pass, -1 and 20 throw.
            if (v < 0 || v > 19) throw std::runtime_error("slot out of range");
            slots.push_back(v);
        }
        const int curve = r.at("animationCurveIndex").get<int>();
        if (curve < 0 || curve > 30) throw std::runtime_error("curve out of range");
        levels.emplace_back(r.at("difficulty").get<float>(), r.at("turnSpeed").get<float>(), curve, std::move(slots));
    }
    return levels;
}

// The yardstick: every value of every record read as its type, nothing kept.
double ReadEveryValue(const simdjson::padded_string& padded) {
    namespace od = simdjson::ondemand;
    // On-demand parsing is lazy and forward-only: values are decoded as the loops reach them, so
    // parser and padded must both outlive doc.
    od::parser parser;
    od::document doc = parser.iterate(padded);
    double sum = 0;
    for (auto record : doc.get_array()) {
        for (auto field : record.get_object()) {
            od::value value = field.value();
            // Asking for the type does not consume the value, so it can still be read in either
            // branch. Array entries are read as integers and everything else as a double: a record
            // holding 1.5, 2, 3 and [0, 5] adds 11.5 to the sum.
            if (value.type() == od::json_type::array) {
                for (auto entry : value.get_array()) sum += static_cast<double>(int64_t(entry.get_int64()));
            } else {
                sum += double(value.get_double());
            }
        }
    }
    // Returning the sum gives the reads a visible result, so the compiler cannot drop them.
    return sum;
}

// The game's load (file to records, as JSONManager does it) against simdjson
// reading every value of the same file; then both from text already in memory.
void PrintLoadAgainstYardstick() {
    const std::string path = std::string(GLOWSHOT_ASSETS_DIR) + "/Levels.json";
    const std::string& text = ShippedTable();
    constexpr int kCalls = 20;
    size_t records = 0;
    double sink = 0;
    // The order here fixes the indices of m below: m[0] over m[1] is the ratio from the file, m[2]
    // over m[3] the one from memory. The last case also times copying the text into a
    // padded_string, because simdjson needs spare bytes past the end.
    const std::vector<bench::Case> cases = {
        {"load", [&] { return bench::SecondsPerCall([&] { records = LevelTableReader::Load(path).levels.size(); }, kCalls); }},
        {"yardstick", [&] {
             // The file is read inside the timed call, as it is in the load case, so both sides
             // carry that cost. A failed read throws from value().
             return bench::SecondsPerCall([&] { sink += ReadEveryValue(simdjson::padded_string::load(path).value()); }, kCalls);
         }},
        {"parse text", [&] { return bench::SecondsPerCall([&] { records += LevelTableReader::Parse(text, "Levels.json").levels.size(); }, kCalls); }},
        {"yardstick on text", [&] { return bench::SecondsPerCall([&] { sink += ReadEveryValue(simdjson::padded_string(text)); }, kCalls); }},
    };
    // 25 rounds of 20 calls make 500 calls per case. The medians are in seconds, hence the factor
    // 1e3 in the printing.
    const auto m = bench::Interleaved(cases, 25);
    std::printf("level table, %zu bytes (load %s), medians of 25 interleaved rounds:\n"
                "  from the file: JSONManager's load %.3f ms, simdjson reading every value %.3f ms: ratio %.2f (goal <= 1.3)\n"
                "  from text in memory: LevelTableReader::Parse %.3f ms, simdjson reading every value %.3f ms: ratio %.2f\n",
                text.size(), bench::LoadAverage().c_str(), m[0] * 1e3, m[1] * 1e3, m[0] / m[1], m[2] * 1e3, m[3] * 1e3,
                m[2] / m[3]);
    if (records == 0 || sink == 0) std::printf("  (nothing was read)\n");
}

// The text is fetched before the loop, so only Parse is timed.
void BM_LoadShippedTable_simdjson(benchmark::State& state) {
    const std::string& text = ShippedTable();
    for (auto _ : state) {
        auto result = LevelTableReader::Parse(text, "Levels.json");
        // Another record count is reported as an error, not as a time.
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

// The generator is seeded once, ahead of the loop, so each run starts from the same random state
// while its iterations continue the sequence.
void BM_GenerateAndSort6000(benchmark::State& state) {
    engine::Random::InitState(1);
    for (auto _ : state) {
        // Each iteration gets a scene and generator of its own, and the clock is stopped while
        // they are built.
        state.PauseTiming();
        engine::Scene scene;
        LevelGenerator* generator = nullptr;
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
// One load in a fresh process, as at the game's start-up: prints its seconds.
int RunOnce(const std::string& what) {
    const std::string path = std::string(GLOWSHOT_ASSETS_DIR) + "/Levels.json";
    double sink = 0;
    // The clock starts inside the child, so process start-up is not in the figure.
    const auto start = bench::Clock::now();
    if (what == "load") sink = static_cast<double>(LevelTableReader::Load(path).levels.size());
    else sink = ReadEveryValue(simdjson::padded_string::load(path).value());
    const double s = std::chrono::duration<double>(bench::Clock::now() - start).count();
    // OnceInAFreshProcess scans this line: the seconds, then 1 if something was read or 0 if not.
    // Change both formats together.
    std::printf("%.9f %d\n", s, sink != 0);
    return 0;
}

double OnceInAFreshProcess(const char* what) {
    // The link is resolved here because in the shell that popen starts, /proc/self would name
    // another process.
    static const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The single quotes keep a path with spaces as one word for the shell.
    const std::string command = "'" + self + "' --once=" + what;
    FILE* child = popen(command.c_str(), "r");
    double s = 0;
    int read = 0;
    // A child that did not start, printed something else or read nothing counts as 0 seconds.
    if (!child || std::fscanf(child, "%lf %d", &s, &read) != 2 || !read) s = 0;
    if (child) pclose(child);
    return s;
}

void PrintColdLoadAgainstYardstick() {
    const std::vector<bench::Case> cases = {
        {"load", [] { return OnceInAFreshProcess("load"); }},
        {"yardstick", [] { return OnceInAFreshProcess("yardstick"); }},
    };
    // With an odd 41 rounds the median is a real sample, the 21st in order.
    const auto m = bench::Interleaved(cases, 41);
    std::printf("  once in a fresh process, as at start-up (41 interleaved rounds): JSONManager's load %.3f ms, "
                "simdjson reading every value %.3f ms: ratio %.2f\n",
                m[0] * 1e3, m[1] * 1e3, m[1] > 0 ? m[0] / m[1] : 0.0);
}

int main(int argc, char** argv) {
    // This comes first so that a child does its one load and exits instead of running the
    // benchmarks and starting children itself. The 7 is the length of "--once=", so "--once=load"
    // passes on "load".
    if (argc > 1 && std::strncmp(argv[1], "--once=", 7) == 0) return RunOnce(argv[1] + 7);
    PrintLoadAgainstYardstick();
    PrintColdLoadAgainstYardstick();
    // Initialize takes the flags it knows out of argv; whatever is left ends the run with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
