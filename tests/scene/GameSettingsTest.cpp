/*
 * Checks how GameSettings turns JSON text and a settings file into settings or a one-line error,
 * and how attribution text reaches the analytics log. A table of text and error pairs runs through
 * Parse; two further tests point the static resources root at a folder and go through Load. The
 * last test needs a built game, because it reads the records back from the analytics event log.
 */
#include <gtest/gtest.h>

#include "analytics/Analytics.h"
#include "engine/Debug.h"
#include "engine/Resources.h"
#include "device/Attribution.h"
#include "scene/GameSettings.h"
#include "services/AnalyticsManager.h"
#include "support/CaseNames.h"
#include "support/GameFixture.h"

using namespace glowshot;

struct SettingsCase {
    const char* text;
    const char* error;  // empty: accepted
};

// gtest finds this by argument-dependent lookup when it prints a case. Without it the struct would
// be shown as raw bytes rather than, say, { -> not valid JSON.
void PrintTo(const SettingsCase& c, std::ostream* os) {
    *os << c.text << " -> " << (*c.error ? c.error : "accepted");
}

class GameSettingsTest : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(GameSettingsTest, BadFieldsAreOneClearLineNamingTheField) {
    std::string error;
    // The file name serves as the label in the error; the text to parse is passed in directly.
    const auto s = GameSettings::Parse(GetParam().text, "settings.json", error);
    if (*GetParam().error) {
        EXPECT_FALSE(s);
        // The table holds just the part after the prefix, so the text { must give "settings
        // settings.json: not valid JSON" in full. The comparison is exact, so any rewording of a
        // message has to be made in the table too.
        EXPECT_EQ(error, std::string("settings settings.json: ") + GetParam().error);
    } else {
        EXPECT_TRUE(s) << error;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, GameSettingsTest,
    ::testing::Values(SettingsCase{"{}", ""},
                      SettingsCase{R"({"collector":"https://c.example","osApiLevel":33})", ""},
                      SettingsCase{"{", "not valid JSON"}, SettingsCase{"[1]", "not a JSON object"},
                      SettingsCase{R"({"collector":"http://c.example"})",
                                   "field \"collector\" must be an https address, not \"http://c.example\""},
                      SettingsCase{R"({"packageName":7})", "field \"packageName\" must be a string"},
                      SettingsCase{R"({"packageName":""})", "field \"packageName\" must not be empty"},
                      SettingsCase{R"({"osApiLevel":"33"})", "field \"osApiLevel\" must be an integer"},
                      SettingsCase{R"({"adUnits":{"iosBannerId":"studio/banner-7","androidBannerId":"Ünit:42"}})", ""},
                      SettingsCase{R"({"adUnits":{"iosBannerId":""}})",
                                   "field \"adUnits.iosBannerId\" must be an identifier without spaces or control characters"},
                      SettingsCase{R"({"adUnits":{"androidRewardedId":"our banner"}})",
                                   "field \"adUnits.androidRewardedId\" must be an identifier without spaces or control characters"},
                      SettingsCase{R"({"adUnits":{"iosInterstitialId":"unit\t1"}})",
                                   "field \"adUnits.iosInterstitialId\" must be an identifier without spaces or control characters"},
                      SettingsCase{R"({"colector":"https://c.example"})", "unknown field \"colector\""},
                      // Outside text stays on the error's one line.
                      SettingsCase{R"({"colector\n":1})", "unknown field \"colector\\n\""},
                      SettingsCase{R"({"collector":"http://a\nb"})",
                                   "field \"collector\" must be an https address, not \"http://a\\nb\""},
                      SettingsCase{R"({"adUnits":{"iosBanerId":"unit-1"}})", "unknown field \"adUnits.iosBanerId\""},
                      SettingsCase{R"({"osApiLevel":4294967297})",
                                   "field \"osApiLevel\" must be from 0 to 2147483647, not 4294967297"},
                      SettingsCase{R"({"osApiLevel":-5})", "field \"osApiLevel\" must be from 0 to 2147483647, not -5"},
                      SettingsCase{R"({"caFile":")" GLOWSHOT_ASSETS_DIR R"(/settings.json"})", ""},
                      SettingsCase{R"({"caFile":"/no/such/ca.pem"})", "field \"caFile\": no such file \"/no/such/ca.pem\""},
                      SettingsCase{R"({"adUnits":{"iosRewardedId":"unit\u007f"}})",
                                   "field \"adUnits.iosRewardedId\" must be an identifier without spaces or control characters"}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) {
        const SettingsCase& c = info.param;
        // gtest refuses duplicate or non-alphanumeric case names. A rejected case is named by its
        // error and an accepted one by its text, so {} becomes "accepted". CaseName stops at 60
        // characters, so new cases must differ before that point.
        return testing_support::CaseName(*c.error ? c.error : std::string("accepted ") + c.text);
    });

TEST(SettingsFileTest, AFolderInThePlaceOfTheFileIsAnError) {
    testing_support::TempDir assets;
    // Makes settings.json itself a directory, so the path exists but cannot be read as a file.
    std::filesystem::create_directories(assets.File("settings.json"));
    engine::Resources::SetRoot(assets.path());
    std::string error;
    EXPECT_FALSE(GameSettings::Load(error));
    EXPECT_EQ(error, "settings " + assets.File("settings.json") + ": not a file");
}

TEST(ShippedSettingsTest, TheShippedFileLoadsAndMatchesTheBuiltInDefaults) {
    engine::Resources::SetRoot(GLOWSHOT_ASSETS_DIR);
    std::string error;
    const auto s = GameSettings::Load(error);
    // Stops here on failure, because s is dereferenced below.
    ASSERT_TRUE(s) << error;
    // The built-in identifiers are those of a default-constructed AdUnitIds. Changing one there or
    // in the shipped file means changing the other as well.
    const AdUnitIds defaults;
    EXPECT_EQ(s->adUnits.androidRewardedId, defaults.androidRewardedId);
    EXPECT_EQ(s->adUnits.androidInterstitialId, defaults.androidInterstitialId);
    EXPECT_EQ(s->adUnits.androidBannerId, defaults.androidBannerId);
    EXPECT_EQ(s->adUnits.iosRewardedId, defaults.iosRewardedId);
    EXPECT_EQ(s->adUnits.iosInterstitialId, defaults.iosInterstitialId);
    EXPECT_EQ(s->adUnits.iosBannerId, defaults.iosBannerId);
}

class AttributionTest : public testing_support::GameFixture {};

TEST_F(AttributionTest, AttributionTextIsLoggedAsOneStringAndNothingWhenEmpty) {
    using Zentrofa::Analytics::Analytics;
    engine::LogCapture log;
    device::Attribution::Deliver("");
    EXPECT_TRUE(log.Contains("Logging Attribution"));
    // The quotes are part of the search, so it looks for the JSON key or value and not for the
    // bare word.
    EXPECT_EQ(Analytics::EventLog().back().find("\"attribution\""), std::string::npos);
    device::Attribution::Deliver(R"({"network":"organic"})");
    EXPECT_TRUE(log.Contains(R"({"network":"organic"})"));
    const std::string& r = Analytics::EventLog().back();
    // The attribution JSON has to arrive as one escaped string under data, not as a nested object.
    EXPECT_NE(r.find(R"("data":"{\"network\":\"organic\"}")"), std::string::npos) << r;
    // The text is static and would outlive this test.
    device::Attribution::text.clear();
}
