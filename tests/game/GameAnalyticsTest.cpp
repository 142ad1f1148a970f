/*
 * Plays a run through the game's buttons, lets the analytics package send its events to a local
 * collector, and compares what arrived with the expected list. The collector's address must be
 * handed over before the scene is built, which BeforeBuild does. The test then steps the game
 * until the event log is empty, decodes the request bodies and turns each record into one short
 * line.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

#include "analytics/Analytics.h"
#include "engine/ui/UI.h"
#include "support/GameFixture.h"
#include "support/TestCollector.h"

using namespace glowshot;
using Zentrofa::Analytics::Analytics;

namespace {

// Turns each %XX into its byte, so %22 becomes a double quote, and copies the rest as it is, '+'
// included. A '%' without two characters after it is copied too; one followed by no hex digit
// makes std::stoi throw.
std::string FormDecode(const std::string& body) {
    std::string out;
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '%' && i + 2 < body.size()) {
            out += static_cast<char>(std::stoi(body.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += body[i];
        }
    }
    return out;
}

}  // namespace

// The game's events of a whole run, as a real local HTTPS collector receives them.
class GameAnalyticsTest : public testing_support::GameFixture {
protected:
    void BeforeBuild() override {
        configureAnalytics = [this] {
            Analytics::Builder.SetCollector(collector.url(), testing_support::TestCollector::caFile());
        };
    }
    bool Click(const char* name) { return engine::UIButton::Click(*scene, name); }
    testing_support::TestCollector collector;
};

TEST_F(GameAnalyticsTest, ARunsEventsArriveInOrderWithTheirIdentifiersAndValues) {
    RunFor(1);
    ASSERT_TRUE(Click("StartButton"));
    ASSERT_TRUE(RunUntilPlay());
    FinishRing();
    ASSERT_TRUE(RunUntilPlay());
    // Two lamps on top of the 20 of the first ring, at one point each on level 1, give the 22 in
    // both level_failed lines; nothing is hit after the continue.
    Hits(2);
    gm().EndGame();
    RunFor(0.5);
    ASSERT_TRUE(Click("ContinueButton"));
    ASSERT_TRUE(RunUntilPlay(10));
    gm().EndGame();
    RunFor(0.5);
    ASSERT_TRUE(Click("TapToRestartButton"));
    // Sending takes real time, unlike the stepped game time, so the limit is on the steady clock.
    // The loop keeps stepping while it waits and sleeps briefly to leave the collector time to
    // answer.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((!Analytics::EventLog().empty() || Analytics::IsRequestRunning()) && std::chrono::steady_clock::now() < until) {
        Step();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(Analytics::EventLog().empty()) << "everything reached the collector";

    std::vector<std::string> seen;
    for (const auto& request : collector.received()) {
        // rfind with position 0 is a prefix test; the six characters of the prefix are cut off
        // before decoding.
        ASSERT_EQ(request.body.rfind("datas=", 0), 0u);
        for (const auto& record : nlohmann::json::parse(FormDecode(request.body.substr(6)))) {
            const std::string type = record["type"];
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
    std::vector<std::string> expected = {"install", "session_start", "idfaCollected", "level_start 101",
                                         "level_success 101", "level_start 102", "level_failed 102 score 22",
                                         "ad_displayed 102 REWARDED", "level_resumed 102", "AdFinished Rewarded 1",
                                         "level_failed 102 score 22"};
    // The video's close resumes the run before it reports the video's end.
    // The menu return may add an interstitial after the last failure.
    ASSERT_GE(seen.size(), expected.size());
    // Drops whatever came after the last expected event. The size check above keeps resize from
    // padding a short list with empty strings.
    seen.resize(expected.size());
    EXPECT_EQ(seen, expected);
}
