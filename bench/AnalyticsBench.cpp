// Analytics figures, each work beside its yardstick in the same run
// (alternating repetitions, medians):
//   LogEvent as a whole (the default, A/B and event maps built per event,
//   the writer, the record handed to the event log; its journal write left
//   out: that is the disk's time, measured below) against rapidjson's Writer
//   writing the same bytes into a string that is kept, and the record writer
//   alone against the same (and nlohmann::json building and dumping it);
//   the form body of a 1 MB batch against a memcpy of the same bytes;
// and through the package: logging one record with its journal entry, and
// the main thread's share of a save of 10,000 records (the writer does the rest).
//
// Sections: the records and their yardsticks · batches · the figures (main)
#include <nlohmann/json.hpp>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "SideBySide.h"
#include "analytics/Analytics.h"
#include "analytics/FormEncoder.h"
#include "analytics/PlatformServices.h"
#include "analytics/RecordWriter.h"
#include "engine/Application.h"
#include "engine/Debug.h"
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

// Ten user properties: texts, integers and fractions (whose shortest text is also their 15-digit one).
ValueMap Properties() {
    ValueMap p;
    for (int i = 0; i < 10; ++i) {
        const std::string key = "prop" + std::to_string(i);
        if (i % 3 == 0) p.Set(key, Value("value " + std::to_string(i)));
        else if (i % 3 == 1) p.Set(key, Value(int32_t{i * 1000}));
        else p.Set(key, Value(i * 0.25 + 0.125));
    }
    return p;
}

struct Record {
    ValueMap defaults = Defaults(), ab, properties = Properties(), own;
    Record() {
        ab.Set("ab_levelEndInterstitial", Value(int32_t{1}));
        own.Set("level_id", Value("101"));
    }
};

// The same text through rapidjson, member by member in the same order.
std::string RapidjsonRecord(rapidjson::StringBuffer& buffer) {
    buffer.Clear();
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("type"), w.String("level_start");
    w.Key("time"), w.Int64(1700000000000);
    w.Key("sid"), w.String("ece435ca0eb643d6bbfcb2cf876698ea");
    w.Key("app_id"), w.String("com.glowshot.game");
    w.Key("version"), w.String("1.0.0");
    w.Key("os"), w.String("android");
    w.Key("os_version"), w.Int(33);
    w.Key("udid"), w.String("6595c9201a6826d330ecf6c228e22188");
    w.Key("ab_levelEndInterstitial"), w.Int(1);
    char key[8] = "prop0";
    char text[16] = "value 0";
    for (int i = 0; i < 10; ++i) {
        key[4] = static_cast<char>('0' + i);
        w.Key(key, 5);
        if (i % 3 == 0) {
            text[6] = static_cast<char>('0' + i);
            w.String(text, 7);
        } else if (i % 3 == 1) {
            w.Int(i * 1000);
        } else {
            w.Double(i * 0.25 + 0.125);
        }
    }
    w.Key("level_id"), w.String("101");
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());  // the log keeps its own copy, as LogEvent's does
}

std::string NlohmannRecord() {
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
        else j[key] = i * 0.25 + 0.125;
    }
    j["level_id"] = "101";
    return j.dump();
}

std::string OursRecord(RecordWriter& writer, const Record& r) {
    writer.Clear();
    writer.AddAll(r.defaults, {});
    writer.AddAll(r.ab, {});
    writer.AddAll(r.properties, {});
    writer.AddAll(r.own, {});
    return writer.Text();
}

std::string Batch(size_t bytes) {
    RecordWriter writer([] { return std::string(); });
    const std::string record = OursRecord(writer, Record());
    std::string batch = "[";
    while (batch.size() < bytes) batch += record + ",";
    batch.back() = ']';
    return batch;
}

// The device as the rapidjson record has it, so LogEvent writes the same bytes.
struct PinnedServices : PlatformServices {
    int64_t NowMillis() override { return 1700000000000; }
    std::string NewUuid() override { return "ece435ca-0eb6-43d6-bbfc-b2cf876698ea"; }
    float Random01() override { return 0.25f; }  // group 1 of 2
    std::string ApplicationVersion() override { return "1.0.0"; }
    std::string DeviceIdentifier() override { return "6595c9201a6826d330ecf6c228e22188"; }
    int OsApiLevel() override { return 33; }
};

// The package started on a bare scene in a fresh data folder, with the game's
// one A/B test and the first `properties` of the ten user properties.
class StartedPackage {
public:
    explicit StartedPackage(int properties) : folder_(MakeFolder()) {
        Analytics::ResetForTests();
        engine::Time::Reset();
        engine::Application::SetPersistentDataPath(folder_);
        engine::PlayerPrefs::Open(folder_);
        scene_ = std::make_unique<engine::Scene>();
        auto tests = std::make_shared<std::vector<ABTest>>();
        tests->emplace_back(1.0f, "levelEndInterstitial", 2);
        Analytics::Builder.SetBundleIdentifier("com.glowshot.game").SetAbTests(tests);
        Analytics::Builder.Build();
        for (const auto& [key, value] : Properties()) {
            if (properties-- > 0) Analytics::SetUserProperty(key, value);
        }
        Analytics::WaitForSaves(10);
    }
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

template <class F>
double MedianSeconds(int repetitions, int calls, F&& f) {
    std::vector<double> times;
    for (int r = 0; r < repetitions; ++r) times.push_back(bench::TimeCalls(calls, f));
    return bench::Median(times);
}

}  // namespace

