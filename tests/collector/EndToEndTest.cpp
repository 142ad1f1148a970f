// The game's programs against the collector, on each store: the analytics
// demo's records (it writes each one it logs) are stored exactly, each once;
// the game's bot's level events over two starts are all there, each once,
// between the collector and what the game kept on disk for its next start.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "ClickHouseServer.h"
#include "CollectorTestSupport.h"
#include "analytics/StoredEventLog.h"

namespace {

using namespace collector_testing;
using nlohmann::json;

class EndToEndTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        StoreSettings settings;
        settings.dataDir = folder_.File("collector");
        if (GetParam() == "ClickHouse") {
            if (ClickHouseServer::Binary().empty()) GTEST_SKIP() << "clickhouse-server is not installed";
            clickhouse_ = std::make_unique<ClickHouseServer>();
            ASSERT_TRUE(clickhouse_->ready()) << clickhouse_->log();
            settings.url = clickhouse_->StoreUrl();
        }
        std::string error;
        store_ = OpenStore(settings, error);
        ASSERT_TRUE(store_) << error;
        collector_ = std::make_unique<InProcessCollector>(ServerOptions{}, store_.get());
    }
    void TearDown() override { collector_.reset(); }

    // Runs a program to its end; its output.
    std::string Run(std::vector<std::string> args) {
        const std::string log = folder_.File("program.log");
        std::remove(log.c_str());
        const pid_t pid = Spawn(std::move(args), log);
        EXPECT_GT(pid, 0);
        EXPECT_EQ(WaitExit(pid, 120), 0) << ReadAll(log);
        return ReadAll(log);
    }
    std::vector<std::string> StoredTexts() {
        std::vector<std::string> texts;
        for (const StoredRecord& r : store_->LastRecords(DayRange{}, 10000000)) texts.push_back(r.text);
        return texts;
    }
    // What the program left on disk for its next start: the event log and its journal.
    std::vector<std::string> LeftOnDisk(const std::string& data) {
        return Zentrofa::Analytics::StoredEventLog::Read(data + "/zt_an_el").records;
    }

    testing_support::TempDir folder_;
    std::unique_ptr<ClickHouseServer> clickhouse_;
    std::unique_ptr<RecordStore> store_;
    std::unique_ptr<InProcessCollector> collector_;
};

TEST_P(EndToEndTest, TheDemosRecordsAreStoredExactlyEachOnce) {
    const std::string data = folder_.File("demo");
    std::vector<std::string> args = {GLOWSHOT_DEMO, "--headless", "--data-dir", data, "--collector", collector_->url(),
                                     "--ca-file", CertFile(), "--seconds", "30", "--press", "SetUserProperty"};
    for (int i = 0; i < 30; ++i) args.insert(args.end(), {"--press", "AB Grubu"});
    const std::string output = Run(args);
    // At DEBUG the demo writes each record's text as it logs it.
    std::set<std::string> logged;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("info: {", 0) == 0) logged.insert(line.substr(6));
    }
    ASSERT_GE(logged.size(), 4u) << output;
    EXPECT_TRUE(LeftOnDisk(data).empty()) << "the demo ends once its log is sent";
    const std::vector<std::string> stored = StoredTexts();
    EXPECT_EQ(std::set<std::string>(stored.begin(), stored.end()).size(), stored.size()) << "a record stored twice";
    EXPECT_EQ(std::set<std::string>(stored.begin(), stored.end()), logged);
}

TEST_P(EndToEndTest, TheBotsLevelEventsAreAllThereEachOnce) {
    const std::string data = folder_.File("game");
    // --verbose: the game's info lines name each level event it logs. Two starts of one run each, not one start of two runs: headless, a second run begins in the
    // millisecond the first ended, and its first level_start (the same level, the same session) is
    // then the same text as the first run's last one, which the collector rightly keeps once. A new
    // start is a new session; it also sends what the first left on disk.
    std::string output;
    for (int start = 0; start < 2; ++start) {
        output += Run({GLOWSHOT_GAME, "--headless", "--verbose", "--runs", "1", "--seed", "3", "--data-dir", data, "--assets",
                       GLOWSHOT_ASSETS_DIR, "--collector", collector_->url(), "--ca-file", CertFile()});
    }
    // The game's own lines for its level events, in the order it logged them.
    const std::vector<std::pair<std::string, std::string>> kinds = {
        {"info: Game Start: ", "level_start"}, {"info: Level success: ", "level_success"},
        {"info: Game End: ", "level_failed"}, {"info: Game Continue: ", "level_resumed"}};
    std::vector<std::pair<std::string, std::string>> expected;  // type, level_id
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        for (const auto& [prefix, type] : kinds) {
            if (line.rfind(prefix, 0) == 0) expected.emplace_back(type, line.substr(prefix.size()));
        }
    }
    ASSERT_GT(expected.size(), 20u) << output;

    const std::vector<std::string> stored = StoredTexts();
    ASSERT_FALSE(stored.empty()) << output;
    EXPECT_EQ(std::set<std::string>(stored.begin(), stored.end()).size(), stored.size()) << "a record stored twice";
    // A batch in flight at the quit stays on disk too, until the next start sends it again.
    std::set<std::string> all(stored.begin(), stored.end());
    for (const std::string& text : LeftOnDisk(data)) all.insert(text);
    std::vector<json> records;
    for (const std::string& text : all) records.push_back(json::parse(text));
    std::vector<std::pair<std::string, std::string>> found;
    std::set<std::string> sessions;
    for (const json& r : records) {
        const std::string type = r["type"];
        if (type.rfind("level_", 0) == 0) found.emplace_back(type, r["level_id"].get<std::string>());
        sessions.insert(r["sid"].get<std::string>());
        EXPECT_EQ(r["app_id"], "com.glowshot.game");
    }
    EXPECT_EQ(sessions.size(), 2u);
    // Frames run faster than the clock headless: records of one millisecond have no order but their lines'.
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    std::vector<std::pair<std::string, std::string>> missing, extra;
    std::set_difference(expected.begin(), expected.end(), found.begin(), found.end(), std::back_inserter(missing));
    std::set_difference(found.begin(), found.end(), expected.begin(), expected.end(), std::back_inserter(extra));
    std::string warnings;
    std::istringstream again(output);
    for (std::string line; std::getline(again, line);) {
        if (line.rfind("info: ", 0) != 0) warnings += line + "\n";
    }
    auto text = [](const std::vector<std::pair<std::string, std::string>>& events) {
        std::string out;
        for (const auto& [type, id] : events) out += " " + type + " " + id;
        return out;
    };
    EXPECT_TRUE(missing.empty() && extra.empty()) << "missing:" << text(missing) << "\nextra:" << text(extra)
                                                  << "\nthe game's other lines:\n" << warnings;
    std::printf("bot: %zu level events logged, %zu records stored, %zu left on disk\n", expected.size(), stored.size(),
                all.size() - stored.size());
}

INSTANTIATE_TEST_SUITE_P(Stores, EndToEndTest, ::testing::Values("Sqlite", "ClickHouse"),
                         [](const auto& info) { return info.param; });

}  // namespace
