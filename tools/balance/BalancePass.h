#pragma once
// A balance pass: the autoplay bot plays fresh runs of the real game scene at
// chosen start levels and mistake rates, headless, in worker processes. The
// game keeps process-wide single instances, so every worker is a forked
// process with its own data folder; each run starts from an empty folder (a
// fresh install whose saved level is the start level) with a seed of its own,
// so a pass gives the same outcomes whatever the number of workers.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace glowshot::balance {

struct PassOptions {
    std::vector<int> levels;        // start levels, ascending
    std::vector<float> mistakes;    // the bot's chance per shot of firing without looking
    int runs = 100;                 // fresh runs per level and mistake rate
    uint64_t seed = 1;
    int jobs = 1;                   // worker processes at once
    double maxRunSeconds = 300;     // game seconds: a run still going is stopped (and counted)
    bool untilCleared = false;      // stop each run once its start level is cleared
    std::string workDir;            // scratch folder for the workers' data folders
};

struct RunOutcome {
    bool cleared = false;  // all three rings of the start level, without dying
    bool stopped = false;  // ended by the time limit (or on clearing), not by a death
    double seconds = 0;    // game seconds from the start button to the end of the run
    int endLevel = 0;
};

struct PointResult {
    int level = 0;
    float mistakes = 0;
    std::vector<RunOutcome> runs;  // by run number
};

struct PassFigures {
    double wallSeconds = 0;
    double cpuSeconds = 0;   // the workers' user and system time
    double gameSeconds = 0;  // game time played, all runs
    int runs = 0;
};

class BalancePass {
public:
    explicit BalancePass(PassOptions options);

    // Plays every run; progress(done, total) after each finished run. False
    // with `error` set when a worker fails.
    bool Run(const std::function<void(int, int)>& progress, std::string& error);

    const std::vector<PointResult>& results() const { return results_; }
    const PassFigures& figures() const { return figures_; }
    const PassOptions& options() const { return options_; }

    // The seed of one run, from the pass seed and the run's place in the pass.
    static uint64_t RunSeed(uint64_t seed, int level, float mistakes, int run);
    // One fresh run, played in the calling process (a worker).
    static RunOutcome PlayFreshRun(int level, float mistakes, uint64_t seed, const PassOptions& options,
                                   const std::string& dataDir);

private:
    struct Job {
        int point = 0;
        int firstRun = 0;
        int count = 0;
    };

    std::vector<Job> PlanJobs() const;
    [[noreturn]] void RunWorker(const Job& job, int writeFd, int workerId) const;
    bool Take(const std::string& line, std::string& error);

    PassOptions options_;
    std::vector<PointResult> results_;
    std::vector<std::vector<bool>> seen_;
    PassFigures figures_;
};

}  // namespace glowshot::balance