int main() {
    engine::Debug::SetStderrThreshold(engine::LogKind::Error);
    std::printf("analytics bench (medians of alternating repetitions)\n");

    // LogEvent as a whole against rapidjson writing the same record, 20 members.
    {
        SetServices(std::make_unique<PinnedServices>());
        {
            StartedPackage package(10);
            Analytics::SetJournalingForTests(false);
            auto logEvent = [] {
                ValueMap own;  // as the game's calls build it, every event
                own.Set("level_id", Value("101"));
                Analytics::LogEvent("level_start", own);
            };
            rapidjson::StringBuffer buffer;
            std::vector<std::string> kept;  // the yardstick keeps its records too
            kept.reserve(50000);
            logEvent();
            const std::string ours = Analytics::EventLog().back(), theirs = RapidjsonRecord(buffer);
            if (ours != theirs) {
                std::printf("LogEvent's record differs:\n  LogEvent  %s\n  rapidjson %s\n", ours.c_str(), theirs.c_str());
                return 1;
            }
            const auto whole = bench::TimeSideBySide(
                21, 2000, logEvent, [&] { kept.push_back(RapidjsonRecord(buffer)); });
            std::printf("LogEvent as a whole, journal write left out (%zu bytes, the same text): %.0f ns; rapidjson Writer "
                        "%.0f ns; ratio %.2f\n",
                        ours.size(), whole.work * 1e9, whole.yardstick * 1e9, whole.ratio());
            Analytics::SetJournalingForTests(true);
        }
        SetServices(nullptr);
    }

    // The record writer alone, its maps made once, 20 members.
    {
        const Record r;
        RecordWriter writer([] { return std::string("00000000-0000-4000-8000-000000000000"); });
        rapidjson::StringBuffer buffer;
        const std::string ours = OursRecord(writer, r), theirs = RapidjsonRecord(buffer);
        if (ours != theirs) {
            std::printf("the record texts differ:\n  ours      %s\n  rapidjson %s\n", ours.c_str(), theirs.c_str());
            return 1;
        }
        size_t sink = 0;
        const auto vsRapidjson = bench::TimeSideBySide(
            21, 20000, [&] { sink += OursRecord(writer, r).size(); }, [&] { sink += RapidjsonRecord(buffer).size(); });
        const auto vsNlohmann = bench::TimeSideBySide(
            11, 5000, [&] { sink += OursRecord(writer, r).size(); }, [&] { sink += NlohmannRecord().size(); });
        std::printf("record writer alone, maps made once (%zu bytes, the same text): %.0f ns; rapidjson Writer %.0f ns; ratio %.2f\n",
                    ours.size(), vsRapidjson.work * 1e9, vsRapidjson.yardstick * 1e9, vsRapidjson.ratio());
        std::printf("record writer alone: %.0f ns; nlohmann::json %.0f ns; ratio %.2f\n", vsNlohmann.work * 1e9,
                    vsNlohmann.yardstick * 1e9, vsNlohmann.ratio());
        if (sink == 1) std::printf(" ");
    }

    // Form body of a 1 MB batch.
    {
        const std::string batch = Batch(1 << 20);
        std::unique_ptr<char[]> copy(new char[batch.size()]);
        size_t sink = 0;
        const auto encode = bench::TimeSideBySide(
            21, 20, [&] { sink += FormEncoder::Body(batch).size(); },
            [&] {
                std::memcpy(copy.get(), batch.data(), batch.size());
                asm volatile("" : : "r"(copy.get()) : "memory");
            });
        std::printf("form body of a 1 MB batch: %.3f ms (%.2f GB/s); memcpy %.3f ms (%.1f GB/s); ratio %.1f\n",
                    encode.work * 1e3, batch.size() / encode.work / 1e9, encode.yardstick * 1e3,
                    batch.size() / encode.yardstick / 1e9, encode.ratio());
        if (sink == 1) std::printf(" ");
    }

    // Logging through the package: the record and its one journal write.
    for (const int properties : {0, 10}) {
        StartedPackage package(properties);
        const double seconds = MedianSeconds(7, 5000, [&] {
            ValueMap own;
            own.Set("level_id", Value("101"));
            Analytics::LogEvent("level_start", own);
        });
        std::printf("LogEvent with its journal entry, %d user properties (%zu-byte record): %.2f us\n", properties,
                    Analytics::EventLog().back().size(), seconds * 1e6);
    }

    // A save of 10,000 records: what the main thread does before the writer takes over.
    {
        StartedPackage package(10);
        ValueMap own;
        own.Set("level_id", Value("101"));
        while (Analytics::EventLog().size() < 10000) Analytics::LogEvent("level_start", own);
        std::vector<double> main, whole;
        for (int r = 0; r < 21; ++r) {
            const auto start = std::chrono::steady_clock::now();
            package.scene().SendApplicationPause(true);  // snapshot, journal rotation, hand-over
            const auto handed = std::chrono::steady_clock::now();
            Analytics::WaitForSaves(10);
            main.push_back(std::chrono::duration<double>(handed - start).count());
            whole.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        std::printf("save of 10,000 records: main thread %.3f ms, until on disk %.2f ms\n", bench::Median(main) * 1e3,
                    bench::Median(whole) * 1e3);
    }
    return 0;
}
