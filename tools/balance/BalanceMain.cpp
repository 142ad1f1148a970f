// glowshot-balance: plays person models and the autoplay bot on the game's
// scene at chosen start levels and prints the clear rates; with no options,
// the standard pass: three skills of person and the bot at 0.1 on every level
// (100 runs to level 50, 20 beyond), fresh installs' first runs with the
// continue offered, and the expert on every level of the table looking for
// stalls.
//
// Sections: the level list · progress · playing the pass · the totals · main
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <fmt/format.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/CommonOptions.h"
#include "engine/Debug.h"
#include "engine/Resources.h"
#include "game/level/LevelGenerator.h"
#include "game/level/LevelTableReader.h"
#include "scene/EnemyCurves.h"

#include "BalancePass.h"
#include "BalanceReport.h"
#include "CurveProbe.h"
#include "PicketFences.h"
#include "RingKinds.h"
#include "Targets.h"

namespace {

using glowshot::CommonOptions;
namespace balance = glowshot::balance;

// "7", "1-100" or "1-100/10" (every tenth level from 1).
bool ExpandLevels(const std::string& item, std::vector<int>& out) {
    // The count of fields sscanf fills tells the forms apart: 1 for "7", 3 for "1-100", 5 for
    // "1-100/10". The last %c fills only when text follows a full item, which makes 6 and is
    // refused, while "7x" gives 2 and "1-100/" gives 4.
    int first = 0, last = 0, step = 1;
    char dash = 0, slash = 0, rest = 0;
    const int n = std::sscanf(item.c_str(), "%d%c%d%c%d%c", &first, &dash, &last, &slash, &step, &rest);
    if (n == 1) last = first;
    else if (!(n == 3 && dash == '-') && !(n == 5 && dash == '-' && slash == '/')) return false;
    if (first < 1 || last < first || step < 1 || last > 100000) return false;
    // Appends without clearing, so main can gather several items into one list; 1-100/10 adds 1,
    // 11, 21 and on to 91.
    for (int l = first; l <= last; l += step) out.push_back(l);
    return true;
}

CLI::Validator LevelList() {
    // CLI11 takes an empty string from a validator as acceptance and other text as the error to
    // show. The check runs the same parser that main uses later, so an item that passes here also
    // expands there.
    return CLI::Validator(
        [](std::string& text) -> std::string {
            std::vector<int> ignored;
            return ExpandLevels(text, ignored) ? "" : "a level (1 or more), a range A-B or A-B/STEP, not \"" + text + "\"";
        },
        "LEVELS");
}

void ShowProgress(const char* what, int done, int total, std::chrono::steady_clock::time_point start) {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Assumes the runs left take as long on average as those done: 50 of 200 after 10 s gives 10 *
    // 150 / 50 = 30 s. Before the first run there is no average, and 0 is shown.
    const double left = done > 0 ? elapsed * (total - done) / done : 0;
    // The carriage return rewrites the same terminal line, and the trailing spaces cover the end
    // of a longer one. Progress goes to stderr so that the tables on stdout can be redirected on
    // their own.
    std::fprintf(stderr, "\rglowshot-balance: %s: %d of %d runs, %.0f s, about %.0f s left   ", what, done, total,
                 elapsed, left);
    std::fflush(stderr);
}

// Plays one pass with progress on stderr; false after the error line.
bool Play(balance::BalancePass& pass, const char* what) {
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    const bool ok = pass.Run([&](int done, int total) { ShowProgress(what, done, total, start); }, error);
    std::fputs("\n", stderr);
    if (!ok) engine::Debug::LogError(error);
    return ok;
}

std::string TotalFigures(const std::vector<const balance::BalancePass*>& passes) {
    double wall = 0, cpu = 0;
    int runs = 0;
    for (const balance::BalancePass* p : passes) {
        wall += p->figures().wallSeconds;
        cpu += p->figures().cpuSeconds;
        runs += p->figures().runs;
    }
    // Runs are divided by CPU seconds rather than wall time, so the rate doesn't grow just because
    // more workers play at once; with no CPU time measured it is 0.
    return fmt::format("all passes: {} runs in {:.1f} s wall, {:.0f} CPU s: {:.2f} runs per second per core\n", runs,
                       wall, cpu, cpu > 0 ? runs / cpu : 0);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Plays person models and the autoplay bot on the game, headless, and prints the clear rate of each "
                 "start level"};
    CommonOptions common;
    common.AddTo(app);
    std::vector<std::string> levelItems = {"1-1000", "1200"};
    std::vector<std::string> playerItems = {"person:novice", "person:average", "person:expert", "bot"};
    std::vector<float> mistakes = {0.1f};
    balance::PassOptions pass;
    // The standard pass: intervals of ±6 points a level or less on the first fifty
    // levels, where every level has a target; ±2 or less on a block of a hundred.
    pass.runs = 100;
    pass.fewerRunsAbove = 50;
    pass.fewerRuns = 20;
    std::string fewer = "50:20";
    pass.untilCleared = true;
    // sysconf gives -1 when it can't tell the number of processors, and then one worker is used.
    pass.jobs = static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
    int firstRuns = 200, stallRuns = 2;
    double firstRunMinutes = 20;
    std::string svg, csv, ringsCsv, chartFrom;
    bool probeCurves = false, fences = false, playOn = false, allRows = false;
    app.add_option("--levels", levelItems, "Start levels: a comma list of N, A-B or A-B/STEP")
        ->delimiter(',')->check(LevelList())->capture_default_str();
    app.add_option("--player", playerItems, "Who plays, a comma list of bot (at each --mistakes) and "
                                            "person:novice|average|expert")
        ->delimiter(',')->capture_default_str()
        ->check(CLI::Validator([](std::string& text) { return glowshot::PlayerChoice::Problem(text); }, "PLAYER"));
    app.add_option("--mistakes", mistakes, "The bot's chances per shot of firing without looking, a comma list")
        ->delimiter(',')->check(CommonOptions::Number(0, 1))->capture_default_str();
    app.add_option("--runs", pass.runs, "Fresh runs per level and player")
        ->check(CommonOptions::WholeNumber(1, 1000000))->capture_default_str();
    app.add_option("--fewer-runs", fewer, "LEVEL:RUNS: levels above LEVEL play RUNS runs each, or none (the standard "
                                          "levels' default 50:20; with --levels, none)")->check(CLI::Validator(
            [](std::string& text) -> std::string {
                int level = 0, runs = 0;
                char rest = 0;
                if (text == "none" || (std::sscanf(text.c_str(), "%d:%d%c", &level, &runs, &rest) == 2 && level >= 1 &&
                                       runs >= 1 && runs <= 1000000)) {
                    return "";
                }
                return fmt::format("must be LEVEL:RUNS (both 1 or more) or none, not {:?}", text);
            },
            "LEVEL:RUNS"));
    app.add_option("--seed", pass.seed, "Random seed: the same seed gives the same table")
        ->check(CommonOptions::WholeNumber(0))->capture_default_str();
    app.add_option("--jobs", pass.jobs, "Worker processes at once (default: the processors)")
        ->check(CommonOptions::WholeNumber(1, 1024));
    app.add_option("--max-run-seconds", pass.maxRunSeconds, "Game seconds after which a run is stopped")
        ->check(CommonOptions::PositiveNumber())->capture_default_str();
    app.add_option("--record-deaths", pass.recordDeaths,
                   "Keep a recording of every run that died in this folder (glowshot --replay plays one)")
        ->check(CommonOptions::NotEmpty());
    app.add_flag("--play-on", playOn, "Play each run on past its start level, to a death or --max-run-seconds "
                                      "(slower; run lengths then are whole runs)");
    app.add_flag("--until-cleared", pass.untilCleared, "End each run once its start level is cleared (the default)");
    app.add_option("--first-runs", firstRuns, "Fresh installs from level 1 with the continue offered, per player "
                                              "(0: none)")
        ->check(CommonOptions::WholeNumber(0, 1000000))->capture_default_str();
    app.add_option("--first-run-minutes", firstRunMinutes, "Game minutes after which a first run is stopped")
        ->check(CommonOptions::PositiveNumber())->capture_default_str();
    app.add_option("--stall-scan", stallRuns, "Runs of the expert on every level of the table, looking for rings "
                                              "where it waits over 10 s (0: none)")
        ->check(CommonOptions::WholeNumber(0, 1000))->capture_default_str();
    app.add_option("--svg", svg, "Also draw the clear rates as an SVG chart in this file");
    app.add_option("--csv", csv, "Also write every level's clear rate to this file");
    app.add_option("--rings-csv", ringsCsv, "Also write every ring played (record, death, longest wait) to this file");
    app.add_option("--chart-from", chartFrom, "Instead of playing, draw the --svg chart of an earlier pass's --csv file")
        ->check(CLI::ExistingFile);
    app.add_flag("--all-rows", allRows, "Print every measured level (default: levels 1-10, every 50th, and past 1000)");
    app.add_flag("--curve-probe", probeCurves, "Measure each speed curve on one fixed layout instead of the level table");
    app.add_flag("--fences", fences, "List the levels of the table that play picket fence rings, and stop");
    // Parse returns false when the program should end here, and status is then its exit code.
    if (int status = 0; !CommonOptions::Parse(app, argc, argv, status)) return status;
    if (!common.Apply()) return CommonOptions::kBadInput;
    // --play-on wins over --until-cleared when both are given.
    if (playOn) pass.untilCleared = false;
    // 0 turns the reduction off. Naming --levels does that too unless --fewer-runs is also given,
    // so chosen levels all play the full --runs; the default list alone keeps 50:20. The sscanf
    // needs no check, because the option's validator has already matched the same pattern.
    if (fewer == "none" || (app.count("--levels") && !app.count("--fewer-runs"))) pass.fewerRunsAbove = 0;
    else std::sscanf(fewer.c_str(), "%d:%d", &pass.fewerRunsAbove, &pass.fewerRuns);
    for (const std::string& item : playerItems) {
        const auto player = glowshot::PlayerChoice::Parse(item);
        // A person becomes one contender with mistakes at 0; the bot becomes one contender for
        // each --mistakes value, so the defaults make four. The parsed player is used unchecked
        // and relies on the option's validator.
        if (player->person) {
            pass.contenders.push_back({*player, 0});
        } else {
            for (float m : mistakes) pass.contenders.push_back({*player, m});
        }
    }

