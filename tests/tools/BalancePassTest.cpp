#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "balance/BalancePass.h"
#include "balance/BalanceReport.h"
#include "engine/Resources.h"

using namespace glowshot::balance;

namespace {

std::string TinyPass(int jobs, uint64_t seed) {
    engine::Resources::SetRoot(GLOWSHOT_ASSETS_DIR);
    PassOptions o;
    o.levels = {1, 400};
    o.contenders = {{glowshot::PlayerChoice{}, 0.3f}};
    o.runs = 3;
    o.seed = seed;
    o.jobs = jobs;
    o.maxRunSeconds = 40;
    o.workDir = (std::filesystem::temp_directory_path() / ("balance-test-" + std::to_string(getpid()))).string();
    BalancePass pass(o);
    std::string error;
    EXPECT_TRUE(pass.Run({}, error)) << error;
    std::string outcomes;
    for (const PointResult& p : pass.results()) {
        for (const RunOutcome& r : p.runs) outcomes += fmt::format("{} {} {:.4f} {}\n", r.cleared, r.stopped, r.seconds, r.endLevel);
    }
    return outcomes + FormatTable(pass);
}

}  // namespace

TEST(BalancePass, TheSameSeedGivesTheSameTableWhateverTheWorkers) {
    const std::string one = TinyPass(1, 5);
    EXPECT_EQ(TinyPass(3, 5), one);
    EXPECT_NE(TinyPass(3, 6), one);  // the runs do follow the seed
}
