/*
 * Turns a finished balance pass into what a person or a spreadsheet reads: text tables, CSV and an
 * SVG chart. The pass's points are first regrouped into one Series per contender, and the table,
 * the blocks and the chart work from those, while the CSV and first-run output walk the raw
 * points. Clear rates stay as counts of clears and runs for as long as possible, so that pooling
 * adds counts and intervals come from the real number of runs. A table saved as CSV can be read
 * back into the same Series and charted without playing the pass again. Nothing here changes the
 * pass; it must have been run first, because the table indexes its results by position.
 */
#include "BalanceReport.h"

#include "stats/BalanceCsv.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

// Sections: Series · Table · Blocks · First runs · Figures · Chart
namespace glowshot::balance {

namespace {

// Stopped runs are included with the time at which they were stopped, so a median taken from these
// can be a lower bound rather than a true length.
std::vector<double> Seconds(const PointResult& p) {
    std::vector<double> s;
    for (const RunOutcome& r : p.runs) s.push_back(r.seconds);
    return s;
}

// The denominator is the number of runs held by the point, not the number asked for in the
// options. A run stopped by the time limit without a clear counts as a run not cleared.
Rate RateOf(const PointResult& p) {
    Rate rate{0, static_cast<int>(p.runs.size())};
    for (const RunOutcome& r : p.runs) rate.cleared += r.cleared ? 1 : 0;
    return rate;
}

// Takes a fraction and gives no percent sign: 0.805 becomes "80.5". The widest value, "100.0",
// fits the five-character columns used below.
std::string Percent(double v) { return fmt::format("{:.1f}", 100 * v); }

// Index 0 is "1-100" and index 9 is "901-1000". From index 10 on there is one open-ended block.
std::string DecileName(int d) {
    return d >= 10 ? std::string("1001+") : fmt::format("{}-{}", d * 100 + 1, d * 100 + 100);
}

}  // namespace

// ---- Series ----

std::vector<Series> SeriesOf(const BalancePass& pass) {
    // The list keeps the order of the options' contenders, so a contender's index also finds its
    // series; FormatTable depends on that. Points keep the order of the pass's results.
    std::vector<Series> all;
    for (size_t c = 0; c < pass.options().contenders.size(); ++c) {
        Series s;
        s.label = pass.options().contenders[c].Name();
        for (const PointResult& p : pass.results()) {
            // A contender without points still gets a series, an empty one, so the indexes do not
            // shift.
            if (p.contender != static_cast<int>(c)) continue;
            s.x.push_back(p.level);
            s.rates.push_back(RateOf(p));
        }
        // Flagging waits until all the rates are in, since a level is judged against the
        // neighbours on both sides.
        s.outliers = FlagOutliers(s.rates);
        all.push_back(std::move(s));
    }
    return all;
}

// ---- Table ----

std::string FormatTable(const BalancePass& pass, const std::vector<std::string>& rowLabels, const std::vector<int>& rows) {
    const PassOptions& o = pass.options();
    const std::vector<Series> series = SeriesOf(pass);
    // Five is the width of the heading "level"; longer row labels widen the column.
    size_t labelWidth = 5;
    for (const std::string& l : rowLabels) labelWidth = std::max(labelWidth, l.size());
    // With runs 100, fewerRunsAbove 50 and fewerRuns 20 this reads "100 fresh runs per cell to
    // level 50, 20 beyond", matching PassOptions::RunsAt, where level 50 itself still gets the
    // full number.
    const std::string runs = o.fewerRunsAbove > 0 ? fmt::format("{} fresh runs per cell to level {}, {} beyond", o.runs,
                                                                 o.fewerRunsAbove, o.fewerRuns)
                                                     : fmt::format("{} fresh runs per cell", o.runs);
    std::string out = fmt::format("clear rate (95 % interval) and median run length, {}, seed {}, {}, runs {} after "
                                  "{:g} game s\n\n",
                                  runs, o.seed, o.continueOffered ? "continue offered" : "no continues",
                                  o.untilCleared ? "ending at the clear or stopped" : "stopped", o.maxRunSeconds);
    out += fmt::format("{:>{}}", rowLabels.empty() ? "level" : "", labelWidth);
    // The 38 is the exact width of a cell as formatted below: 5 for the rate, 4 for " % [", 5 + 1
    // + 5 for the interval, 2 for "] ", 8 for the length, a space and 7 for the flag. Change one
    // and the heading, the rule and the cells must change together.
    for (const Series& s : series) out += fmt::format(" | {:<38}", s.label);
    out += "\n" + std::string(labelWidth, '-');
    for (size_t i = 0; i < series.size(); ++i) out += "-|-" + std::string(38, '-');
    out += "\n";
    const size_t contenders = o.contenders.size();
    for (size_t li = 0; li < o.levels.size(); ++li) {
        // Rows are filtered while printing, not beforehand: `li` must remain the position in the
        // full level list, because it also picks the label, the point and the rate. The outlier
        // flags therefore still refer to the neighbours in the whole pass, even when those rows
        // are hidden.
        if (!rows.empty() && std::find(rows.begin(), rows.end(), o.levels[li]) == rows.end()) continue;
        out += fmt::format("{:>{}}", rowLabels.size() > li ? rowLabels[li] : std::to_string(o.levels[li]), labelWidth);
        for (size_t ci = 0; ci < contenders; ++ci) {
            // Relies on results being laid out level by level with the contenders side by side:
            // with 3 contenders, level index 2 and contender 1 is point 2 * 3 + 1 = 7. The next
            // line likewise needs one point per level, in the order of the options' levels.
            const PointResult& p = pass.results()[li * contenders + ci];
            const Rate rate = series[ci].rates[li];
            const Interval ci95 = WilsonInterval(rate);
            const double median = Median(Seconds(p));
            // When the median reaches the time limit, at least about half the runs were still
            // going, so the real median is unknown and only the bound is shown, such as ">=300 s".
            // The small tolerance lets a time a rounding error short of the limit count as having
            // reached it.
            const std::string len = median >= o.maxRunSeconds - 1e-6 ? fmt::format(">={:.0f} s", o.maxRunSeconds)
                                                                     : fmt::format("{:.0f} s", median);
            const Outlier flag = series[ci].outliers[li];
            out += fmt::format(" | {:>5} % [{:>5}-{:>5}] {:>8} {:<7}", Percent(rate.value()), Percent(ci95.low),
                               Percent(ci95.high), len,
                               flag == Outlier::Easier ? "EASIER" : flag == Outlier::Harder ? "HARDER" : "");
        }
        out += "\n";
    }
    out += "\nEASIER / HARDER: the level's interval lies wholly above / below both neighbours' intervals.\n";
    return out;
}

// ---- Blocks ----

std::string FormatBlocks(const BalancePass& pass) {
    const PassOptions& o = pass.options();
    // Levels are ascending, so if the first and last share a block they all do. There is then no
    // step to show, and the result is an empty string rather than a heading with one line.
    if (o.levels.empty() || DecileOf(o.levels.front()) == DecileOf(o.levels.back())) return "";
    std::string out = "by blocks of a hundred levels (every measured level of the block pooled), and each step from "
                      "the block before:\n";
    for (const Series& s : SeriesOf(pass)) {
        // Series keep x as double because a chart may plot something other than levels; pooling by
        // block needs whole level numbers.
        std::vector<int> levels(s.x.begin(), s.x.end());
        out += fmt::format("  {}:\n", s.label);
        const std::vector<Decile> deciles = PoolDeciles(levels, s.rates);
        for (size_t i = 0; i < deciles.size(); ++i) {
            const Decile& d = deciles[i];
            const Interval ci = WilsonInterval(d.pooled);
            std::string step;
            // Levels past 1000 play the same rings as level 1000, so a step from the block before
            // would say nothing about the level design; the note takes its place.
            if (d.index >= 10) {
                step = "(replays level 1000's rings)";
            } else if (i > 0) {
                // The step compares with the preceding entry of the pooled list, so the first
                // block has none and its column stays empty.
                const Step st = StepBetween(deciles[i - 1].pooled, d.pooled);
                // The sign is always printed, so a drop and a rise are easy to tell apart. RISES
                // marks a step that StepBetween's result does not accept.
                step = fmt::format("{:+5.1f} points, {}{}", st.points, st.beyondNoise ? "beyond the noise" : "within the noise",
                                   st.Accepted() ? "" : "  RISES");
            }
            out += fmt::format("    levels {:>9} ({:>3} measured): {:>5} % [{:>5}-{:>5}] {}\n", DecileName(d.index),
                               d.levels, Percent(d.pooled.value()), Percent(ci.low), Percent(ci.high), step);
        }
    }
    return out;
}

// ---- First runs ----

std::string FormatFirstRuns(const BalancePass& pass) {
    const PassOptions& o = pass.options();
    std::string out = fmt::format("first run of a fresh install (level 1, {}, {} runs each, stopped after {:g} min):\n",
                                  o.continueOffered ? "the continue offered and taken" : "no continue", o.runs,
                                  o.maxRunSeconds / 60);
    for (const PointResult& p : pass.results()) {
        std::vector<double> minutes, levels;
        // Stopped runs enter the medians at their cut-off length, so their number is printed
        // beside them to show how far the lengths can be relied on.
        int stopped = 0;
        for (const RunOutcome& r : p.runs) {
            minutes.push_back(r.seconds / 60);
            levels.push_back(r.endLevel);
            stopped += r.stopped ? 1 : 0;
        }
        // The quartiles below are read by position, which only works on sorted values.
        std::sort(minutes.begin(), minutes.end());
        const Interval ci = MedianInterval(minutes);
        // Takes the value at the rounded-down position, without interpolating: for 100 runs the
        // quartiles are at indexes 24 (from 24.75) and 74 (from 74.25). The empty check comes
        // first because size() - 1 would wrap around on an unsigned zero.
        const auto at = [&](double q) { return minutes.empty() ? 0.0 : minutes[static_cast<size_t>(q * (minutes.size() - 1))]; };
        out += fmt::format("  {:<9} median {:5.1f} min [{:.1f}-{:.1f}], quartiles {:.1f} and {:.1f} min, "
                           "median level reached {:g}, {} stopped\n",
                           o.contenders[static_cast<size_t>(p.contender)].Name(), Median(minutes), ci.low, ci.high,
                           at(0.25), at(0.75), Median(levels), stopped);
    }
    return out;
}

// Writes runs and clears as counts ahead of the derived figures, so SeriesFromCsv can rebuild the
// rates exactly. The interval is written as fractions from 0 to 1, not percentages as in the
// table. The order of the first four columns must stay in step with that reader.
std::string FormatCsv(const BalancePass& pass) {
    std::string out = std::string(kLevelsCsvHeader) + "\n";
    for (const PointResult& p : pass.results()) {
        const Rate rate = RateOf(p);
        const Interval ci = WilsonInterval(rate);
        out += fmt::format("{},{},{},{},{:.4f},{:.4f},{:.1f}\n", p.level,
                           pass.options().contenders[static_cast<size_t>(p.contender)].Name(), rate.runs, rate.cleared,
                           ci.low, ci.high, Median(Seconds(p)));
    }
    return out;
}

// Reads only the first four columns; intervals and outliers are worked out again from the counts.
// The first line is skipped without being checked. Text with no line break gives an empty list and
// true. On failure `out` still holds the rows read before the bad one.
bool SeriesFromCsv(const std::string& text, std::vector<Series>& out, std::string& error) {
    out.clear();
    size_t start = text.find('\n');  // past the header
    for (int line = 2; start != std::string::npos && start + 1 < text.size(); ++line) {
        const size_t end = text.find('\n', start + 1);
        // The last row may lack a line break; substr then takes everything to the end, and `start`
        // becomes npos, which ends the loop.
        const std::string row = text.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
        start = end;
        if (row.empty()) continue;
        char who[64] = {};
        int level = 0, runs = 0, cleared = 0;
        // The name is read up to the next comma, so it may contain spaces, as in "bot 0.1". The
        // limit of 63 leaves room for the terminating zero in `who`; a longer name fails to match
        // the comma that follows and the row is rejected. More clears than runs is rejected too,
        // as no rate could come of it.
        if (std::sscanf(row.c_str(), "%d,%63[^,],%d,%d", &level, who, &runs, &cleared) != 4 || runs < cleared) {
            error = fmt::format("line {}: not a level, a contender, runs and clears: {:?}", line, row);
            return false;
        }
        // Rows are grouped by label, in order of first appearance, so rows of different contenders
        // may be interleaved. The iterator is taken afresh from insert because growing the vector
        // invalidates the old one.
        auto it = std::find_if(out.begin(), out.end(), [&](const Series& s) { return s.label == who; });
        if (it == out.end()) it = out.insert(out.end(), Series{who, {}, {}, {}});
        it->x.push_back(level);
        it->rates.push_back({cleared, runs});
    }
    for (Series& s : out) s.outliers = FlagOutliers(s.rates);
    return true;
}

// `run` is the zero-based run number within its point, and rings follow in the order played, so
// successive lines with the same first three columns retell one run.
std::string FormatRingsCsv(const BalancePass& pass) {
    std::string out = "contender,level,run,record,died,longest_wait\n";
    for (const PointResult& p : pass.results()) {
        const std::string who = pass.options().contenders[static_cast<size_t>(p.contender)].Name();
        for (size_t run = 0; run < p.runs.size(); ++run) {
            for (const RingOutcome& r : p.runs[run].rings) {
                out += fmt::format("{},{},{},{},{},{:.2f}\n", who, p.level, run, r.record, r.died ? 1 : 0, r.longestWait);
            }
        }
    }
    return out;
}

// ---- Figures ----

std::string FormatFigures(const BalancePass& pass) {
    // The per-core rate divides by the workers' CPU time rather than wall time, so it stays
    // comparable between different worker counts: 1000 runs costing 500 CPU seconds give 2.00.
    // Both ratios show 0 when no CPU time was recorded.
    const PassFigures& f = pass.figures();
    return fmt::format("{} runs in {:.1f} s wall with {} workers: {:.2f} runs per second per core "
                       "({:.0f} game seconds per CPU second)\n",
                       f.runs, f.wallSeconds, pass.options().jobs, f.cpuSeconds > 0 ? f.runs / f.cpuSeconds : 0,
                       f.cpuSeconds > 0 ? f.gameSeconds / f.cpuSeconds : 0);
}

// ---- Chart ----

namespace {

// The chart's bin of a level: levels 1-10 each, then 11-20 … 41-50, 51-75,
// 76-100, then blocks of a hundred, then everything past the table.
int BinOf(int level) {
    // Bin numbers run on without overlap: 10 is bin 10, 11-20 is bin 11, 41-50 is bin 14, 101-200
    // is bin 17, 901-1000 is bin 25, and everything from 1001 is bin 26. The level - 1 keeps round
    // numbers in the lower bin.
    if (level <= 10) return level;
    if (level <= 50) return 10 + (level - 1) / 10;
    if (level <= 75) return 15;
    if (level <= 100) return 16;
    return 16 + std::min((level - 1) / 100, 10);
}

// Many levels make a line that zigzags with each level's own rings: pooled
// into bins it shows the trend, with the bins' intervals.
Series Pooled(const Series& s) {
    // Adds up clears and runs instead of averaging rates, so a level with more runs weighs more
    // and the bin's interval narrows with its true number of runs. Needs x above zero because of
    // the logarithm; RenderChart calls it only for a logarithmic axis.
    Series out;
    out.label = s.label;
    std::vector<double> logSum;
    std::vector<int> counts, bins;
    for (size_t i = 0; i < s.x.size(); ++i) {
        const int bin = BinOf(static_cast<int>(s.x[i]));
        auto it = std::find(bins.begin(), bins.end(), bin);
        // For a new bin this is the old size of the list, which is the index of the entry pushed
        // just below, so `k` is valid either way.
        size_t k = static_cast<size_t>(it - bins.begin());
        if (it == bins.end()) {
            bins.push_back(bin);
            out.x.push_back(0);
            out.rates.push_back({});
            logSum.push_back(0);
            counts.push_back(0);
        }
        out.rates[k].cleared += s.rates[i].cleared;
        out.rates[k].runs += s.rates[i].runs;
        logSum[k] += std::log(s.x[i]);
        ++counts[k];
    }
    // The bin is placed at the geometric mean of its levels, which is their middle on a
    // logarithmic axis: levels 101 and 200 land at about 142, not at 150.5.
    for (size_t k = 0; k < out.x.size(); ++k) out.x[k] = std::exp(logSum[k] / counts[k]);
    // Flags belong to single levels and mean nothing for a pool, so no outlier rings are drawn on
    // pooled lines.
    out.outliers.assign(out.x.size(), Outlier::None);
    return out;
}

}  // namespace

// Builds the document in painting order, since SVG draws later elements over earlier ones:
// background, grid, frame, then for each series its faint dots, band, line and points. With a
// logarithmic axis x values must be positive.
std::string RenderChart(const std::vector<Series>& series, const ChartAxis& axis) {
    // The right margin is wide because the legend and notes stand there. The plot itself is 700 by
    // 440.
    constexpr double W = 960, H = 560, left = 70, right = 190, top = 56, bottom = 64;
    const double plotW = W - left - right, plotH = H - top - bottom;
    static const char* const colours[] = {"#1b9e77", "#d95f02", "#7570b3", "#e7298a", "#66a61e", "#e6ab02"};

    double lo = 1e300, hi = -1e300;
    for (const Series& s : series) {
        for (double x : s.x) {
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
    }
    // No points at all leaves the starting values crossed over; any real range will do to draw an
    // empty chart.
    if (lo > hi) lo = hi = 1;
    if (axis.logarithmic) {
        lo = std::max(lo, 1.0);
        // The margins are factors here, as equal factors are equal distances on a log scale. The
        // doubling keeps the range from collapsing for a single level: level 1 alone gives an axis
        // from about 0.87 to 2.
        hi = std::max(hi * 1.15, lo * 2);
        lo = lo / 1.15;
    } else {
        // The minimum pad keeps hi above lo when there is only one x value; without it X would
        // divide by zero.
        const double pad = std::max((hi - lo) * 0.04, 0.05);
        lo -= pad;
        hi += pad;
    }
    auto X = [&](double x) {
        const double t = axis.logarithmic ? (std::log10(x) - std::log10(lo)) / (std::log10(hi) - std::log10(lo))
                                          : (x - lo) / (hi - lo);
        return left + t * plotW;
    };
    // SVG y grows downwards, so a rate of 1 maps to the top edge (56) and 0 to the bottom (496).
    auto Y = [&](double rate) { return top + (1 - rate) * plotH; };

    std::string svg = fmt::format(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" height=\"{1}\" viewBox=\"0 0 {0} {1}\" "
        "font-family=\"Helvetica, Arial, sans-serif\">\n"
        "<rect width=\"{0}\" height=\"{1}\" fill=\"#ffffff\"/>\n"
        "<text x=\"{2}\" y=\"30\" font-size=\"19\" font-weight=\"bold\" fill=\"#222\">{3}</text>\n",
        W, H, left, axis.title);
    // Grid and y axis: every 10 %, labelled every 20 %.
    for (int p = 0; p <= 100; p += 10) {
        svg += fmt::format("<line x1=\"{}\" x2=\"{}\" y1=\"{:.1f}\" y2=\"{:.1f}\" stroke=\"{}\" stroke-width=\"1\"/>\n",
                           left, left + plotW, Y(p / 100.0), Y(p / 100.0), p % 20 ? "#f2f2f2" : "#e0e0e0");
        if (p % 20 == 0) {
            svg += fmt::format("<text x=\"{}\" y=\"{:.1f}\" font-size=\"13\" fill=\"#555\" text-anchor=\"end\">{} %</text>\n",
                               left - 8, Y(p / 100.0) + 4, p);
        }
    }
    // X ticks: 1, 2, 5, 10, … on a log axis; about eight even steps otherwise.
    std::vector<double> ticks;
    if (axis.logarithmic) {
        // For levels 5 to 40 the padded range is about 4.35 to 46, which gives ticks at 5, 10 and
        // 20.
        for (double decade = 1; decade <= hi; decade *= 10) {
            for (double m : {1.0, 2.0, 5.0}) {
                if (decade * m >= lo && decade * m <= hi) ticks.push_back(decade * m);
            }
        }
    } else {
        // Rounds an eighth of the range down to 1, 2 or 5 times a power of ten. For x from 1 to 3
        // the padded range is 0.92 to 3.08, raw is 0.27, mag is 0.1 and the step 0.2, with the
        // first tick at 1.
        const double raw = (hi - lo) / 8, mag = std::pow(10, std::floor(std::log10(raw)));
        const double step = raw / mag < 2 ? mag : raw / mag < 5 ? 2 * mag : 5 * mag;
        for (double t = std::ceil(lo / step) * step; t <= hi; t += step) ticks.push_back(t);
    }
    for (double t : ticks) {
        svg += fmt::format("<line x1=\"{0:.1f}\" x2=\"{0:.1f}\" y1=\"{1}\" y2=\"{2}\" stroke=\"#f2f2f2\"/>\n"
                           "<text x=\"{0:.1f}\" y=\"{3}\" font-size=\"13\" fill=\"#555\" text-anchor=\"middle\">{4:g}</text>\n",
                           X(t), top, top + plotH, top + plotH + 20, t);
    }
    svg += fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"none\" stroke=\"#999\"/>\n", left, top,
                       plotW, plotH);
    svg += fmt::format("<text x=\"{:.1f}\" y=\"{}\" font-size=\"14\" fill=\"#333\" text-anchor=\"middle\">{}{}</text>\n",
                       left + plotW / 2, H - 18, axis.xLabel, axis.logarithmic ? " (logarithmic)" : "");
    svg += fmt::format("<text transform=\"translate(20 {:.1f}) rotate(-90)\" font-size=\"14\" fill=\"#333\" "
                       "text-anchor=\"middle\">levels cleared (all three rings, no continue)</text>\n",
                       top + plotH / 2);

    constexpr size_t kManyLevels = 40;
    bool pooled = false;
    // One series with more than 40 levels switches all of them to pooling, so the lines in a chart
    // are built alike and the single note beside them holds for each.
    for (const Series& s : series) pooled = pooled || (axis.logarithmic && s.x.size() > kManyLevels);
    for (size_t si = 0; si < series.size(); ++si) {
        const char* colour = colours[si % 6];
        if (pooled) {
            for (size_t i = 0; i < series[si].x.size(); ++i) {
                const Series& one = series[si];
                svg += fmt::format("<circle cx=\"{:.1f}\" cy=\"{:.1f}\" r=\"1.8\" fill=\"{}\" opacity=\"0.35\"><title>level "
                                   "{:g}: {:.1f} % ({} runs)</title></circle>\n",
                                   X(one.x[i]), Y(one.rates[i].value()), colour, one.x[i], 100 * one.rates[i].value(),
                                   one.rates[i].runs);
            }
        }
        const Series s = pooled ? Pooled(series[si]) : series[si];
        std::vector<size_t> order(s.x.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        // Sorts indexes rather than points, so that x, rates and outliers keep matching positions.
        // Series read from a CSV may come in any order, and an unsorted line would double back on
        // itself.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return s.x[a] < s.x[b]; });
        // Paths rather than polylines: every SVG viewer draws them alike.
        std::string band, line;
        for (size_t i : order) {
            // Chosen before either string grows: the first point of both paths needs a move, the
            // later ones a line.
            const char* step = band.empty() ? "M" : "L";
            band += fmt::format("{}{:.1f},{:.1f} ", step, X(s.x[i]), Y(WilsonInterval(s.rates[i]).high));
            line += fmt::format("{}{:.1f},{:.1f} ", step, X(s.x[i]), Y(s.rates[i].value()));
        }
        // The band runs along the upper bounds from left to right and returns along the lower ones
        // from right to left, so that closing the path with Z encloses the area between them.
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            band += fmt::format("L{:.1f},{:.1f} ", X(s.x[*it]), Y(WilsonInterval(s.rates[*it]).low));
        }
        svg += fmt::format("<path d=\"{}Z\" fill=\"{}\" opacity=\"0.2\" stroke=\"none\"/>\n", band, colour);
        svg += fmt::format("<path d=\"{}\" fill=\"none\" stroke=\"{}\" stroke-width=\"2.5\" "
                           "stroke-linejoin=\"round\"/>\n",
                           line, colour);
        for (size_t i : order) {
            const Interval ci = WilsonInterval(s.rates[i]);
            svg += fmt::format("<circle cx=\"{:.1f}\" cy=\"{:.1f}\" r=\"3.5\" fill=\"{}\"><title>{:g}: {:.1f} % "
                               "({:.1f}-{:.1f} %, {} runs)</title></circle>\n",
                               X(s.x[i]), Y(s.rates[i].value()), colour, s.x[i], 100 * s.rates[i].value(),
                               100 * ci.low, 100 * ci.high, s.rates[i].runs);
            // The size check lets a caller pass series whose outliers were never filled in.
            if (i < s.outliers.size() && s.outliers[i] != Outlier::None) {
                svg += fmt::format("<circle cx=\"{:.1f}\" cy=\"{:.1f}\" r=\"8\" fill=\"none\" stroke=\"{}\" "
                                   "stroke-width=\"2\"/>\n",
                                   X(s.x[i]), Y(s.rates[i].value()), colour);
            }
        }
        const double ly = top + 18 + 26 * si;
        svg += fmt::format("<rect x=\"{:.1f}\" y=\"{:.1f}\" width=\"26\" height=\"12\" fill=\"{}\" opacity=\"0.2\"/>"
                           "<line x1=\"{:.1f}\" x2=\"{:.1f}\" y1=\"{:.1f}\" y2=\"{:.1f}\" stroke=\"{}\" stroke-width=\"2.5\"/>"
                           "<text x=\"{:.1f}\" y=\"{:.1f}\" font-size=\"14\" fill=\"#333\">{}</text>\n",
                           W - right + 18, ly - 6, colour, W - right + 18, W - right + 44, ly, ly, colour,
                           W - right + 52, ly + 5, s.label);
    }
    // Starts below the last legend entry, so it moves down by 26 with each series.
    const double ny = top + 26 * series.size() + 30;
    if (pooled) {
        svg += fmt::format("<text x=\"{0:.1f}\" y=\"{1:.1f}\" font-size=\"12\" fill=\"#666\">lines: levels pooled,</text>\n"
                           "<text x=\"{0:.1f}\" y=\"{2:.1f}\" font-size=\"12\" fill=\"#666\">1-10 each, then tens</text>\n"
                           "<text x=\"{0:.1f}\" y=\"{3:.1f}\" font-size=\"12\" fill=\"#666\">to 50, then hundreds</text>\n"
                           "<text x=\"{0:.1f}\" y=\"{4:.1f}\" font-size=\"12\" fill=\"#666\">dots: single levels</text>\n"
                           "<text x=\"{0:.1f}\" y=\"{5:.1f}\" font-size=\"12\" fill=\"#666\">bands: 95 % interval</text>\n",
                           W - right + 18, ny, ny + 16, ny + 32, ny + 52, ny + 72);
        // Pooled charts end here: the remaining note explains the outlier ring, which they never
        // draw.
        return svg + "</svg>\n";
    }
    svg += fmt::format("<text x=\"{0:.1f}\" y=\"{1:.1f}\" font-size=\"12\" fill=\"#666\">bands: 95 % interval</text>\n"
                       "<circle cx=\"{2:.1f}\" cy=\"{3:.1f}\" r=\"8\" fill=\"none\" stroke=\"#666\" stroke-width=\"2\"/>"
                       "<text x=\"{6:.1f}\" y=\"{4:.1f}\" font-size=\"12\" fill=\"#666\">outlier against</text>\n"
                       "<text x=\"{6:.1f}\" y=\"{5:.1f}\" font-size=\"12\" fill=\"#666\">its neighbours</text>\n",
                       W - right + 18, ny, W - right + 26, ny + 20, ny + 24, ny + 40, W - right + 40);
    svg += "</svg>\n";
    return svg;
}

}  // namespace glowshot::balance
