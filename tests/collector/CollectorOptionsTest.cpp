// glowshot-collector's command line: each A/B test's configured split taken
// as given, and a bad one refused in one line naming the option, status 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "collector/server/CollectorOptions.h"

namespace {

using namespace glowshot::collector;

struct Parsed {
    bool ok = false;
    int status = -1;
    std::string log;
    CollectorOptions options;
};

Parsed ParseWith(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"glowshot-collector", "--plain-http"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    Parsed p;
    testing::internal::CaptureStderr();
    p.ok = p.options.Parse(static_cast<int>(argv.size()), argv.data(), p.status);
    p.log = testing::internal::GetCapturedStderr();
    return p;
}

TEST(CollectorOptionsTest, TakesEachTestsSplitAsWeightsOfItsGroups) {
    struct Case {
        std::vector<std::string> args;
        AbSplits splits;
    };
    for (const Case& c : {
             Case{{}, {}},
             Case{{"--ab-split", "levelEndInterstitial=1:1"}, {{"levelEndInterstitial", {{1, 1.0}, {2, 1.0}}}}},
             Case{{"--ab-split=levelEndInterstitial=90:10"}, {{"levelEndInterstitial", {{1, 90.0}, {2, 10.0}}}}},
             Case{{"--ab-split", "t_2=0.5:.25:0.25"}, {{"t_2", {{1, 0.5}, {2, 0.25}, {3, 0.25}}}}},
             Case{{"--ab-split", "a=1:2", "--ab-split", "B=3:1"}, {{"a", {{1, 1.0}, {2, 2.0}}}, {"B", {{1, 3.0}, {2, 1.0}}}}},
         }) {
        const Parsed p = ParseWith(c.args);
        ASSERT_TRUE(p.ok) << testing::PrintToString(c.args) << ": " << p.log;
        EXPECT_EQ(p.options.server.abSplits, c.splits) << testing::PrintToString(c.args);
    }
}

TEST(CollectorOptionsTest, RefusesABadSplitInOneLineNamingIt) {
    struct Case {
        std::string value, says;
    };
    std::string many = "t=1";  // 101 groups
    for (int i = 0; i < 100; ++i) many += ":1";
    for (const Case& c : {
             Case{"levelEndInterstitial", "must be TEST=W1:W2"},
             Case{"=1:1", "the test's name must be"},
             Case{"a b=1:1", "the test's name must be"},
             Case{std::string(65, 'x') + "=1:1", "the test's name must be"},
             Case{"t=", "a split gives the weights of 2 to 100 groups (W1:W2[:W3...]), not 1"},
             Case{"t=1", "not 1"},
             Case{many, "not 101"},
             Case{"t=1:0", "t: group 2's weight must be a number above 0 (as 1, 50 or 0.5), not \"0\""},
             Case{"t=1:0.0", "group 2's weight must be a number above 0"},
             Case{"t=1:-1", "group 2's weight"},
             Case{"t=1::1", "group 2's weight"},
             Case{"t=1:x", "group 2's weight"},
             Case{"t=nan:1", "group 1's weight"},
             Case{"t=inf:1", "group 1's weight"},
             Case{"t=1e3:1", "group 1's weight"},
             Case{"t=50%:50%", "group 1's weight"},
             Case{"t=1.2.3:1", "group 1's weight"},
             Case{"t=.:1", "group 1's weight"},
             Case{"t=1:1 ", "group 2's weight"},
         }) {
        const Parsed p = ParseWith({"--ab-split", c.value});
        EXPECT_FALSE(p.ok) << c.value;
        EXPECT_EQ(p.status, CollectorOptions::kBadInput) << c.value;
        EXPECT_EQ(std::count(p.log.begin(), p.log.end(), '\n'), 1) << c.value << ": " << p.log;
        EXPECT_NE(p.log.find("--ab-split"), std::string::npos) << c.value << ": " << p.log;
        EXPECT_NE(p.log.find(c.says), std::string::npos) << c.value << ": " << p.log;
    }
    // Two splits for one test: which one was meant is not the collector's guess.
    const Parsed twice = ParseWith({"--ab-split", "t=1:1", "--ab-split", "t=2:1"});
    EXPECT_FALSE(twice.ok);
    EXPECT_EQ(twice.status, CollectorOptions::kBadInput);
    EXPECT_NE(twice.log.find("--ab-split: t: given twice"), std::string::npos) << twice.log;
}

}  // namespace
