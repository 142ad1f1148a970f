// glowshot-balance's printed table read back as the model's curves.
#include <gtest/gtest.h>

#include "collector/BalanceModel.h"

namespace {

using glowshot::collector::BalanceModel;

// As the program prints it: a header line, the table, the blocks, the figures.
const char* kPrinted =
    "clear rate (95 % interval) and median run length, 300 fresh runs per cell, seed 1, no continues, runs stopped "
    "after 300 game s\n"
    "\n"
    "level | mistakes 0.02                          | mistakes 0.3                          \n"
    "------|----------------------------------------|----------------------------------------\n"
    "    1 |  99.0 % [ 97.1-100.0]  >=300 s         |  69.0 % [ 63.6- 74.0]     46 s        \n"
    "   25 |  95.0 % [ 92.0- 97.0]  >=300 s         |  27.0 % [ 22.3- 32.3]     15 s HARDER \n"
    " 1200 |  79.0 % [ 74.0- 83.0]    124 s         |   3.0 % [  1.0-  5.0]      4 s        \n"
    "\n"
    "EASIER / HARDER: the level's interval lies wholly above / below both neighbours' intervals.\n"
    "\n"
    "by blocks of a hundred levels (every measured level of the block pooled):\n"
    "  mistakes 0.02:\n"
    "    levels     1-100 ( 2 measured):  97.0 % [ 95.3- 98.1] \n";

TEST(BalanceModelTest, ReadsOneCurvePerMistakeRate) {
    std::string error;
    const auto model = BalanceModel::Parse(kPrinted, error);
    ASSERT_TRUE(model) << error;
    ASSERT_EQ(model->curves().size(), 2u);
    EXPECT_EQ(model->curves()[0].label, "mistakes 0.02");
    EXPECT_EQ(model->curves()[1].label, "mistakes 0.3");
    const auto& hard = model->curves()[1].points;
    ASSERT_EQ(hard.size(), 3u);
    EXPECT_EQ(hard[1].level, 25);
    EXPECT_DOUBLE_EQ(hard[1].rate, 0.27);
    EXPECT_DOUBLE_EQ(hard[1].low, 0.223);
    EXPECT_DOUBLE_EQ(hard[1].high, 0.323);
    EXPECT_EQ(model->curves()[0].points[2].level, 1200);
}

TEST(BalanceModelTest, RefusesTextWithoutTheTable) {
    std::string error;
    EXPECT_FALSE(BalanceModel::Parse("level,rate\n1,0.5\n", error));
    EXPECT_NE(error.find("no clear-rate table"), std::string::npos);
    const std::string broken = "level | mistakes 0.1\n------|------\n    1 |  nine % [ 1- 2]\n";
    EXPECT_FALSE(BalanceModel::Parse(broken, error));
    EXPECT_NE(error.find("line 3"), std::string::npos) << error;
}

}  // namespace
