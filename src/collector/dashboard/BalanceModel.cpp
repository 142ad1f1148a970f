/*
 * Reads a CSV of clear rates per level into one curve per player label. Load takes the whole file
 * into memory and hands it to Parse, which checks the header line, splits each later line with
 * Cells, checks and converts it with ParseRow, and groups the points by label. The first bad line
 * ends the reading, so a caller gets a complete model or none, with the reason in `error`.
 */
#include "collector/dashboard/BalanceModel.h"

#include "stats/BalanceCsv.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

namespace glowshot::collector {

namespace {

std::vector<std::string_view> Cells(std::string_view line) {
    std::vector<std::string_view> cells;
    size_t start = 0;
    for (;;) {
        const size_t comma = line.find(',', start);
        // At the last cell `comma` is npos, so the count is huge and substr cuts it to the rest of
        // the line: "a,b," gives three cells, the last one empty. The views point into the
        // caller's line and must not outlive it.
        cells.push_back(line.substr(start, comma - start));
        if (comma == std::string_view::npos) return cells;
        start = comma + 1;
    }
}

template <typename T>
bool Whole(std::string_view cell, T& value) {
    // An empty cell, a leading space or trailing text fails.
    const auto [end, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
    return ec == std::errc() && end == cell.data() + cell.size();
}

// One row: level, player, runs, clears, the interval's ends (0..1), the median seconds.
bool ParseRow(const std::vector<std::string_view>& cells, ModelPoint& point) {
    int runs = 0, cleared = 0;
    double seconds = 0;
    if (cells.size() != 7 || cells[1].empty() || !Whole(cells[0], point.level) || point.level < 1 ||
        !Whole(cells[2], runs) || !Whole(cells[3], cleared) || runs < 1 || cleared < 0 || cleared > runs ||
        !Whole(cells[4], point.low) || !Whole(cells[5], point.high) || !Whole(cells[6], seconds)) {
        return false;
    }
    // runs is at least 1 here. 37 clears in 50 runs give 0.74, which must lie inside the interval;
    // a NaN end fails these comparisons too.
    point.rate = static_cast<double>(cleared) / runs;
    return point.low >= 0 && point.low <= point.rate && point.rate <= point.high && point.high <= 1;
}

}  // namespace

std::optional<BalanceModel> BalanceModel::Parse(std::string_view text, std::string& error) {
    BalanceModel model;
    size_t lineNumber = 0;
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (lineNumber == 1) {
            if (line != glowshot::balance::kLevelsCsvHeader) {
                error = fmt::format("is not glowshot-balance's --csv file (its first line is {:?}, not {:?})", line,
                                    glowshot::balance::kLevelsCsvHeader);
                return std::nullopt;
            }
            continue;
        }
        if (line.empty()) continue;
        const std::vector<std::string_view> cells = Cells(line);
        ModelPoint point;
        if (!ParseRow(cells, point)) {
            error = fmt::format("line {}: not a level, a player, runs, clears and an interval: {:?}", lineNumber, line);
            return std::nullopt;
        }
        const std::string_view label = cells[1];
        auto curve = std::find_if(model.curves_.begin(), model.curves_.end(),
                                  [&](const ModelCurve& c) { return c.label == label; });
        if (curve == model.curves_.end()) curve = model.curves_.insert(model.curves_.end(), {std::string(label), {}});
        curve->points.push_back(point);
    }
    if (model.curves_.empty()) {
        error = "holds no clear rates";
        return std::nullopt;
    }
    // Stable, so two rows for one level keep the file's order.
    for (ModelCurve& c : model.curves_) {
        std::stable_sort(c.points.begin(), c.points.end(),
                         [](const ModelPoint& a, const ModelPoint& b) { return a.level < b.level; });
    }
    return model;
}

std::optional<BalanceModel> BalanceModel::Load(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = fmt::format("cannot read {:?}", path);
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    auto model = Parse(text.str(), error);
    // Parse words its reasons to follow the path: "levels.csv" holds no clear rates.
    if (!model) error = fmt::format("{:?} {}", path, error);
    return model;
}

}  // namespace glowshot::collector
