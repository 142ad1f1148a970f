// Analytics figures: one record with ten user properties (against the same
// record built and dumped with nlohmann::json), form encoding of a 1 MB
// batch, saving a 10,000-record event log on the calling thread, and through
// the package: logging one record with its journal entry, and the main
// thread's share of a save of 10,000 records (the writer thread does the rest).
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <memory>

#include <stdlib.h>

#include "analytics/Analytics.h"
#include "analytics/FormEncoder.h"
#include "analytics/LocalStore.h"
#include "analytics/RecordWriter.h"
#include "engine/Application.h"
#include "engine/PlayerPrefs.h"
#include "engine/Scene.h"
#include "engine/Time.h"

using namespace Zentrofa::Analytics;

namespace {

// The eight fields that open a record here. The nlohmann benchmark writes the same keys and values
// by hand in the same order, so a change here must be repeated there to keep the two figures
// comparable.
ValueMap Defaults() {
    ValueMap d;
    d.Set("type", Value("level_start"));
    // The value does not fit in 32 bits, so the type is spelled out to select the 64-bit integer.
    d.Set("time", Value(int64_t{1700000000000}));
    d.Set("sid", Value("ece435ca0eb643d6bbfcb2cf876698ea"));
    d.Set("app_id", Value("com.glowshot.game"));
    d.Set("version", Value("1.0.0"));
    d.Set("os", Value("android"));
    d.Set("os_version", Value(int32_t{33}));
    d.Set("udid", Value("6595c9201a6826d330ecf6c228e22188"));
    return d;
}

// The remainder of i by 3 mixes the value types: 0, 3, 6 and 9 give strings such as "value 3", 1,
// 4 and 7 give the integers 1000, 4000 and 7000, and 2, 5 and 8 give the doubles 0.5, 1.25 and 2.
ValueMap Properties() {
    ValueMap p;
    for (int i = 0; i < 10; ++i) {
        const std::string key = "prop" + std::to_string(i);
        if (i % 3 == 0) p.Set(key, Value("value " + std::to_string(i)));
        else if (i % 3 == 1) p.Set(key, Value(int32_t{i * 1000}));
        else p.Set(key, Value(i * 0.25));
    }
    return p;
}

// The four maps are filled before the loop, so the time covers only the writing: 8 defaults, 1
// test value, 10 properties and 1 event value make 20 fields a record.
void BM_RecordWithTenProperties(benchmark::State& state) {
    const ValueMap defaults = Defaults(), properties = Properties();
    ValueMap ab, own;
    ab.Set("ab_levelEndInterstitial", Value(int32_t{1}));
    own.Set("level_id", Value("101"));
    RecordWriter writer([] { return std::string("00000000-0000-4000-8000-000000000000"); });
    for (auto _ : state) {
        // One writer serves every iteration, so it has to be emptied before the next record is
        // added.
        writer.Clear();
        writer.AddAll(defaults, {});
        writer.AddAll(ab, {});
        writer.AddAll(properties, {});
        writer.AddAll(own, {});
        benchmark::DoNotOptimize(writer.Text());
    }
}

void BM_RecordWithTenProperties_nlohmann(benchmark::State& state) {
    for (auto _ : state) {
        // ordered_json keeps keys in insertion order, as the record needs; the plain json type
        // would sort them. Here the keys and values are also built inside the timed loop.
        nlohmann::ordered_json j;
        j["type"] = "level_start";
        j["time"] = int64_t{1700000000000};
        j["sid"] = "ece435ca0eb643d6bbfcb2cf876698ea";
        j["app_id"] = "com.glowshot.game";
        j["version"] = "1.0.0";
        j["os"] = "android";
        j["os_version"] = 33;
        j["udid"] = "6595c9201a6826d330ecf6c228e22188";
        j["ab_levelEndInterstitial"] = 1;
        for (int i = 0; i < 10; ++i) {
            const std::string key = "prop" + std::to_string(i);
            if (i % 3 == 0) j[key] = "value " + std::to_string(i);
            else if (i % 3 == 1) j[key] = i * 1000;
            else j[key] = i * 0.25;
        }
        j["level_id"] = "101";
        benchmark::DoNotOptimize(j.dump());
    }
}

// Builds a JSON array by repeating one record until the text reaches the wanted size. The last
// append can overshoot by at most one record and its comma. The size must be above 1, or no record
// is added and the opening bracket itself is overwritten.
std::string Batch(size_t bytes) {
    RecordWriter writer([] { return std::string(); });
    writer.AddAll(Defaults(), {});
    writer.AddAll(Properties(), {});
    const std::string record = writer.Text();
    std::string batch = "[";
    while (batch.size() < bytes) batch += record + ",";
    // The text ends in the comma after the last record; turning it into the bracket closes the
    // array without changing the length.
    batch.back() = ']';
    return batch;
}

void BM_EncodeOneMegabyteBatch(benchmark::State& state) {
    const std::string batch = Batch(1 << 20);
    for (auto _ : state) benchmark::DoNotOptimize(FormEncoder::Body(batch));
    // Counts the real batch length, which can be a little over the requested megabyte.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * batch.size()));
}

void BM_SaveTenThousandRecordLog(benchmark::State& state) {
    RecordWriter writer([] { return std::string(); });
    writer.AddAll(Defaults(), {});
    writer.AddAll(Properties(), {});
    // All 10,000 entries are copies of one record, made before timing starts.
    const std::vector<std::string> log(10000, writer.Text());
    const std::string path = (std::filesystem::temp_directory_path() / "glowshot-bench-zt_an_el").string();
    std::string error;
    for (auto _ : state) {
        if (!LocalStore::SaveEventLog(path, {}, log, error)) state.SkipWithError(error.c_str());
    }
    std::filesystem::remove(path);
}

// The package started on a bare scene in a fresh data folder, with the game's
// one A/B test and the first `properties` of the ten user properties.
class StartedPackage {
public:
    // The data folder, preferences and scene are in place before Build starts the package. Only
    // then are the properties set, through the running package.
    explicit StartedPackage(int64_t properties) : folder_(MakeFolder()) {
        Analytics::ResetForTests();
        engine::Time::Reset();
        engine::Application::SetPersistentDataPath(folder_);
        engine::PlayerPrefs::Open(folder_);
        scene_ = std::make_unique<engine::Scene>();
        auto tests = std::make_shared<std::vector<ABTest>>();
        tests->emplace_back(1.0f, "levelEndInterstitial", 2);
        Analytics::Builder.SetBundleIdentifier("com.glowshot.game").SetAbTests(tests);
        Analytics::Builder.Build();
        // Walks all ten properties but sets only while the count is above zero: 0 sets none, 3
        // sets the first three in the map's order, 10 sets them all.
        for (const auto& [key, value] : Properties()) {
            if (properties-- > 0) Analytics::SetUserProperty(key, value);
        }
        // Lets saves caused by the setup finish, so they do not run into the measured part.
        Analytics::WaitForSaves(10);
    }
    // Waits for pending saves first, because the writer thread works in the folder that is deleted
    // last. The preferences are closed before that too.
    ~StartedPackage() {
        Analytics::WaitForSaves(10);
        scene_.reset();
        Analytics::ResetForTests();
        engine::PlayerPrefs::Close();
        std::filesystem::remove_all(folder_);
    }
    engine::Scene& scene() { return *scene_; }

private:
    static std::string MakeFolder() {
        // mkdtemp replaces the six X characters in place, so it needs this writable string and not
        // a literal.
        std::string pattern = (std::filesystem::temp_directory_path() / "glowshot-bench-XXXXXX").string();
        return mkdtemp(pattern.data());
    }
    std::string folder_;
    std::unique_ptr<engine::Scene> scene_;
};

// What a game pays per event: the record and its one journal write.
void BM_LogOneRecordWithJournal(benchmark::State& state) {
    StartedPackage package(state.range(0));
    ValueMap own;
    own.Set("level_id", Value("101"));
    for (auto _ : state) Analytics::LogEvent("level_start", own);
    state.counters["record_bytes"] = static_cast<double>(Analytics::EventLog().back().size());
}

void BM_SaveTenThousandRecords_MainThreadShare(benchmark::State& state) {
    StartedPackage package(state.range(0));
    ValueMap own;
    own.Set("level_id", Value("101"));
    while (Analytics::EventLog().size() < 10000) Analytics::LogEvent("level_start", own);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        package.scene().SendApplicationPause(true);  // snapshot, journal rotation, hand-over
        // Only the pause call lies between the two clock readings. The result is passed in
        // seconds, as the library expects for manual time.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // Left out of the measured time, but needed so that one save is finished before the next
        // pause asks for another.
        Analytics::WaitForSaves(10);
    }
    state.counters["record_bytes"] = static_cast<double>(Analytics::EventLog().back().size());
}

}  // namespace

BENCHMARK(BM_RecordWithTenProperties);
BENCHMARK(BM_RecordWithTenProperties_nlohmann);
BENCHMARK(BM_EncodeOneMegabyteBatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveTenThousandRecordLog)->Unit(benchmark::kMillisecond);
// Arguments: user properties in every record (0: a game record, 10: a heavy one).
BENCHMARK(BM_LogOneRecordWithJournal)->Arg(0)->Arg(10)->Iterations(50000)->Repetitions(3)->ReportAggregatesOnly()
    ->Unit(benchmark::kMicrosecond);
// UseManualTime makes the library report the durations set in the loop; with its own clock the
// wait for the writer thread would count as well.
BENCHMARK(BM_SaveTenThousandRecords_MainThreadShare)->Arg(0)->Arg(10)->Iterations(50)->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
