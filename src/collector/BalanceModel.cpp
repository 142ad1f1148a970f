/*
 * Reads a printed table of rates back into curves. Parse cuts each line into cells at '|'; the
 * header line opens one curve per column, and each row after it adds a point to every curve until
 * a line no longer fits the table. Load reads a whole file and hands its text to Parse. The cells
 * are views into the current line, so anything kept from them is copied or converted first.
 */
#include "collector/BalanceModel.h"

#include <fmt/format.h>

#include <charconv>
#include <fstream>
#include <sstream>

namespace glowshot::collector {

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

std::vector<std::string_view> Cells(std::string_view line) {
    std::vector<std::string_view> cells;
    size_t start = 0;
    for (;;) {
        const size_t bar = line.find('|', start);
        // For the last cell bar is npos, and substr cuts the oversized length down to what is
        // left. A blank line thus gives one empty cell.
        cells.push_back(Trim(line.substr(start, bar - start)));
        if (bar == std::string_view::npos) return cells;
        start = bar + 1;
    }
}

// Reads a number at the front of s and drops it; false when there is none.
bool TakeNumber(std::string_view& s, double& value) {
    s = Trim(s);
    // from_chars skips no leading spaces, hence the Trim before it.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc()) return false;
    s.remove_prefix(static_cast<size_t>(end - s.data()));
    return true;
}

bool TakeText(std::string_view& s, std::string_view text) {
    s = Trim(s);
    if (s.substr(0, text.size()) != text) return false;
    s.remove_prefix(text.size());
    return true;
}

// "97.0 % [ 94.0- 99.0] ..." as three fractions.
bool ParseCell(std::string_view cell, ModelPoint& point) {
    double rate, low, high;
    // The '-' between the bounds is taken as text before the second number is read, so "94.0-
    // 99.0" gives 99 and not -99. Whatever follows the ']' is ignored.
    if (!TakeNumber(cell, rate) || !TakeText(cell, "%") || !TakeText(cell, "[") || !TakeNumber(cell, low) ||
        !TakeText(cell, "-") || !TakeNumber(cell, high) || !TakeText(cell, "]")) {
        return false;
    }
    point.rate = rate / 100;
    point.low = low / 100;
    point.high = high / 100;
    return true;
}

}  // namespace

std::optional<BalanceModel> BalanceModel::Parse(std::string_view text, std::string& error) {
    BalanceModel model;
    bool inTable = false;
    size_t lineNumber = 0;
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        const std::vector<std::string_view> cells = Cells(line);
        if (!inTable) {
            // The header: "level | mistakes 0.02 | mistakes 0.1 ..."
            if (cells.size() < 2 || cells[0] != "level" || cells[1].substr(0, 9) != "mistakes ") continue;
            for (size_t i = 1; i < cells.size(); ++i) model.curves_.push_back({std::string(cells[i]), {}});
            inTable = true;
            continue;
        }
        // An empty first cell passes this test too, so such a row is skipped and does not end the
        // table.
        if (cells.size() >= 2 && cells[0].find_first_not_of('-') == std::string_view::npos) continue;  // the rule
        if (cells.size() != model.curves_.size() + 1) break;  // the table's end
        int level = 0;
        const auto [end, ec] = std::from_chars(cells[0].data(), cells[0].data() + cells[0].size(), level);
        // The whole cell must be a level from 1 up: "12" is a row, while "12a" or "0" ends the
        // table without an error. A bad rate cell further on fails the whole parse instead.
        if (ec != std::errc() || end != cells[0].data() + cells[0].size() || level < 1) break;
        for (size_t i = 1; i < cells.size(); ++i) {
            ModelPoint point;
            point.level = level;
            if (!ParseCell(cells[i], point)) {
                error = fmt::format("line {}: not a clear rate with its interval: {:?}", lineNumber, cells[i]);
                return std::nullopt;
            }
            model.curves_[i - 1].points.push_back(point);
        }
    }
    // Rows add to all curves alike, so the first curve's points speak for the rest.
    if (model.curves_.empty() || model.curves_[0].points.empty()) {
        error = "holds no clear-rate table as glowshot-balance prints it";
        return std::nullopt;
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
    if (!model) error = fmt::format("{:?} {}", path, error);
    return model;
}

}  // namespace glowshot::collector
