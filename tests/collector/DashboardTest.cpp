// The dashboard's endpoints over a small store: weekly retention cohorts and
// their average, the A/B verdict, CSV answers (a spreadsheet never takes a
// cell for a formula) and refusals of bad parameters.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CollectorTestSupport.h"
#include "collector/dashboard/Dashboard.h"
#include "collector/wire/BatchReader.h"

namespace {

using namespace glowshot::collector;
using namespace collector_testing;

constexpr int64_t D0 = 19723;  // 2024-01-01, a Monday
const std::string kApp = "com.test.app";

class DashboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        store_ = SqliteStore::Open(folder_.File("records.sqlite"), error);
        ASSERT_TRUE(store_) << error;
        // u1 installs on D0 and comes back on D0 + 1; u2 on D0, back on D0 + 7; u3 on D0 + 8, an app id like a formula.
        Write({Install("u1", D0, 1), Start("u1", D0 + 1, 1), Install("u2", D0, 2), Start("u2", D0 + 7, 2), Install("u3", D0 + 8, 1)});
        Write({MakeRecord("install", D0 * 86400000, "f", "", "u9", "=SUM(1,2)")});
    }
    static std::string Install(const std::string& udid, int64_t day, int group) {
        return MakeRecord("install", day * 86400000 + 1000, udid + "a", "\"ab_levelEndInterstitial\":" + std::to_string(group), udid);
    }
    static std::string Start(const std::string& udid, int64_t day, int group) {
        return MakeRecord("session_start", day * 86400000 + 2000, udid + "b", "\"ab_levelEndInterstitial\":" + std::to_string(group), udid);
    }
    void Write(const std::vector<std::string>& records) {
        std::string json = "[";
        for (size_t i = 0; i < records.size(); ++i) json += (i ? "," : "") + records[i];
        const Batch batch = BatchReader().ReadJson(json + "]").batch;
        for (const WriteOutcome& o : store_->Write({&batch})) ASSERT_TRUE(o.ok) << o.error;
    }
    Dashboard::Answer Ask(const char* endpoint, Dashboard::Params extra = {}) {
        Dashboard::Params p = {{"app", kApp}, {"from", "2024-01-01"}, {"to", "2024-01-31"}};
        for (const auto& [k, v] : extra) p[k] = v;
        return Dashboard(*store_, std::nullopt).Api(endpoint, p);
    }

    testing_support::TempDir folder_;
    std::unique_ptr<SqliteStore> store_;
};

TEST_F(DashboardTest, RetentionFoldsInstallDaysIntoWeeksWithAnAverage) {
    const auto r = nlohmann::json::parse(Ask("retention").body);
    ASSERT_EQ(r["cohorts"].size(), 2u);
    EXPECT_EQ(r["cohorts"][0]["week"], "2024-01-01");
    EXPECT_EQ(r["cohorts"][0]["installs"], 2);
    EXPECT_EQ(r["cohorts"][0]["d0"], 0.0);  // installs alone start no session
    EXPECT_EQ(r["cohorts"][0]["d1"], 0.5);
    EXPECT_EQ(r["cohorts"][0]["d7"], 0.5);
    EXPECT_EQ(r["cohorts"][0]["few"], true);
    EXPECT_EQ(r["cohorts"][1]["week"], "2024-01-08");
    EXPECT_EQ(r["average"]["installs"], 3);
    EXPECT_NEAR(r["average"]["d1"].get<double>(), 1.0 / 3, 1e-12);
    EXPECT_EQ(r["tiles"]["d7"], r["average"]["d7"]);
}

TEST_F(DashboardTest, AbTestsSayWhenThereAreTooFewPlayers) {
    const auto r = nlohmann::json::parse(Ask("abtests").body);
    ASSERT_EQ(r["tests"].size(), 1u);
    const auto& t = r["tests"][0];
    EXPECT_EQ(t["test"], "levelEndInterstitial");
    EXPECT_EQ(t["groups"].size(), 2u);
    EXPECT_EQ(t["sample_ratio"]["split"], "even");
    ASSERT_EQ(t["metrics"].size(), 5u);
    for (const auto& m : t["metrics"]) EXPECT_EQ(m["comparisons"][0]["verdict"], "not enough players yet") << m["metric"];
    EXPECT_EQ(r["comparisons"].size(), 5u);
}

TEST_F(DashboardTest, AnswersCsvWithTheColumnsOfItsTable) {
    const Dashboard::Answer daily = Ask("daily", {{"format", "csv"}});
    EXPECT_EQ(daily.status, 200);
    EXPECT_EQ(daily.contentType, "text/csv; charset=utf-8");
    EXPECT_EQ(daily.body.substr(0, daily.body.find("\r\n")), "day,installs,sessions,players");
    EXPECT_NE(daily.body.find("\r\n2024-01-01,2,2,2\r\n"), std::string::npos) << daily.body;  // each install its own sid
    // A cell that would start a formula starts with a quote mark; one with a comma is quoted.
    const Dashboard::Answer apps = Dashboard(*store_, std::nullopt).Api("apps", {{"format", "csv"}});
    EXPECT_NE(apps.body.find("\"'=SUM(1,2)\",1,2024-01-01,2024-01-01"), std::string::npos) << apps.body;
    const Dashboard::Answer counts = Dashboard(*store_, std::nullopt).Api("counts", {{"format", "csv"}, {"app", kApp}});
    EXPECT_EQ(counts.body, "type,records\r\ninstall,3\r\nsession_start,2\r\n");
}

TEST_F(DashboardTest, RefusesBadParametersInOneLine) {
    struct Case {
        Dashboard::Params params;
        std::string reason;
    };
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
    EXPECT_EQ(Ask("funnel", {{"group", "levelEndInterstitial:2"}}).status, 200);
}

}  // namespace
