#pragma once
// A balance pass: players (the autoplay bot at a mistake rate, or a person
// model of a skill) play fresh runs of the real game scene at chosen start
// levels, headless, in worker processes. The game keeps process-wide single
// instances, so every worker is a forked process with its own data folder;
// each run starts from an empty folder (a fresh install whose saved level is
// the start level) with a seed of its own, so a pass gives the same outcomes
// whatever the number of workers.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "drivers/autoplay/PlayerChoice.h"

namespace glowshot::balance {

// One line of a pass's results: who plays, and for the bot how carelessly.
struct Contender {
    PlayerChoice player;
    float mistakes = 0;  // the bot's chance per shot of firing without looking

    std::string Name() const;  // "bot 0.1", "novice", …
    bool IsBot() const { return !player.person; }
};

struct PassOptions {
    int RunsAt(int level) const { return fewerRunsAbove > 0 && level > fewerRunsAbove ? fewerRuns : runs; }

    std::vector<int> levels;          // start levels, ascending
    std::vector<Contender> contenders;
    int runs = 100;                   // fresh runs per level and contender
    int fewerRunsAbove = 0;           // levels above this play `fewerRuns` instead (0: none do)
    int fewerRuns = 0;
    uint64_t seed = 1;
    int jobs = 1;                     // worker processes at once
    double maxRunSeconds = 300;       // game seconds: a run still going is stopped (and counted)
    bool untilCleared = false;        // stop each run once its start level is cleared
    bool continueOffered = false;     // the rewarded video fills, so a death offers the continue (taken)
    uint64_t seedSalt = 0;            // tells apart passes that would otherwise give a run the same seed
    std::string workDir;              // scratch folder for the workers' data folders
    std::string recordDeaths;         // keep a recording of every run that died in this folder (none: no recordings)
};

// One ring as it was played: its record, whether it ended in a death, and the
// longest the player waited there for a window to fire through.
struct RingOutcome {
    int record = -1;
    bool died = false;
    float longestWait = 0;  // game seconds
};

struct RunOutcome {
    bool cleared = false;  // all three rings of the start level, without dying
    bool stopped = false;  // ended by the time limit (or on clearing), not by a death
    double seconds = 0;    // game seconds from the start button to the end of the run
    int endLevel = 0;
    int continues = 0;
    std::vector<RingOutcome> rings;  // in the order played
};

struct PointResult {
    int level = 0;
    int contender = 0;             // index into the options' contenders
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
    // The point of one level and contender; null when the pass has none.
    const PointResult* At(int level, int contender) const;
    const PassFigures& figures() const { return figures_; }
    int TotalRuns() const;
    const PassOptions& options() const { return options_; }

    // The seed of one run, from the pass seed and the run's place in the pass.
    static uint64_t RunSeed(uint64_t seed, int level, const Contender& who, int run);
    // One fresh run, played in the calling process (a worker).
    static RunOutcome PlayFreshRun(int level, const Contender& who, uint64_t seed, const PassOptions& options,
                                   const std::string& dataDir);
    // A run's outcome as one line of text and back, as workers report them.
    static std::string Encode(const RunOutcome& o);
    static bool Decode(std::istream& in, RunOutcome& o);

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
