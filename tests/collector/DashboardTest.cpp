// The dashboard's endpoints over a small store: weekly retention cohorts and
// their average, the A/B verdict and sample-ratio check against the
// configured split, CSV answers (a spreadsheet never takes a cell for a
// formula) and refusals of bad parameters.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include "CollectorTestSupport.h"
#include "collector/dashboard/Dashboard.h"
#include "collector/wire/BatchReader.h"

namespace {

using namespace glowshot::collector;
using namespace collector_testing;

// Counted in days since 1970-01-01, so D0 * 86400000 is its midnight in milliseconds,
// 1704067200000. The weekly cohorts rest on its being a Monday: D0 + 8 is 2024-01-09 and falls in
// the week of 2024-01-08.
constexpr int64_t D0 = 19723;  // 2024-01-01, a Monday
const std::string kApp = "com.test.app";

class DashboardTest : public ::testing::Test {
protected:
    // A fatal assertion here keeps the test body from running, so no test meets a null store_.
    void SetUp() override {
        std::string error;
        store_ = SqliteStore::Open(folder_.File("records.sqlite"), error);
        ASSERT_TRUE(store_) << error;
        // u1 installs on D0 and comes back on D0 + 1; u2 on D0, back on D0 + 7; u3 on D0 + 8, an app id like a formula.
        Write({Install("u1", D0, 1), Start("u1", D0 + 1, 1), Install("u2", D0, 2), Start("u2", D0 + 7, 2), Install("u3", D0 + 8, 1)});
        // A second app whose id both starts with "=" and holds a comma, for the two rules of CSV
        // cells. Answers asked for kApp must leave its install out, which is why the first week
        // counts 2 installs and not 3.
        Write({MakeRecord("install", D0 * 86400000, "f", "", "u9", "=SUM(1,2)")});
    }
    // The sid ends in "a" here and in "b" in Start, so a player's install and later session start
    // never share a session.
    static std::string Install(const std::string& udid, int64_t day, int group) {
        return MakeRecord("install", day * 86400000 + 1000, udid + "a", "\"ab_levelEndInterstitial\":" + std::to_string(group), udid);
    }
    static std::string Start(const std::string& udid, int64_t day, int group) {
        return MakeRecord("session_start", day * 86400000 + 2000, udid + "b", "\"ab_levelEndInterstitial\":" + std::to_string(group), udid);
    }
    // Joins the records into one JSON array and reads it with BatchReader, so the store gets what
    // the wire format yields. The store is handed a pointer, so batch has to live through the
    // call. A failed ASSERT leaves only this helper; the calling test goes on.
    void Write(const std::vector<std::string>& records) {
        std::string json = "[";
        for (size_t i = 0; i < records.size(); ++i) json += (i ? "," : "") + records[i];
        const Batch batch = BatchReader().ReadJson(json + "]").batch;
        for (const WriteOutcome& o : store_->Write({&batch})) ASSERT_TRUE(o.ok) << o.error;
    }
    // Values in extra replace the defaults of the same name, so a test can move "from" past the
    // default "to". The default range holds each day the fixture writes. The Dashboard is built
    // anew on each call, which lets one test ask the same store under different splits.
    Dashboard::Answer Ask(const char* endpoint, Dashboard::Params extra = {}, Dashboard::Splits splits = {}) {
        Dashboard::Params p = {{"app", kApp}, {"from", "2024-01-01"}, {"to", "2024-01-31"}};
        for (const auto& [k, v] : extra) p[k] = v;
        return Dashboard(*store_, std::nullopt, std::move(splits)).Api(endpoint, p);
    }

