#pragma once
// What a balance pass shows: the text table (clear rates with their
// intervals, median run lengths, outliers, blocks of a hundred levels) and
// the SVG chart of clear rate against level, one line per mistake rate.
#include <string>
#include <vector>

#include "BalancePass.h"
#include "BalanceStats.h"

namespace glowshot::balance {

// One line of the chart: the points of one mistake rate.
struct Series {
    float mistakes = 0;
    std::vector<double> x;  // level, or a curve's weight
    std::vector<Rate> rates;
    std::vector<Outlier> outliers;
};

struct ChartAxis {
    std::string title;
    std::string xLabel = "start level";
    bool logarithmic = true;
};

// The points of each mistake rate, in level order.
std::vector<Series> SeriesOf(const BalancePass& pass);
// The table; `rowLabels` replaces the level column when given (one per level).
std::string FormatTable(const BalancePass& pass, const std::vector<std::string>& rowLabels = {});
std::string FormatFigures(const BalancePass& pass);
// A self-contained SVG document.
std::string RenderChart(const std::vector<Series>& series, const ChartAxis& axis);

}  // namespace glowshot::balance
