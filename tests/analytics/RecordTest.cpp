/*
 * Checks the exact text of analytics records and the log lines that go with them. Most tests start
 * the whole package through the fixture, with draws and identifiers pinned, log events and compare
 * the last entry of the event log; Restart followed by Start plays the next launch on the same
 * stored data. The parameterised suites cover draw edges, broken UTF-8 and log levels. The tests
 * at the end drive RecordWriter directly, for number formatting, buffer growth and groups of
 * members that are laid in again.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale>
#include <random>

#include "analytics/RecordWriter.h"
#include "engine/Debug.h"
#include "support/AnalyticsFixture.h"
#include "support/CaseNames.h"
#include "support/TempDir.h"

using namespace Zentrofa::Analytics;
using engine::LogCapture;

class RecordTest : public testing_support::AnalyticsFixture {};

// The expected times rise by one per record, from 1700000000000 for install to 1700000000004 for
// the last event, so an event added in the middle means renumbering those after it.
TEST_F(RecordTest, TheFirstEventsCarryTheEightDefaultsThenTheGroupThenTheirOwnParameters) {
    pinned->draws = {0.75f};  // group 2 of the game's test
    Start();
    ASSERT_EQ(Analytics::EventLog().size(), 2u);
    const std::string group = ",\"ab_levelEndInterstitial\":2";
    EXPECT_EQ(Analytics::EventLog()[0], "{" + Defaults("install", 1700000000000) + group + "}");
    EXPECT_EQ(Analytics::EventLog()[1], "{" + Defaults("session_start", 1700000000001) + group + "}");
    // 32 characters and no hyphen: the length of a UUID without its four hyphens.
    EXPECT_EQ(Sid().size(), 32u);
    EXPECT_EQ(Sid().find('-'), std::string::npos);

    Analytics::SetUserProperty("level", Value(int32_t{4}));
    Analytics::SetUserProperty("name", Value("pat"));
    ValueMap p;
    p.Set("score", Value(int32_t{45}));
    p.Set("level", Value("override"));  // an event parameter wins over the property, in its place
    // The order expected is properties first (level, name), then the new parameter score, then the
    // level_id that LogLevelFailed adds itself.
    Analytics::LogLevelFailed("302", p);
    EXPECT_EQ(Analytics::EventLog().back(), "{" + Defaults("level_failed", 1700000000002) + group +
                                                ",\"level\":\"override\",\"name\":\"pat\",\"score\":45,\"level_id\":\"302\"}");
    Analytics::LogEvent("next");
    EXPECT_EQ(Analytics::EventLog().back(), "{" + Defaults("next", 1700000000003) + group + ",\"level\":4,\"name\":\"pat\"}")
        << "the override was this event's, not the properties'";
    Analytics::SetUserProperty("level", Value(int32_t{5}));
    Analytics::LogEvent("next");
    EXPECT_EQ(Analytics::EventLog().back(), "{" + Defaults("next", 1700000000004) + group + ",\"level\":5,\"name\":\"pat\"}")
        << "a property changed between two events is in the second";
}

// The first three fields are the inputs, the last two the expected results. These are separate
// because group 0 does not mean out of the test: a draw of 0 is in the test and still gets group
// 0. With Percent 1 the groups fit draw times groups, rounded up: 0.5 * 2 = 1 gives 1, 0.51 * 2 =
// 1.02 gives 2.
struct DrawCase {
    float draw, percent;
    int groups;
    int group;
    bool inTest;
};

// GoogleTest finds this by argument-dependent lookup and prints it for a failing case in place of
// the raw bytes.
void PrintTo(const DrawCase& c, std::ostream* os) {
    *os << "draw " << c.draw << " with Percent " << c.percent << " over " << c.groups << " groups -> group " << c.group
        << (c.inTest ? ", in the test" : ", out of it");
}

// Only WithParamInterface is mixed in, because the fixture already brings GoogleTest's Test base;
// TestWithParam would bring it a second time.
class ABDrawTest : public testing_support::AnalyticsFixture, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(ABDrawTest, GroupFromTheDrawEdges) {
    const DrawCase c = GetParam();
    pinned->draws = {c.draw};
    ABTest test(c.percent, "t", c.groups);
    EXPECT_EQ(test.GroupID(), c.group);
    EXPECT_EQ(test.IsInTest(), c.inTest);
    // The key is abr_ and the test's name. The default of -1 lies outside the draws used here, so
    // a draw that was not stored cannot pass.
    EXPECT_FLOAT_EQ(engine::PlayerPrefs::GetFloat("abr_t", -1), c.draw) << "the draw is kept";
}

INSTANTIATE_TEST_SUITE_P(Edges, ABDrawTest,
                         ::testing::Values(DrawCase{0.0f, 1, 2, 0, true},     // in the test, yet group 0
                                           DrawCase{1.0f, 1, 2, 0, false},    // 1 is not below Percent
                                           DrawCase{0.5f, 0.5f, 3, 0, false}, // exactly Percent: out
                                           DrawCase{0.5f, 1, 2, 1, true}, DrawCase{0.51f, 1, 2, 2, true},
                                           DrawCase{0.2f, 0.5f, 2, 1, true}, DrawCase{0.3f, 0, 2, 0, false},
                                           DrawCase{0.3f, 1, 0, 0, true}),
                         [](const ::testing::TestParamInfo<DrawCase>& info) {
                             const DrawCase& c = info.param;
                             // Names must be unique within the suite, and the draws 0.5 and 0.3
                             // each occur twice, so percent and groups go into the name as well.
                             return testing_support::CaseName(fmt::format("draw {} percent {} groups {}", c.draw, c.percent,
                                                                          c.groups));
                         });

TEST_F(RecordTest, TheDrawLastsAcrossLaunchesUntilThePreferencesAreCleared) {
    // The first launch takes 0.9. A second launch that drew again would take 0.1 and land in group
    // 1, so the middle check fails unless the stored draw is used; 0.1 is left for the launch
    // after DeleteAll.
    pinned->draws = {0.9f, 0.1f};
    Start();
    EXPECT_EQ(Analytics::GetGroupForABTest("levelEndInterstitial"), 2);
    Restart();
    Start();
    EXPECT_EQ(Analytics::GetGroupForABTest("levelEndInterstitial"), 2);
    engine::PlayerPrefs::DeleteAll();
    Restart();
    Start();
    EXPECT_EQ(Analytics::GetGroupForABTest("levelEndInterstitial"), 1);
}

struct ValueCase {
    // Also the parameter's key, so it must differ in each row: setting the same key again would
    // replace the earlier value.
    const char* name;
    Value value;
    const char* text;  // the member as written; empty when left out
};

TEST_F(RecordTest, ValuesAreWrittenByTheNumberStringAndEscapeRules) {
    Start();
    // Numbers keep at most 15 significant digits, so the 16-digit long16 is rounded and takes the
    // exponent form. The largest double, 1.7976931348623157e308, would round up to
    // 1.79769313486232e+308, which is past the range, hence 0; nearMax has only 14 digits and is
    // kept.
    const ValueCase cases[] = {
        {"int", Value(int32_t{-7}), "-7"},
        {"long16", Value(int64_t{1234567890123456}), "1.23456789012346e+15"},
        {"float", Value(0.1f), "0.1"},
        {"double", Value(0.1), "0.1"},
        {"third", Value(1.0 / 3), "0.333333333333333"},
        {"whole", Value(2.0), "2"},
        {"negativeZero", Value(-0.0), "0"},
        {"negativeZeroFloat", Value(-0.0f), "0"},
        {"negativeZeroDecimal", Value(Decimal{"-0.00"}), "0"},
        {"negativeTiny", Value(-1e-300), "-1e-300"},
        {"decimal", Value(Decimal{"12.50"}), "12.5"},
        {"nan", Value(std::numeric_limits<double>::quiet_NaN()), "0"},
        {"inf", Value(std::numeric_limits<float>::infinity()), "0"},
        {"max", Value(std::numeric_limits<double>::max()), "0"},  // its 15 digits read back as infinity
        {"lowest", Value(std::numeric_limits<double>::lowest()), "0"},
        {"maxDecimal", Value(Decimal{"1.7976931348623157e308"}), "0"},
        {"nearMax", Value(1.7976931348623e308), "1.7976931348623e+308"},
        {"enum", Value(EnumName{"REWARDED"}), "\"REWARDED\""},
        {"yes", Value(true), "true"},
        {"text", Value(std::string("a\"b\\c\nd\te\x01\x0b/f\xc3\xa9\b\f\r")), "\"a\\\"b\\\\c\\nd\\te\\u0001\\u000B/f\xc3\xa9\\b\\f\\r\""},
        {"none", Value(), ""},
    };
    ValueMap p;
    std::string expected;
    for (const auto& c : cases) {
        p.Set(c.name, c.value);
        // A row with empty text adds nothing here, so the comparison fails if its key is written
        // after all.
        if (*c.text) expected += std::string(",\"") + c.name + "\":" + c.text;
    }
    Analytics::LogEvent("values", p);
    const std::string& record = Analytics::EventLog().back();
    // Cutting at the first parameter leaves the default members out of the comparison; the brace
    // at the end shows that nothing follows the last row.
    EXPECT_EQ(record.substr(record.find(",\"int\"")), expected.substr(0) + "}");
}

struct Utf8Case {
    const char* what;
    std::string in, out;
};

void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.what; }

class BrokenUtf8Test : public testing_support::AnalyticsFixture, public ::testing::WithParamInterface<Utf8Case> {};

// Each broken stretch is one U+FFFD, so every reader of the batch can decode it.
TEST_P(BrokenUtf8Test, ReachesTheRecordAsTheReplacementCharacterWhereverItStands) {
    const Utf8Case& c = GetParam();
    Start();
    // The broken bytes go into five places: a property's key and value, a parameter's key and
    // value, and the event's name. The letters k, v, p, q and e tell them apart in the record.
    Analytics::SetUserProperty("k" + c.in, Value("v" + c.in));
    ValueMap p;
    p.Set("p" + c.in, Value("q" + c.in));
    Analytics::LogEvent("e" + c.in, p);
    const std::string& record = Analytics::EventLog().back();
    // The event's name is the first member and the time follows it, so this cut leaves the name
    // alone.
    EXPECT_EQ(record.substr(0, record.find(",\"time\"")), "{\"type\":\"e" + c.out + "\"");
    EXPECT_NE(record.find(",\"k" + c.out + "\":\"v" + c.out + "\",\"p" + c.out + "\":\"q" + c.out + "\"}"),
              std::string::npos)
        << record;
}

// A macro rather than a constant, so that it joins the literals beside it at compile time.
#define FFFD "\xEF\xBF\xBD"
// The number of replacements follows from how far a sequence could still have been valid. E2 82 is
// a good beginning cut short, so both bytes become one replacement. After E0 the byte 80 is not
// allowed, so E0 stands alone and 80 and AF are each broken by themselves: three. ED A0 and F4 90
// break off in the same way, and C0 can never begin a sequence.
INSTANTIATE_TEST_SUITE_P(
    Sequences, BrokenUtf8Test,
    ::testing::Values(Utf8Case{"lone continuation byte", "a\x80z", "a" FFFD "z"},
                      Utf8Case{"overlong slash", "\xC0\xAF", FFFD FFFD},
                      Utf8Case{"overlong three bytes", "\xE0\x80\xAF", FFFD FFFD FFFD},
                      Utf8Case{"truncated at the end", "\xE2\x82", FFFD},
                      Utf8Case{"truncated before ASCII", "\xF0\x9F\x98z", FFFD "z"},
                      Utf8Case{"surrogate half", "\xED\xA0\x80", FFFD FFFD FFFD},
                      Utf8Case{"past U+10FFFF", "\xF4\x90\x80\x80", FFFD FFFD FFFD FFFD},
                      Utf8Case{"0xFF", "a\xFF", "a" FFFD},
                      Utf8Case{"well-formed stays", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"}),
    [](const auto& info) {
        std::string name = info.param.what;
        // GoogleTest names take only letters, digits and underscores: "past U+10FFFF" becomes
        // past_U_10FFFF. The cast is needed because isalnum is undefined for negative char values.
        for (char& ch : name) if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });
#undef FFFD

TEST_F(RecordTest, UnsupportedKindsAreKeptButLeftOutWithALineAtEveryEvent) {
    Start();
    Analytics::SetUserProperty("count", Value(uint32_t{3}));
    EXPECT_TRUE(Analytics::UserProperties().Contains("count"));
    // Made after the property is set, so the two lines counted below come from the two events
    // alone.
    LogCapture log;
    Analytics::LogEvent("one");
    Analytics::LogEvent("two");
    EXPECT_EQ(log.Count("Analytics property : count has invalid type of: UInt32"), 2);
    EXPECT_EQ(Analytics::EventLog().back().find("count"), std::string::npos);
}

TEST_F(RecordTest, ReservedKeysAreDroppedWithTheirLineAndEmptyKeysGetAUuid) {
    Start();
    LogCapture log;
    ValueMap p;
    p.Set("ab_cheat", Value(int32_t{1}));
    p.Set("", Value("x"));
    p.Set("type", Value("renamed"));  // later keys replace earlier ones in place
    Analytics::LogEvent("e", p);
    EXPECT_TRUE(log.Contains("PROHIBITED ANALYTICS KEY: ab_cheat, RESERVED FOR AB TESTS"));
    const std::string& r = Analytics::EventLog().back();
    // A search backwards from position 0 can match only at the start, so this is a prefix test:
    // the parameter type has replaced the event's own name in first place.
    EXPECT_EQ(r.rfind("{\"type\":\"renamed\",\"time\":", 0), 0u);
    EXPECT_EQ(r.find("ab_cheat"), std::string::npos);
    EXPECT_NE(r.find("\"00000000-0000-4000-8000-"), std::string::npos);
    // For properties the reserved prefix is refused when they are set, unlike an unsupported kind,
    // which is stored and left out at each event.
    Analytics::SetUserProperty("ab_x", Value(int32_t{1}));
    EXPECT_FALSE(Analytics::UserProperties().Contains("ab_x"));
}

TEST_F(RecordTest, ReadyMadeEventsWriteTheirParametersInOrder) {
    Start();
    // Returns what follows the defaults and the group. 28 is the length of the text searched for,
    // so it changes with the test's name or a group number of two digits.
    auto tail = [] {
        const std::string& r = Analytics::EventLog().back();
        return r.substr(r.find(",\"ab_levelEndInterstitial\":1") + 28);
    };
    Analytics::LogAdDisplayed(AdType::INTERSTITIAL, "Interstitial", "101");
    EXPECT_EQ(tail(), ",\"ad_type\":\"INTERSTITIAL\",\"ad_source\":\"Interstitial\",\"level_id\":\"101\"}");
    ValueMap extra;
    extra.Set("k", Value(int32_t{1}));
    // The caller's extra members come ahead of level_id and level_duration.
    Analytics::LogLevelSucceeded("203", 12, extra);
    EXPECT_EQ(tail(), ",\"k\":1,\"level_id\":\"203\",\"level_duration\":12}");
    // Empty strings are left out altogether, so the record ends right after the group.
    Analytics::LogAdjustAttribution("", "", "", "", "", "", "", "");
    EXPECT_EQ(tail(), "}");
    ValueMap price;
    price.Set("price", Value(1.5));
    // The caller's price of 1.5 wins over the argument 0.99, but stands where the built-in price
    // belongs, between sku and currency.
    Analytics::LogPurchase("sku1", 0.99, "EUR", "r", price);
    EXPECT_EQ(tail(), ",\"sku\":\"sku1\",\"price\":1.5,\"currency\":\"EUR\",\"receipt\":\"r\"}");
    Analytics::LogButton("demo", "abtestbutton");
    EXPECT_EQ(tail(), ",\"screen_name\":\"demo\",\"button\":\"abtestbutton\"}");
}

TEST_F(RecordTest, InstallOnceSessionStartEveryLaunchAndASecondBuildStartsNothing) {
    Start();
    Analytics::Builder.Build();
    EXPECT_EQ(Analytics::EventLog().size(), 2u) << "no second session_start";
    // The second Build adds no further object to the scene either.
    EXPECT_EQ(scene->objectCount(), 1);
    scene->SendApplicationQuit();
    Restart();
    Start();
    ASSERT_EQ(Analytics::EventLog().size(), 3u) << "the last run's two records stay ahead";
    EXPECT_NE(Analytics::EventLog()[2].find("\"type\":\"session_start\""), std::string::npos);
    EXPECT_EQ(Analytics::EventLog()[2].find("install"), std::string::npos);
}

TEST_F(RecordTest, LoggingBeforeInitRecordsNothingAndSaysSo) {
    // Must exist before the call, since it is to catch the line that call logs.
    LogCapture log;
    Analytics::LogEvent("early");
    EXPECT_TRUE(Analytics::EventLog().empty());
    EXPECT_TRUE(log.Contains("Please initialise Analytics first"));
}

TEST_F(RecordTest, TheAdvertisingIdentifierIsStoredOnceAndSubscribersAlwaysHear) {
    pinned->advertisingId = "11111111-2222-4333-8444-555555555555";
    std::vector<std::optional<std::string>> heard;
    Analytics::SubscribeAdvertisingIDReceived([&](const std::optional<std::string>& id) { heard.push_back(id); });
    Start();
    runner->Step(2);
    ASSERT_EQ(heard.size(), 1u);
    // Position 1 is just behind the opening brace, so this is the event's own type and not a match
    // further on.
    EXPECT_EQ(Analytics::EventLog().back().find("\"type\":\"idfaCollected\""), 1u);
    EXPECT_NE(Analytics::EventLog().back().find("\"idfa\":\"11111111-2222-4333-8444-555555555555\""), std::string::npos);
    scene->SendApplicationQuit();
    Restart();
    // Subscribed again after the restart. The total of 2 below also shows that the first
    // subscription did not outlive it, for then this launch would have added two.
    Analytics::SubscribeAdvertisingIDReceived([&](const std::optional<std::string>& id) { heard.push_back(id); });
    Start();
    runner->Step(2);
    EXPECT_EQ(heard.size(), 2u) << "told again";
    EXPECT_EQ(Analytics::EventLog().back().find("idfaCollected"), std::string::npos) << "same id: no event";
}

// The level the package is started with, and whether each of the two lines is expected to go out
// at it.
struct GateCase {
    LogLevel level;
    bool abNotFound, debugInfo;
};

const char* LevelName(LogLevel level) {
    // There is no default, so compilers can warn when a level is added without a name. These names
    // also become test names, where the "?" below would not be accepted.
    switch (level) {
    case LogLevel::DEBUG: return "DEBUG";
    case LogLevel::WARNING: return "WARNING";
    case LogLevel::ERROR: return "ERROR";
    case LogLevel::FATAL: return "FATAL";
    }
    return "?";
}

void PrintTo(const GateCase& c, std::ostream* os) {
    *os << LevelName(c.level) << ": not-found line " << (c.abNotFound ? "out" : "held") << ", debug info "
        << (c.debugInfo ? "out" : "held");
}

class LogGateTest : public testing_support::AnalyticsFixture, public ::testing::WithParamInterface<GateCase> {};

TEST_P(LogGateTest, EachLineGoesOutOnlyAtItsLevels) {
    Start(GetParam().level);
    // Made after Start, so lines logged while starting cannot satisfy the checks.
    LogCapture log;
    Analytics::GetGroupForABTest("missing");
    Analytics::LogEvent("e");
    EXPECT_EQ(log.Contains("AB Test not found: missing"), GetParam().abNotFound);
    // The debug line is recognised by the whole text of the record it carries.
    EXPECT_EQ(log.Contains(Analytics::EventLog().back()), GetParam().debugInfo);
}

INSTANTIATE_TEST_SUITE_P(Levels, LogGateTest,
                         ::testing::Values(GateCase{LogLevel::DEBUG, true, true}, GateCase{LogLevel::WARNING, true, false},
                                           GateCase{LogLevel::ERROR, true, false}, GateCase{LogLevel::FATAL, false, false}),
                         [](const ::testing::TestParamInfo<GateCase>& info) { return LevelName(info.param.level); });

TEST_F(RecordTest, NumbersUseAPointWhateverTheLocale) {
    // A decimal-comma locale of our own, compiled for the test.
    testing_support::TempDir locales;
    const std::string make = "localedef -i de_DE -f UTF-8 " + locales.File("de_DE.UTF-8") + " >/dev/null 2>&1";
    // The exit status decides nothing, since localedef can report failure for mere warnings;
    // whether setlocale finds the locale is the real answer.
    [[maybe_unused]] const int made = std::system(make.c_str());
    // Has to be set before setlocale, because that is when glibc looks for the locale's folder.
    setenv("LOCPATH", locales.path().c_str(), 1);
    char buf[16];
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        unsetenv("LOCPATH");
        GTEST_SKIP() << "no decimal-comma locale can be made on this machine";
    }
    std::snprintf(buf, sizeof buf, "%.1f", 2.5);
    // Proves that the comma is in force; without it the checks after Start would pass without
    // showing anything.
    ASSERT_STREQ(buf, "2,5") << "the locale writes a comma before the package starts";
    Start();
    std::snprintf(buf, sizeof buf, "%.1f", 2.5);
    EXPECT_STREQ(buf, "2.5");
    EXPECT_DOUBLE_EQ(std::strtod("2.5", nullptr), 2.5);
    ValueMap p;
    p.Set("half", Value(2.5));
    p.Set("f", Value(0.25f));
    Analytics::LogEvent("numbers", p);
    EXPECT_NE(Analytics::EventLog().back().find("\"half\":2.5,\"f\":0.25}"), std::string::npos);
    // The locale belongs to the whole process, so both the C and the C++ one are put back for the
    // tests that run after this.
    std::setlocale(LC_ALL, "C");
    std::locale::global(std::locale::classic());
    unsetenv("LOCPATH");
}

// Every finite double is written as "%.15g" writes it (but -0 as 0), through
// the short path where its shortest text has 15 digits or fewer and the long
// one where it has more: the edges of the exponent form, and doubles of every scale.
TEST(RecordNumberTest, DoublesAreWrittenAsPercentFifteenG) {
    // Some pairs straddle the switches to the exponent form: 1e-4 is written 0.0001 but 1e-5 as
    // 1e-05, and 1e14 is written in full but 1e15 as 1e+15. 0.1 + 0.2 needs 17 digits to be exact
    // and must come out as 0.3.
    std::vector<double> values = {1e-4, 1e-5, 9.99999999999999e-5, 1e14, 1e15, 99999999999999.9, 123456789012345.0,
                                  1234567890123456.0, 0.1 + 0.2, -2.5, 1e100, 5e-324, 2.2250738585072014e-308,
                                  1.7976931348623e308, 0.000123456, -0.5, 100.0, 1.0 / 3, 2.0 / 3, 1e21, 123.456};
    // A fixed seed, and a generator whose output the standard defines, so a failing value comes
    // back on every run.
    std::mt19937_64 bits(7);
    while (values.size() < 20000) {
        double d;
        const uint64_t b = bits();
        std::memcpy(&d, &b, sizeof d);
        // Random bit patterns reach every scale of exponent. NaN, the infinities and values near
        // the largest double are kept out, because the writer gives 0 for some of them where
        // printf does not.
        if (std::isfinite(d) && std::abs(d) < 1e308) values.push_back(d);
        // Multiples of 0.001 from -1000 to 1000, which have short texts. Zero comes from an
        // integer here, so it is never -0, which printf would write as "-0".
        values.push_back(static_cast<double>(static_cast<int64_t>(bits() % 2000001) - 1000000) / 1000);  // three decimals
    }
    for (const double d : values) {
        char expected[40];
        std::snprintf(expected, sizeof expected, "%.15g", d);
        // The hexadecimal form in the message gives the double exactly, which 15 digits may not.
        EXPECT_EQ(RecordWriter::NumberText(Value(d)), expected) << "bits of the double: " << std::hexfloat << d;
    }
}

// The closing brace goes in a byte the writer keeps free: also when a value's
// escapes fill a buffer that has just grown for them to the last byte (one
// key and 100 control bytes on a fresh writer did; ASan sees the write past it).
TEST(RecordWriterTest, EscapesThatFillAJustGrownBufferLeaveRoomForTheClosingBrace) {
    // The keys take 1, 3 and, for the empty one, 36 characters (the UUID), which shifts where the
    // value begins in the buffer. Each control byte then adds 6 bytes, so the lengths between them
    // meet the buffer's end at different offsets.
    for (const char* key : {"k", "key", ""}) {
        for (size_t n = 0; n <= 300; ++n) {
            // A new writer for each length, so that every growth begins from the initial buffer.
            RecordWriter writer([] { return std::string("00000000-0000-4000-8000-000000000000"); });
            const std::string value(n, '\x01');
            writer.Add(key, Value(value), {});
            std::string escaped;
            for (size_t i = 0; i < n; ++i) escaped += "\\u0001";
            const std::string name = *key ? key : "00000000-0000-4000-8000-000000000000";
            ASSERT_EQ(writer.Text(), "{\"" + name + "\":\"" + escaped + "\"}") << n << " control bytes";
        }
    }
}

// A group of members written once and laid in again gives the record the same
// bytes as writing them; a group is refused where one of its keys is already
// in the record, and not kept where writing it changed a member or drew a UUID.
TEST(RecordWriterTest, AGroupLaidInAgainWritesWhatItsMembersWouldAndNeverAKeyTwice) {
    int uuids = 0;
    // Every call gives a different UUID, as real ones would; the single digit keeps the usual 36
    // characters up to the ninth.
    RecordWriter writer([&] { return "00000000-0000-4000-8000-00000000000" + std::to_string(++uuids); });
    ValueMap middle;
    middle.Set("sid", Value("s1"));
    middle.Set("n", Value(int32_t{7}));
    middle.Set("x", Value(0.5));
    middle.Set("t", Value(std::string("a\"b")));
    RecordWriter::Group group;
    // A member has to stand ahead of the group, since its stored text begins with a comma; the
    // last check below covers a group without one.
    writer.Add("type", Value("first"), {});
    writer.BeginGroup();
    writer.AddAll(middle, {});
    ASSERT_TRUE(writer.EndGroup(group));
    const std::string written = writer.Text();
    EXPECT_EQ(written, R"({"type":"first","sid":"s1","n":7,"x":0.5,"t":"a\"b"})");

    writer.Clear();
    writer.Add("type", Value("first"), {});
    ASSERT_TRUE(writer.AddGroup(group));
    EXPECT_EQ(writer.Text(), written);
    // n goes from 7 to 8 between its neighbours, so the writer must still find single members
    // inside text that was laid in as a whole.
    writer.Add("n", Value(int32_t{8}), {});  // a later key still replaces a laid-in member in place
    writer.Add("own", Value(true), {});
    EXPECT_EQ(writer.Text(), R"({"type":"first","sid":"s1","n":8,"x":0.5,"t":"a\"b","own":true})");

    writer.Clear();
    writer.Add("sid", Value("mine"), {});
    EXPECT_FALSE(writer.AddGroup(group)) << "its key sid is in the record already";
    EXPECT_EQ(writer.Text(), R"({"sid":"mine"})") << "nothing was laid in";

    // In the first case the change falls on a member outside the group, so the group's own text
    // would lack it. In the second, text used again would repeat one UUID in every record.
    const struct {
        const char* what;
        const char* key;
    } notKept[] = {{"a key that replaced a member before the group", "type"}, {"an empty key (a new UUID each record)", ""}};
    for (const auto& c : notKept) {
        writer.Clear();
        writer.Add("type", Value("first"), {});
        writer.BeginGroup();
        writer.Add("sid", Value("s1"), {});
        writer.Add(c.key, Value("v"), {});
        EXPECT_FALSE(writer.EndGroup(group)) << c.what;
    }
    writer.Clear();
    writer.BeginGroup();
    writer.Add("sid", Value("s1"), {});
    EXPECT_FALSE(writer.EndGroup(group)) << "a group that would begin the record has no comma before it";
}