    // Declared before store_ so that it is destroyed after it: the store lets go of its file
    // before the folder goes.
    testing_support::TempDir folder_;
    std::unique_ptr<SqliteStore> store_;
};

TEST_F(DashboardTest, RetentionFoldsInstallDaysIntoWeeksWithAnAverage) {
    const auto r = nlohmann::json::parse(Ask("retention").body);
    ASSERT_EQ(r["cohorts"].size(), 2u);
    EXPECT_EQ(r["cohorts"][0]["week"], "2024-01-01");
    EXPECT_EQ(r["cohorts"][0]["installs"], 2);
    EXPECT_EQ(r["cohorts"][0]["d0"], 0.0);  // installs alone start no session
    // u1 is the one of the week's two players to come back a day after installing; u2 is the one
    // to come back after seven.
    EXPECT_EQ(r["cohorts"][0]["d1"], 0.5);
    EXPECT_EQ(r["cohorts"][0]["d7"], 0.5);
    EXPECT_EQ(r["cohorts"][0]["few"], true);
    EXPECT_EQ(r["cohorts"][1]["week"], "2024-01-08");
    EXPECT_EQ(r["average"]["installs"], 3);
    // Weighted by players: one of all three came back. A plain mean of the two weeks would give
    // (0.5 + 0) / 2 = 0.25.
    EXPECT_NEAR(r["average"]["d1"].get<double>(), 1.0 / 3, 1e-12);
    EXPECT_EQ(r["tiles"]["d7"], r["average"]["d7"]);
}

TEST_F(DashboardTest, AbTestsSayWhenThereAreTooFewPlayers) {
    const auto r = nlohmann::json::parse(Ask("abtests").body);
    ASSERT_EQ(r["tests"].size(), 1u);
    const auto& t = r["tests"][0];
    // The test's name is the record's property without its "ab_" prefix.
    EXPECT_EQ(t["test"], "levelEndInterstitial");
    EXPECT_EQ(t["groups"].size(), 2u);
    EXPECT_EQ(t["sample_ratio"]["split"], "even");
    // Two players against one: χ² needs 5 expected in each group before it says anything.
    EXPECT_EQ(t["sample_ratio"]["verdict"], "too few players to check the split yet");
    ASSERT_EQ(t["metrics"].size(), 5u);
    for (const auto& m : t["metrics"]) EXPECT_EQ(m["comparisons"][0]["verdict"], "not enough players yet") << m["metric"];
    // Five metrics times the one pair of groups.
    EXPECT_EQ(r["comparisons"].size(), 5u);
}

// 302 players in group 1, 101 in group 2 and 20 in group 3, beside 5 the draw left out (group 0): a 15:5:1
// test. The same sizes fit one split and are far off another.
TEST_F(DashboardTest, SampleRatioIsCheckedAgainstTheConfiguredSplit) {
    // The fixture's players count too: u1 and u3 bring group 1 from 300 to 302, and u2 brings
    // group 2 from 100 to 101.
    std::vector<std::string> more;
    for (auto [group, players] : {std::pair{1, 300}, std::pair{2, 100}, std::pair{3, 20}, std::pair{0, 5}}) {
        for (int i = 0; i < players; ++i) more.push_back(Install(fmt::format("g{}p{}", group, i), D0 + 2, group));
    }
    Write(more);
    struct Case {
        std::string option;  // as --ab-split takes it; empty: none given
        std::string split, against, verdict;
    };
    // Without a split for this very test the 423 players are held against even thirds, 141 each,
    // and 302, 101 and 20 give a χ² of about 299. Under 15:5:1 one part is 423 / 21 = 20.14
    // players, so about 302.1, 100.7 and 20.1 are expected and the sizes fit. The parts may be
    // fractions, as in the percentages. A split given for another test changes nothing here.
    for (const Case& c : {Case{"", "even", "1:1:1", "the groups' sizes are off the split, p = "},
                          Case{"levelEndInterstitial=1:1:1", "configured", "1:1:1", "the groups' sizes are off the split, p = "},
                          Case{"levelEndInterstitial=15:5:1", "configured", "15:5:1", "the groups' sizes fit the split"},
                          Case{"levelEndInterstitial=71.4:23.8:4.8", "configured", "71.4:23.8:4.8", "the groups' sizes fit the split"},
                          Case{"levelEndInterstitial=3:1", "configured", "3:1", "players are in group 3, which the split does not have"},
                          Case{"otherTest=1:4", "even", "1:1:1", "the groups' sizes are off the split, p = "}}) {
        Dashboard::Splits splits;
        std::string error;
        if (!c.option.empty()) {
            ASSERT_TRUE(ParseAbSplit(c.option, splits, error)) << error;
        }
        const auto r = nlohmann::json::parse(Ask("abtests", {}, splits).body);
        ASSERT_EQ(r["tests"].size(), 1u) << c.option;
        const auto& ratio = r["tests"][0]["sample_ratio"];
        EXPECT_EQ(ratio["split"], c.split) << c.option;
        EXPECT_EQ(ratio["against"], c.against) << c.option;
        // Only the start is compared, since a verdict of sizes off the split goes on with its p
        // value.
        EXPECT_EQ(ratio["verdict"].get<std::string>().substr(0, c.verdict.size()), c.verdict) << c.option << ": " << ratio;
        // Against 3:1 group 3 has no part, so it is listed as left out beside group 0.
        ASSERT_EQ(ratio["left_out"].size(), c.against == "3:1" ? 2u : 1u) << c.option;
        EXPECT_EQ(ratio["left_out"][0], nlohmann::json::parse(R"({"group":0,"players":5,"why":"not in the test"})")) << c.option;
        EXPECT_EQ(ratio["groups"][0]["players"], 302) << c.option;
        // Neither word occurs in the verdict on the unknown group 3, so that case has no p
        // checked.
        if (c.verdict.find("fit") != std::string::npos) {
            EXPECT_GT(ratio["p"].get<double>(), 0.05) << c.option;
        } else if (c.verdict.find("off") != std::string::npos) {
            EXPECT_LT(ratio["p"].get<double>(), 1e-6) << c.option;
        }
    }
    // A group the split names but nobody reached counts as empty, not as absent.
    Dashboard::Splits four;
    std::string error;
    ASSERT_TRUE(ParseAbSplit("levelEndInterstitial=15:5:1:1", four, error)) << error;
    const auto r = nlohmann::json::parse(Ask("abtests", {}, four).body)["tests"][0]["sample_ratio"];
    ASSERT_EQ(r["groups"].size(), 4u);
    EXPECT_EQ(r["groups"][3]["group"], 4);
    EXPECT_EQ(r["groups"][3]["players"], 0);
    // The share is the split's, one part of 15 + 5 + 1 + 1 = 22, not the share observed, which is
    // 0. About 19 of the 423 players were expected here, and their absence alone makes up most of
    // the χ² of about 20.
    EXPECT_NEAR(r["groups"][3]["share"].get<double>(), 1 / 22.0, 1e-12);
    EXPECT_LT(r["p"].get<double>(), 0.001);
    EXPECT_EQ(r["verdict"].get<std::string>().rfind("the groups' sizes are off the split", 0), 0u) << r;
}

TEST_F(DashboardTest, AnswersCsvWithTheColumnsOfItsTable) {
    const Dashboard::Answer daily = Ask("daily", {{"format", "csv"}});
    EXPECT_EQ(daily.status, 200);
    EXPECT_EQ(daily.contentType, "text/csv; charset=utf-8");
    EXPECT_EQ(daily.body.substr(0, daily.body.find("\r\n")), "day,installs,sessions,players");
    // The line ends on both sides pin a whole row, so a longer number or an extra column would not
    // match.
    EXPECT_NE(daily.body.find("\r\n2024-01-01,2,2,2\r\n"), std::string::npos) << daily.body;  // each install its own sid
    // A cell that would start a formula starts with a quote mark; one with a comma is quoted.
    const Dashboard::Answer apps = Dashboard(*store_, std::nullopt).Api("apps", {{"format", "csv"}});
    // Both rules meet in this one cell: the quote mark goes in front of "=", and the comma then
    // has the whole put in double quotes.
    EXPECT_NE(apps.body.find("\"'=SUM(1,2)\",1,2024-01-01,2024-01-01"), std::string::npos) << apps.body;
    const Dashboard::Answer counts = Dashboard(*store_, std::nullopt).Api("counts", {{"format", "csv"}, {"app", kApp}});
    EXPECT_EQ(counts.body, "type,records\r\ninstall,3\r\nsession_start,2\r\n");
}

TEST_F(DashboardTest, RefusesBadParametersInOneLine) {
    struct Case {
        Dashboard::Params params;
        std::string reason;
    };
    // Each case is laid over Ask's valid defaults, so only the named parameter is at fault. "a
    // b:1" has its colon and number but a space in the name; "x:one" has a group that is no
    // number; 2024-02-01 is one day past the default end of 2024-01-31.
    for (const Case& c : {Case{{{"format", "xml"}}, "format: must be json or csv"},
                          Case{{{"group", "levelEndInterstitial"}}, "group: must be TEST:GROUP"},
                          Case{{{"group", "a b:1"}}, "group: must be TEST:GROUP"},
                          Case{{{"group", "x:one"}}, "group: must be TEST:GROUP"},
                          Case{{{"from", "2024-02-01"}}, "from: must not come after to"},
                          Case{{{"os", std::string(300, 'x')}}, "os: longer than 256 bytes"}}) {
        const Dashboard::Answer a = Ask("funnel", c.params);
        EXPECT_EQ(a.status, 400) << c.reason;
        EXPECT_EQ(a.body.substr(0, c.reason.size()), c.reason);
    }
    // The well-formed value passes on the same endpoint, which ties the refusals above to the form
    // of the value.
    EXPECT_EQ(Ask("funnel", {{"group", "levelEndInterstitial:2"}}).status, 200);
}

}  // namespace
