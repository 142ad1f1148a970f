// glowshot-balance's levels file read back as the model's curves.
#include <gtest/gtest.h>

#include <string>

#include "stats/BalanceCsv.h"
#include "collector/dashboard/BalanceModel.h"

namespace {

using glowshot::collector::BalanceModel;

// As the program writes it with --csv: players in the order it played them,
// levels in any order.
const std::string kLevels = std::string(glowshot::balance::kLevelsCsvHeader) +
                            "\n"
                            "1,average,100,97,0.9153,0.9897,41.0\n"
                            "1,bot 0.1,100,70,0.6042,0.7810,35.5\n"
                            "1200,average,20,6,0.1455,0.5190,30.2\n"
                            "25,average,100,27,0.1930,0.3630,22.0\r\n";

// The rows stand in the file as levels 1, 1200 and 25, so the curve has to be sorted by number.
// The curves themselves keep the order in which their labels first appear.
TEST(BalanceModelTest, ReadsOneCurvePerPlayerInLevelOrder) {
    std::string error;
    const auto model = BalanceModel::Parse(kLevels, error);
    ASSERT_TRUE(model) << error;
    ASSERT_EQ(model->curves().size(), 2u);
    EXPECT_EQ(model->curves()[0].label, "average");
    EXPECT_EQ(model->curves()[1].label, "bot 0.1");
    const auto& average = model->curves()[0].points;
    ASSERT_EQ(average.size(), 3u);
    // Level 25 is the file's last row and ends in \r\n, so this point also shows that the carriage
    // return does no harm.
    EXPECT_EQ(average[1].level, 25);
    // No column holds the rate: it is 27 of 100.
    EXPECT_DOUBLE_EQ(average[1].rate, 0.27);
    EXPECT_DOUBLE_EQ(average[1].low, 0.193);
    EXPECT_DOUBLE_EQ(average[1].high, 0.363);
    EXPECT_EQ(average[2].level, 1200);
}

TEST(BalanceModelTest, RefusesWhatIsNotTheLevelsFileNamingTheLine) {
    struct Case {
        std::string text, said;
    };
    const std::string header = std::string(glowshot::balance::kLevelsCsvHeader) + "\n";
    for (const Case& c : {
             Case{"level | mistakes 0.1\n    1 |  90.0 % [ 86.0- 93.0]\n", "--csv file"},
             Case{header, "no clear rates"},
             Case{header + "1,average,100,97,0.91,0.98\n", "line 2"},
             Case{header + "1,average,100,101,0.91,0.98,4.0\n", "line 2"},
             Case{header + "1,average,100,97,0.91,0.98,4.0\nx,average,1,1,0,1,1\n", "line 3"},
             Case{header + "1,average,100,50,0.6,0.7,4.0\n", "line 2"},
         }) {
        // A fresh string for each case keeps one case's message from satisfying the next.
        std::string error;
        EXPECT_FALSE(BalanceModel::Parse(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
    }
}

}  // namespace
