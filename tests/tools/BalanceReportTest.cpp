/*
 * Parses a pass's CSV back into one series per contender and draws the chart from those, then
 * checks that an impossible row is refused with its line number.
 */
#include <gtest/gtest.h>

#include "balance/BalanceReport.h"

using namespace glowshot::balance;

TEST(BalanceReport, AChartIsRedrawnFromAPassesTable) {
    const std::string csv =
        "level,contender,runs,cleared,low,high,median_seconds\n"
        "1,novice,100,80,0.7,0.87,20.0\n"
        "1,bot 0.1,100,70,0.6,0.78,20.0\n"
        "2,novice,100,75,0.66,0.82,20.0\n"
        "2,bot 0.1,50,20,0.28,0.54,20.0\n";
    std::vector<Series> series;
    std::string error;
    ASSERT_TRUE(SeriesFromCsv(csv, series, error)) << error;
    ASSERT_EQ(series.size(), 2u);
    EXPECT_EQ(series[1].label, "bot 0.1");
    EXPECT_EQ(series[1].x, (std::vector<double>{1, 2}));
    // The second entry of x, cleared and runs all come from the row "2,bot 0.1,50,20".
    EXPECT_EQ(series[1].rates[1].cleared, 20);
    EXPECT_EQ(series[1].rates[1].runs, 50);
    EXPECT_NE(RenderChart(series, ChartAxis{}).find("bot 0.1"), std::string::npos);

    EXPECT_FALSE(SeriesFromCsv(csv + "3,novice,10,11,0,0,0\n", series, error));  // more clears than runs
    EXPECT_NE(error.find("line 6"), std::string::npos) << error;
}
