/*
 * Runs small real balance passes on the shipped assets and compares their text, so a result that
 * depends on worker count or finishing order shows up as a difference. A pass takes its options at
 * construction, is filled by Run, and is read afterwards through its results, its figures and the
 * report formatters. The line encoding of a run and the seed derivation are also tested alone,
 * without playing a level.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "balance/BalancePass.h"
#include "balance/BalanceReport.h"
#include "engine/Resources.h"

using namespace glowshot::balance;

namespace {

std::string TinyPass(int jobs, uint64_t seed) {
    engine::Resources::SetRoot(GLOWSHOT_ASSETS_DIR);
    PassOptions o;
    o.levels = {1, 400};
    o.contenders = {{glowshot::PlayerChoice{}, 0.3f}, {*glowshot::PlayerChoice::Parse("person:novice"), 0}};
    o.runs = 3;
    o.seed = seed;
    o.jobs = jobs;
    o.maxRunSeconds = 40;
    // The process id keeps test processes running at the same time in separate folders; calls
    // within one process share the folder.
    o.workDir = (std::filesystem::temp_directory_path() / ("balance-test-" + std::to_string(getpid()))).string();
    BalancePass pass(o);
    std::string error;
    EXPECT_TRUE(pass.Run({}, error)) << error;
    std::string outcomes;
    for (const PointResult& p : pass.results()) {
        // Outcomes are joined in the order results() gives them, so the text also pins the order
        // of points and runs.
        for (const RunOutcome& r : p.runs) outcomes += BalancePass::Encode(r) + "\n";
    }
    return outcomes + FormatTable(pass) + FormatRingsCsv(pass);
}

}  // namespace

TEST(BalancePass, TheSameSeedGivesTheSameTableWhateverTheWorkers) {
    const std::string one = TinyPass(1, 5);
    // Guards the comparisons below: two empty outputs would be equal too.
    EXPECT_NE(one.find("novice"), std::string::npos);
    EXPECT_EQ(TinyPass(3, 5), one);
    EXPECT_NE(TinyPass(3, 6), one);  // the runs do follow the seed
}

TEST(BalancePass, AWorkersLineCarriesTheWholeRun) {
    RunOutcome run{true, false, 123.4567, 12, 1, {{0, false, 0.5f}, {2, true, 11.25f}, {4, false, 0}}};
    std::istringstream in(BalancePass::Encode(run));
    RunOutcome back;
    ASSERT_TRUE(BalancePass::Decode(in, back));
    // Comparing encodings covers what is written, but a field missing from the text would be
    // missing on both sides, so some ring values are also checked on the decoded run.
    EXPECT_EQ(BalancePass::Encode(back), BalancePass::Encode(run));
    EXPECT_EQ(back.rings.size(), 3u);
    EXPECT_TRUE(back.rings[1].died);
    EXPECT_FLOAT_EQ(back.rings[1].longestWait, 11.25f);

    // Five run fields come first, then the ring count 3, then the three fields of a single ring.
    std::istringstream cut("1 0 10.0 2 0 3 0 0 0.1");  // says three rings, carries one
    EXPECT_FALSE(BalancePass::Decode(cut, back));
}

TEST(BalancePass, PersonsAndTheBotDrawSeedsOfTheirOwn) {
    const Contender bot{glowshot::PlayerChoice{}, 0.1f};
    const Contender novice{*glowshot::PlayerChoice::Parse("person:novice"), 0};
    const Contender expert{*glowshot::PlayerChoice::Parse("person:expert"), 0};
    // All other arguments are equal, so only the contender can make these seeds differ.
    EXPECT_NE(BalancePass::RunSeed(1, 10, bot, 0), BalancePass::RunSeed(1, 10, novice, 0));
    EXPECT_NE(BalancePass::RunSeed(1, 10, novice, 0), BalancePass::RunSeed(1, 10, expert, 0));
    EXPECT_EQ(BalancePass::RunSeed(1, 10, expert, 3), BalancePass::RunSeed(1, 10, expert, 3));
    EXPECT_EQ(bot.Name(), "bot 0.1");
    EXPECT_EQ(expert.Name(), "expert");
}

TEST(BalancePass, LevelsAboveAThresholdPlayFewerRuns) {
    engine::Resources::SetRoot(GLOWSHOT_ASSETS_DIR);
    PassOptions o;
    o.levels = {1, 60};
    o.contenders = {{glowshot::PlayerChoice{}, 1.0f}};  // fires blind: short runs
    o.runs = 3;
    o.fewerRunsAbove = 50;
    o.fewerRuns = 1;
    o.jobs = 2;
    o.workDir = (std::filesystem::temp_directory_path() / ("balance-test-fewer-" + std::to_string(getpid()))).string();
    BalancePass pass(o);
    std::string error;
    ASSERT_TRUE(pass.Run({}, error)) << error;
    EXPECT_EQ(pass.At(1, 0)->runs.size(), 3u);
    EXPECT_EQ(pass.At(60, 0)->runs.size(), 1u);
    // Level 1 plays 3 runs and level 60, being above 50, plays 1: 3 + 1 = 4.
    EXPECT_EQ(pass.figures().runs, 4);
    EXPECT_NE(FormatTable(pass).find("3 fresh runs per cell to level 50, 1 beyond"), std::string::npos);
}
