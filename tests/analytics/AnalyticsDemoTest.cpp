/*
 * Runs the analytics demo in a test scene and checks what it leaves behind in the preferences, the
 * debug log, the event log and the drawn panel. The fixture supplies the scene, the runner and the
 * pinned values that make random draws and the advertising id predictable. Buttons are pressed by
 * label, and each press needs a frame to take effect.
 */
#include <gtest/gtest.h>

#include "analytics/demo/AnalyticsDemo.h"
#include "engine/Debug.h"
#include "engine/Gui.h"
#include "support/AnalyticsFixture.h"

using namespace Zentrofa::Analytics;
using engine::GUI;

class AnalyticsDemoTest : public testing_support::AnalyticsFixture {
protected:
    // The step after the build gives the demo its first frame, so its start-up work is done when
    // this returns.
    void Launch() {
        scene->Build([&] { demo = &scene->CreateObject("AnalyticsDemo").AddComponent<AnalyticsDemo>(); });
        runner->Step();
    }
    // The hit can be read only after the step, once the panel has been drawn with the press
    // pending. A failed ASSERT leaves just this helper, not the calling test.
    void Press(const std::string& label) {
        GUI::Press(label);
        runner->Step();
        ASSERT_TRUE(GUI::lastPressHit()) << label;
    }
    AnalyticsDemo* demo = nullptr;
};

TEST_F(AnalyticsDemoTest, StartUpClearsThePreferencesBuildsFiveTestsAndWritesTheirGroups) {
    // Both keys are set so that clearing them shows: the first must vanish, and the second would
    // otherwise count as an install already logged.
    engine::PlayerPrefs::SetInt("Level", 9);
    engine::PlayerPrefs::SetInt("INSTALL_LOGGED", 1);
    // One draw per test, in order. The low draws 0.1, 0.2 and 0.3 land in group 1, the high ones
    // 0.9 and 0.8 in group 0.
    pinned->draws = {0.1f, 0.9f, 0.2f, 0.8f, 0.3f};
    engine::LogCapture log;
    Launch();
    EXPECT_FALSE(engine::PlayerPrefs::HasKey("Level")) << "the demo clears the whole store";
    EXPECT_EQ(Analytics::LiveSettings()->LogLevel, LogLevel::DEBUG);
    const auto texts = log.Texts();
    auto start = std::find(texts.begin(), texts.end(), "start");
    ASSERT_NE(start, texts.end());
    std::vector<std::string> groups;
    // The groups must be the last five lines, so anything logged after them would break this
    // check.
    for (auto it = texts.end() - 5; it != texts.end(); ++it) groups.push_back(*it);
    EXPECT_EQ(groups, (std::vector<std::string>{"1", "0", "1", "0", "1"}));
    EXPECT_NE(Analytics::EventLog()[0].find("\"type\":\"install\""), std::string::npos) << "like a first install";
}

TEST_F(AnalyticsDemoTest, ThePanelSetsPropertiesLogsTheButtonAndShowsTheIdfa) {
    pinned->advertisingId = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";
    Launch();
    const auto labelText = [] {
        for (const auto& item : GUI::items())
            if (item.kind == GUI::Item::Kind::Label) return item.text;
        return std::string();
    };
    runner->Step();
    EXPECT_EQ(labelText(), "IDFA: aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee");
    Press("SetUserProperty");
    Press("AB Grubu");
    const std::string& r = Analytics::EventLog().back();
    EXPECT_NE(r.find("\"ab_a\":"), std::string::npos);
    EXPECT_NE(r.find("\"ab_e\":"), std::string::npos);
    EXPECT_NE(r.find("\"a\":430003.333,\"b\":64333333,\"c\":41333333,\"d\":\"saf\""), std::string::npos) << r;
    EXPECT_NE(r.find("\"screen_name\":\"demo\",\"button\":\"abtestbutton\"}"), std::string::npos);
    // Pressed directly, because the helper would fail the test on the very miss expected here.
    GUI::Press("No Such Button");
    runner->Step();
    EXPECT_FALSE(GUI::lastPressHit());
}
