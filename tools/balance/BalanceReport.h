#pragma once
// What a balance pass shows: the text table (clear rates with their
// intervals, median run lengths, outliers), the blocks of a hundred levels,
// first-run lengths, and the SVG chart of clear rate against level, one line
// per contender (a person's skill, or the bot at a mistake rate).
#include <string>
#include <vector>

#include "BalancePass.h"
#include "stats/BalanceStats.h"

namespace glowshot::balance {

// One line of the chart: the points of one contender.
struct Series {
    std::string label;
    std::vector<double> x;  // level, or a curve's weight
    std::vector<Rate> rates;
    std::vector<Outlier> outliers;
};

struct ChartAxis {
    std::string title;
    std::string xLabel = "start level";
    bool logarithmic = true;
};

// The points of each contender, in level order.
std::vector<Series> SeriesOf(const BalancePass& pass);
// The table; `rowLabels` replaces the level column when given (one per
// level). With `rows`, only those levels get a row.
std::string FormatTable(const BalancePass& pass, const std::vector<std::string>& rowLabels = {},
                        const std::vector<int>& rows = {});
// Each contender's blocks of a hundred levels, pooled, with each step to the next.
std::string FormatBlocks(const BalancePass& pass);
// Run lengths of a pass's runs (fresh installs from level 1 with the continue
// offered): median with its interval, quartiles, levels reached.
std::string FormatFirstRuns(const BalancePass& pass);
// Every level of every contender as comma-separated values.
std::string FormatCsv(const BalancePass& pass);
// The series of a table written by FormatCsv; false with `error` on a line it cannot read.
bool SeriesFromCsv(const std::string& text, std::vector<Series>& out, std::string& error);
// Every ring played, one line each: who, the start level, the ring's record,
// whether it ended in a death, the longest wait for a window.
std::string FormatRingsCsv(const BalancePass& pass);
std::string FormatFigures(const BalancePass& pass);
// A self-contained SVG document.
std::string RenderChart(const std::vector<Series>& series, const ChartAxis& axis);

}  // namespace glowshot::balance
