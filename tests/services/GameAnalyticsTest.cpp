/*
 * Plays a run through the game's own buttons and checks which analytics records arrive at a local
 * HTTPS collector, in which order and with which values. The fixture points the analytics builder
 * at the collector before the game is built, then steps frames until the event log has drained,
 * and decodes the received request bodies back into JSON records. A derived fixture also applies
 * an attribution setting before the build and counts its deliveries.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

#include "analytics/Analytics.h"
#include "engine/ui/UI.h"
#include "device/Attribution.h"
#include "scene/GameSettings.h"
#include "support/GameFixture.h"
#include "support/TestCollector.h"

using namespace glowshot;
using Zentrofa::Analytics::Analytics;

// The game's events of a whole run, as a real local HTTPS collector receives them.
class GameAnalyticsTest : public testing_support::GameFixture {
protected:
    void BeforeBuild() override {
        // The hook is stored here and run later by the game's set-up. It captures the fixture,
        // whose collector member already exists at this point. The CA file lets the client accept
        // the collector's certificate.
        configureAnalytics = [this] {
            Analytics::Builder.SetCollector(collector.url(), testing_support::TestCollector::caFile());
        };
    }
    bool Click(const char* name) { return engine::UIButton::Click(*scene, name); }
    // Steps until every logged record has reached the collector.
    void DeliverTheLog() {
        // The limit is in real time, not game time, because the requests travel over a real
        // connection. The short sleep gives them time between frames.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((!Analytics::EventLog().empty() || Analytics::IsRequestRunning()) &&
               std::chrono::steady_clock::now() < until) {
            Step();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // A failed ASSERT leaves just this helper; the calling test goes on.
        ASSERT_TRUE(Analytics::EventLog().empty()) << "everything reached the collector";
    }
    std::vector<nlohmann::json> ReceivedRecords() {
        std::vector<nlohmann::json> records;
        for (const auto& request : collector.received()) {
            EXPECT_EQ(request.body.rfind("datas=", 0), 0u);
            // A body is a form field, datas= followed by an encoded JSON array, so the first 6
            // characters are cut before decoding. Records keep the order of the requests and of
            // each array.
            for (auto& record : nlohmann::json::parse(testing_support::FormDecoded(request.body.substr(6)))) records.push_back(record);
        }
        return records;
    }
    testing_support::TestCollector collector;
};

TEST_F(GameAnalyticsTest, ARunsEventsArriveInOrderWithTheirIdentifiersAndValues) {
    RunFor(1);
    ASSERT_TRUE(Click("StartButton"));
    ASSERT_TRUE(RunUntilPlay());
    FinishRing();
    ASSERT_TRUE(RunUntilPlay());
    Hits(2);
    gm().EndGame();
    RunFor(0.5);
    ASSERT_TRUE(Click("ContinueButton"));
    ASSERT_TRUE(RunUntilPlay(10));
    gm().EndGame();
    RunFor(0.5);
    ASSERT_TRUE(Click("TapToRestartButton"));
    DeliverTheLog();

    std::vector<std::string> seen;
    {
        for (const auto& record : ReceivedRecords()) {
            const std::string type = record["type"];
            // Each record becomes one line of its type and the values worth checking, so a
            // level_failed record reads "level_failed 102 score 22" and a finished video
            // "AdFinished Rewarded 1".
            std::string line = type;
            if (record.contains("level_id")) line += " " + record["level_id"].get<std::string>();
            if (type == "level_failed") line += " score " + std::to_string(record["score"].get<int>());
            if (type == "AdFinished") line += " " + record["Adtype"].get<std::string>();
            if (record.contains("Success")) line += " " + std::to_string(record["Success"].get<int>());
            if (type == "ad_displayed") line += " " + record["ad_type"].get<std::string>();
            EXPECT_TRUE(record.contains("ab_levelEndInterstitial"));
            seen.push_back(line);
        }
    }
    // Level 102 fails twice with the same score: the resumed run keeps its points, and none are
    // added before it ends again.
    std::vector<std::string> expected = {"install", "session_start", "idfaCollected", "level_start 101",
                                         "level_success 101", "level_start 102", "level_failed 102 score 22",
                                         "ad_displayed 102 REWARDED", "level_resumed 102", "AdFinished Rewarded 1",
                                         "level_failed 102 score 22"};
    // The video's close resumes the run before it reports the video's end.
    // The menu return may add an interstitial after the last failure.
    ASSERT_GE(seen.size(), expected.size());
    // Cuts off whatever follows the 11 expected lines. The size check above keeps resize from
    // padding a short list with empty lines.
    seen.resize(expected.size());
    EXPECT_EQ(seen, expected);
}

// An operator's attribution setting, as the settings file gives it.
class AttributionOnTheWireTest : public GameAnalyticsTest {
protected:
    static constexpr const char* kText = R"({"network":"Organic","campaign":"spring"})";
    void BeforeBuild() override {
        GameAnalyticsTest::BeforeBuild();
        std::string error;
        // Building the JSON with the library escapes the quotes in the text, so it stays one
        // string value instead of becoming an object.
        const auto settings = GameSettings::Parse(nlohmann::json{{"attribution", kText}}.dump(), "settings.json", error);
        ASSERT_TRUE(settings) << error;
        // The setting has to be in place before the game is built, because it is delivered at
        // start-up.
        settings->Apply();
    }
    void TearDown() override {
        // The text is static and would otherwise be left for the tests that follow.
        device::Attribution::text.clear();
        GameAnalyticsTest::TearDown();
    }
    std::vector<std::string> AttributionData() {
        std::vector<std::string> data;
        for (const auto& record : ReceivedRecords())
            if (record["type"] == "attribution") data.push_back(record["data"].get<std::string>());
        return data;
    }
};

TEST_F(AttributionOnTheWireTest, TheConfiguredAttributionArrivesOnceAfterStartUpAsOneString) {
    DeliverTheLog();
    EXPECT_EQ(AttributionData(), std::vector<std::string>{kText});
    // The collector keeps what it has received, so a second delivery in these five seconds would
    // make the list two long.
    RunFor(5);
    DeliverTheLog();
    EXPECT_EQ(AttributionData(), std::vector<std::string>{kText}) << "delivered once, not every frame";
}
