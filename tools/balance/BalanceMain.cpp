// glowshot-balance: plays the autoplay bot on the game's scene at chosen start
// levels and mistake rates and prints the clear rates; with no options, the
// standard pass over sixteen levels from 1 to 1200.
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <fmt/format.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>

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

namespace {

using glowshot::CommonOptions;
namespace balance = glowshot::balance;

// "7", "1-100" or "1-100/10" (every tenth level from 1).
bool ExpandLevels(const std::string& item, std::vector<int>& out) {
    // The count of converted fields tells the forms apart: "7" gives 1, "1-100" gives 3 and
    // "1-100/10" gives 5. The last character field exists to catch trailing text, so "1-100/10x"
    // gives 6 and is refused, as is "7x" with 2.
    int first = 0, last = 0, step = 1;
    char dash = 0, slash = 0, rest = 0;
    const int n = std::sscanf(item.c_str(), "%d%c%d%c%d%c", &first, &dash, &last, &slash, &step, &rest);
    if (n == 1) last = first;
    else if (!(n == 3 && dash == '-') && !(n == 5 && dash == '-' && slash == '/')) return false;
    // Checked before anything is appended, so a refused item leaves the output list as it was.
    if (first < 1 || last < first || step < 1 || last > 100000) return false;
    for (int l = first; l <= last; l += step) out.push_back(l);
    return true;
}

// CLI11 takes an empty string as approval and any other as the error text. The expansion here is
// thrown away; main expands the items again after parsing and can then ignore the result.
CLI::Validator LevelList() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            std::vector<int> ignored;
            return ExpandLevels(text, ignored) ? "" : "a level (1 or more), a range A-B or A-B/STEP, not \"" + text + "\"";
        },
        "LEVELS");
}

void ShowProgress(int done, int total, std::chrono::steady_clock::time_point start) {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Assumes the remaining runs take as long as the finished ones on average: 300 of 900 runs in
    // 20 s leave 20 * 600 / 300 = 40 s.
    const double left = done > 0 ? elapsed * (total - done) / done : 0;
    // The carriage return rewrites the same line, and the trailing blanks cover the end of a
    // longer one before it. Progress goes to stderr, so redirected stdout holds just the tables.
    std::fprintf(stderr, "\rglowshot-balance: %d of %d runs, %.0f s, about %.0f s left   ", done, total, elapsed, left);
    std::fflush(stderr);
}

}  // namespace