    // Only redraws a chart, so it comes before the level table is read and works without one.
    if (!chartFrom.empty()) {
        std::ifstream in(chartFrom, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<balance::Series> series;
        std::string error;
        if (!balance::SeriesFromCsv(text, series, error)) {
            engine::Debug::LogError(fmt::format("--chart-from {}: {}", chartFrom, error));
            return CommonOptions::kBadInput;
        }
        if (svg.empty()) {
            engine::Debug::LogError("--chart-from: give --svg FILE to draw into");
            return CommonOptions::kBadInput;
        }
        balance::ChartAxis axis;
        axis.title = "Glowshot: share of fresh runs that clear their start level";
        std::ofstream out(svg, std::ios::binary);
        out << balance::RenderChart(series, axis);
        if (!out) {
            engine::Debug::LogError("--svg: cannot write " + svg);
            return 1;
        }
        return 0;
    }

    const auto text = engine::Resources::LoadText("Levels");
    // Parses an empty text when the resource couldn't be loaded, so that table exists either way;
    // the check below looks at text first to choose the right message.
    const auto table = glowshot::LevelTableReader::Parse(text.value_or(""), engine::Resources::root() + "/Levels.json");
    if (!text || !table.ok()) {
        engine::Debug::LogError(text ? table.error : "no Levels.json in " + engine::Resources::root());
        return CommonOptions::kBadInput;
    }
    if (fences) {
        std::fputs(balance::FenceCounter{}.Report(table.levels, glowshot::EnemyCurves::Build()).c_str(), stdout);
        return 0;
    }

    for (const std::string& item : levelItems) ExpandLevels(item, pass.levels);
    // Items may overlap: 1-10,5 lists level 5 twice. Sorting brings the copies together for
    // unique, since a repeated level would play the same seeds again as a second point.
    std::sort(pass.levels.begin(), pass.levels.end());
    pass.levels.erase(std::unique(pass.levels.begin(), pass.levels.end()), pass.levels.end());
    // The process id keeps two passes running at once out of each other's folder, which
    // BalancePass::Run deletes when it ends.
    pass.workDir = (std::filesystem::temp_directory_path() / fmt::format("glowshot-balance-{}", getpid())).string();
    std::vector<std::string> labels;
    if (probeCurves) {
        std::string error;
        // A sibling of the work folder, not a child: Run removes the work folder at its end, while
        // these assets are removed by main.
        const std::string probeAssets = pass.workDir + "-probe";
        if (!balance::CurveProbe{}.WriteAssets(probeAssets, engine::Resources::root(), error)) {
            engine::Debug::LogError(error);
            return 1;
        }
        // Set before the pass, because the workers are forked from this process and inherit its
        // resource root. The level table read above stays the real one.
        engine::Resources::SetRoot(probeAssets);
        pass.levels = balance::CurveProbe::Levels();
        pass.untilCleared = true;
        labels = balance::CurveProbe::RowLabels();
        // Both extra passes are off, and from here on a non-empty labels marks a curve probe.
        firstRuns = stallRuns = 0;
    }

    // Opened before the pass, so a bad path costs no minutes of play.
    if (!pass.recordDeaths.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(pass.recordDeaths, ec);
        if (!std::filesystem::is_directory(pass.recordDeaths, ec)) {
            engine::Debug::LogError("--record-deaths: cannot make the folder " + pass.recordDeaths);
            return CommonOptions::kBadInput;
        }
        pass.recordDeaths = std::filesystem::absolute(pass.recordDeaths, ec).string();
    }
    std::ofstream file, csvFile, ringsFile;
    if (!svg.empty()) {
        // Opening empties an existing file, so its old contents are gone even when the pass then
        // fails.
        file.open(svg, std::ios::binary);
        if (!file) {
            engine::Debug::LogError("--svg: cannot write " + svg);
            return CommonOptions::kBadInput;
        }
    }
    if (!csv.empty()) {
        csvFile.open(csv, std::ios::binary);
        if (!csvFile) {
            engine::Debug::LogError("--csv: cannot write " + csv);
            return CommonOptions::kBadInput;
        }
    }
    if (!ringsCsv.empty()) {
        ringsFile.open(ringsCsv, std::ios::binary);
        if (!ringsFile) {
            engine::Debug::LogError("--rings-csv: cannot write " + ringsCsv);
            return CommonOptions::kBadInput;
        }
    }
    balance::BalancePass runner(pass);
    const bool ok = Play(runner, "levels");
    // Comes before the check of ok, so a failed pass doesn't leave the probe folder behind.
    if (probeCurves) std::filesystem::remove_all(pass.workDir + "-probe");
    if (!ok) return 1;

    // Fresh installs' first runs: level 1, the continue offered and taken.
    balance::PassOptions first = pass;
    // The copy keeps the contenders, work folder and death recordings. These runs go on past level
    // 1 until a final death or the time limit, 20 minutes making 1200 game seconds, and the salt
    // gives them other seeds than the level pass used for level 1.
    first.levels = {1};
    first.runs = firstRuns;
    first.fewerRunsAbove = 0;
    first.continueOffered = true;
    first.untilCleared = false;
    first.maxRunSeconds = firstRunMinutes * 60;
    first.seedSalt = 1;
    balance::BalancePass firstPass(first);
    if (firstRuns > 0 && !Play(firstPass, "first runs")) return 1;

    // The expert on every level the table holds: a stall anywhere shows.
    balance::PassOptions scan = pass;
    scan.contenders.clear();
    for (const balance::Contender& c : pass.contenders) {
        // The patience figure, not the name, selects the players: a wait over the threshold is
        // what a stall means, so a person with no more patience than that is left out, as is the
        // bot, which has no person.
        if (c.player.person && c.player.person->patienceSeconds > balance::RingKinds::kStallSeconds) scan.contenders.push_back(c);
    }
    scan.levels.clear();
    // A level belongs to the table as long as index 6 * level - 2 exists: 12 records allow 4 and
    // 10, so levels 1 and 2, while level 3 would need index 16.
    for (int level = 1; 6 * level - 2 < static_cast<int>(table.levels.size()); ++level) scan.levels.push_back(level);
    scan.runs = std::max(stallRuns, 1);
    scan.fewerRunsAbove = 0;
    scan.untilCleared = true;
    scan.seedSalt = 2;
    balance::BalancePass scanPass(scan);
    // A --player list without a patient person leaves nobody to scan with, and the pass is
    // skipped.
    const bool scanning = stallRuns > 0 && !scan.contenders.empty();
    if (scanning && !Play(scanPass, "stall scan")) return 1;

    std::vector<int> rows;
    // The defaults print 31 of 1001 levels: 1 to 10, the twenty multiples of 50 up to 1000, and
    // 1200. rows stays empty when the whole table is wanted.
    if (!allRows && labels.empty() && pass.levels.size() > 40) {
        for (int level : pass.levels) {
            if (level <= 10 || level % 50 == 0 || level > 1000) rows.push_back(level);
        }
    }
    std::fputs(balance::FormatTable(runner, labels, rows).c_str(), stdout);
    // Blocks, ring kinds and targets speak of real levels, so a curve probe prints only its table
    // and figures.
    if (labels.empty()) {
        std::fputs(("\n" + balance::FormatBlocks(runner)).c_str(), stdout);
        balance::RingKinds kinds(table.levels, glowshot::EnemyCurves::Build());
        kinds.Add(runner);
        if (scanning) kinds.Add(scanPass, false);
        std::fputs(("\n" + kinds.Report()).c_str(), stdout);
        // Printed even without a scan, and then it rests on the rings of the level pass alone.
        for (const balance::Contender& c : scan.contenders) std::fputs(("\n" + kinds.StallReport(c.Name())).c_str(), stdout);
        if (firstRuns > 0) std::fputs(("\n" + balance::FormatFirstRuns(firstPass)).c_str(), stdout);
        std::fputs(("\n" + balance::Targets::Format(runner, firstRuns > 0 ? &firstPass : nullptr, kinds)).c_str(), stdout);
    }
    std::fputs(("\n" + balance::FormatFigures(runner)).c_str(), stdout);
    if (firstRuns > 0) std::fputs(balance::FormatFigures(firstPass).c_str(), stdout);
    if (scanning) std::fputs(balance::FormatFigures(scanPass).c_str(), stdout);
    std::fputs(TotalFigures({&runner, &firstPass, &scanPass}).c_str(), stdout);
    if (!csv.empty()) {
        csvFile << balance::FormatCsv(runner);
        // Closing flushes the buffered text, so a full disk may show in the stream's state only
        // after this; the exit status is then 1, not kBadInput.
        csvFile.close();
        if (!csvFile) {
            engine::Debug::LogError("cannot write the table to " + csv);
            return 1;
        }
    }
    if (!ringsCsv.empty()) {
        ringsFile << balance::FormatRingsCsv(runner);
        ringsFile.close();
        if (!ringsFile) {
            engine::Debug::LogError("cannot write the rings to " + ringsCsv);
            return 1;
        }
    }
    if (!svg.empty()) {
        balance::ChartAxis axis;
        axis.title = "Glowshot: share of fresh runs that clear their start level";
        if (probeCurves) {
            axis.title = "Glowshot: three fixed rings under each speed curve";
            axis.xLabel = "the curve's difficulty weight";
            axis.logarithmic = false;
            std::vector<balance::Series> series = balance::SeriesOf(runner);
            for (balance::Series& s : series) {
                for (size_t i = 0; i < s.x.size(); ++i) {
                    // The probe's x values are level numbers from 1 that stand for curves, so
                    // level 1 reads the weight at index 0. After this x is a weight, which goes
                    // with the linear axis set above.
                    s.x[i] = glowshot::LevelGenerator::CurveDifficulties()[static_cast<size_t>(s.x[i]) - 1];
                }
                s.outliers.assign(s.x.size(), balance::Outlier::None);
            }
            file << balance::RenderChart(series, axis);
        } else {
            file << balance::RenderChart(balance::SeriesOf(runner), axis);
        }
        file.close();
        if (!file) {
            engine::Debug::LogError("cannot write the chart to " + svg);
            return 1;
        }
    }
    if (!pass.recordDeaths.empty()) {
        int kept = 0;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(pass.recordDeaths, ec)) {
            // Adds 1 for each file with the recording's extension, and so counts all the
            // recordings in the folder, including ones already there before this pass. If the
            // folder can't be opened, the loop has nothing to go through and the count is 0.
            kept += entry.path().extension() == ".glowrec";
        }
        fmt::print("recordings of the runs that died: {} in {} (glowshot --replay FILE plays one)\n", kept,
                   pass.recordDeaths);
    }
    return 0;
}