// Settles the options, then takes one of three ways: list the fences and stop, probe the curves
// with replaced assets and levels, or play the table's levels. The last two share the same pass,
// tables and chart. Bad input returns its own exit code, and a pass or a chart that fails returns
// 1.
int main(int argc, char** argv) {
    CLI::App app{"Plays the autoplay bot on the game, headless, and prints the clear rate of each start level"};
    CommonOptions common;
    common.AddTo(app);
    // Kept as text, so the defaults go through the same expansion as levels typed by the user.
    std::vector<std::string> levelItems = {"1", "5", "10", "25", "50", "100", "200", "300",
                                           "400", "500", "600", "700", "800", "900", "1000", "1200"};
    balance::PassOptions pass;
    pass.mistakes = {0.02f, 0.1f, 0.3f};
    pass.runs = 300;  // the standard pass on the shipped table: about two minutes on fifteen cores, intervals of ±6 points or less
    // The system call returns -1 when it cannot tell, which the maximum turns into one worker.
    pass.jobs = static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
    std::string svg;
    bool probeCurves = false, fences = false;
    app.add_option("--levels", levelItems, "Start levels: a comma list of N, A-B or A-B/STEP")
        ->delimiter(',')->check(LevelList())->capture_default_str();
    app.add_option("--mistakes", pass.mistakes, "The bot's chances per shot of firing without looking, a comma list")
        ->delimiter(',')->check(CommonOptions::Number(0, 1))->capture_default_str();
    app.add_option("--runs", pass.runs, "Fresh runs per level and mistake rate")
        ->check(CommonOptions::WholeNumber(1, 1000000))->capture_default_str();
    app.add_option("--seed", pass.seed, "Random seed: the same seed gives the same table")
        ->check(CommonOptions::WholeNumber(0))->capture_default_str();
    app.add_option("--jobs", pass.jobs, "Worker processes at once (default: the processors)")
        ->check(CommonOptions::WholeNumber(1, 1024));
    app.add_option("--max-run-seconds", pass.maxRunSeconds, "Game seconds after which a run is stopped")
        ->check(CommonOptions::PositiveNumber())->capture_default_str();
    app.add_flag("--until-cleared", pass.untilCleared, "End each run once its start level is cleared (faster; "
                                                       "run lengths then end there)");
    app.add_option("--svg", svg, "Also draw the clear rates as an SVG chart in this file");
    app.add_flag("--curve-probe", probeCurves, "Measure each speed curve on one fixed layout instead of the level table");
    app.add_flag("--fences", fences, "List the levels of the table that play picket fence rings, and stop");
    if (int status = 0; !CommonOptions::Parse(app, argc, argv, status)) return status;
    if (!common.Apply()) return CommonOptions::kBadInput;

    if (fences) {
        const auto text = engine::Resources::LoadText("Levels");
        // A missing file is parsed as empty text to keep one path; the message below looks at the
        // text first, so it names the missing file and not a parse error.
        const auto table = glowshot::LevelTableReader::Parse(text.value_or(""), engine::Resources::root() + "/Levels.json");
        if (!text || !table.ok()) {
            engine::Debug::LogError(text ? table.error : "no Levels.json in " + engine::Resources::root());
            return CommonOptions::kBadInput;
        }
        std::fputs(balance::FenceCounter{}.Report(table.levels, glowshot::EnemyCurves::Build()).c_str(), stdout);
        return 0;
    }

    for (const std::string& item : levelItems) ExpandLevels(item, pass.levels);
    // Ranges may overlap: "1-3,2" expands to 1, 2, 3, 2. Sorting puts equal levels side by side,
    // which the removal of duplicates needs, and no level is played or listed twice.
    std::sort(pass.levels.begin(), pass.levels.end());
    pass.levels.erase(std::unique(pass.levels.begin(), pass.levels.end()), pass.levels.end());
    pass.workDir = (std::filesystem::temp_directory_path() / fmt::format("glowshot-balance-{}", getpid())).string();
    std::vector<std::string> labels;
    if (probeCurves) {
        std::string error;
        // A sibling of the work folder, not a child: the pass deletes its work folder at the end,
        // and this one is removed separately below.
        const std::string probeAssets = pass.workDir + "-probe";
        if (!balance::CurveProbe{}.WriteAssets(probeAssets, engine::Resources::root(), error)) {
            engine::Debug::LogError(error);
            return 1;
        }
        // The root moves only after the probe's assets have been written from the old one, and
        // before the pass starts, since workers inherit the root when they are forked.
        engine::Resources::SetRoot(probeAssets);
        // Replaces whatever levels were asked for; here a level number stands for a curve.
        pass.levels = balance::CurveProbe::Levels();
        pass.untilCleared = true;
        labels = balance::CurveProbe::RowLabels();
    }

    // Opened before the pass, so a bad path costs no minutes of play.
    std::ofstream file;
    if (!svg.empty()) {
        file.open(svg, std::ios::binary);
        if (!file) {
            engine::Debug::LogError("--svg: cannot write " + svg);
            return CommonOptions::kBadInput;
        }
    }
    balance::BalancePass runner(pass);
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    const bool ok = runner.Run([&](int done, int total) { ShowProgress(done, total, start); }, error);
    // Ends the progress line, which has no line break of its own, before an error or a table
    // follows.
    std::fputs("\n", stderr);
    // Removed before the result is looked at, so a failed pass leaves no probe folder either.
    if (probeCurves) std::filesystem::remove_all(pass.workDir + "-probe");
    if (!ok) {
        engine::Debug::LogError(error);
        return 1;
    }
    // The labels are empty except in a curve probe.
    std::fputs(balance::FormatTable(runner, labels).c_str(), stdout);
    std::fputs(("\n" + balance::FormatFigures(runner)).c_str(), stdout);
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
                    // The series carries level numbers counted from 1, so x = 3 reads the third
                    // weight, at index 2.
                    s.x[i] = glowshot::LevelGenerator::CurveDifficulties()[static_cast<size_t>(s.x[i]) - 1];
                }
                // Neighbouring points are different curves here, not successive levels, so flags
                // for being out of line are cleared.
                s.outliers.assign(s.x.size(), balance::Outlier::None);
            }
            file << balance::RenderChart(series, axis);
        } else {
            file << balance::RenderChart(balance::SeriesOf(runner), axis);
        }
        // Closing flushes the buffer, so a write that fails late, as on a full disk, is caught by
        // the test that follows.
        file.close();
        if (!file) {
            engine::Debug::LogError("cannot write the chart to " + svg);
            return 1;
        }
    }
    return 0;
}
