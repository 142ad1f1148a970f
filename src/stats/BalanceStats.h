#pragma once
// The balance pass's statistics: clear rates with their 95 % Wilson
// intervals, the median run length, levels that stand out against their
// neighbours, and clear rates pooled by blocks of a hundred levels.
//
// Sections: Interval · Median · Outliers · Deciles · Steps
#include <algorithm>
#include <cmath>
#include <vector>

namespace glowshot::balance {

// ---- Interval ----

struct Rate {
    int cleared = 0;
    int runs = 0;
    double value() const { return runs > 0 ? static_cast<double>(cleared) / runs : 0; }
};

struct Interval {
    double low = 0;
    double high = 1;
};

// 95 % Wilson score interval: unlike the normal approximation it stays inside
// 0..1 and is honest at 0 % and 100 % with few runs.
inline Interval WilsonInterval(Rate rate) {
    if (rate.runs <= 0) return {};
    constexpr double z = 1.959963984540054;
    const double n = rate.runs, p = rate.value(), z2 = z * z;
    const double centre = (p + z2 / (2 * n)) / (1 + z2 / n);
    const double half = z / (1 + z2 / n) * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n));
    return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

// ---- Median ----

// The middle value (mean of the two middle ones for an even count); 0 for none.
inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// The 95 % interval of the median from the order statistics (distribution
// free): the values at ranks n/2 ∓ 0.98 √n, rounded outwards.
inline Interval MedianInterval(std::vector<double> values) {
    if (values.empty()) return {0, 0};
    std::sort(values.begin(), values.end());
    const double n = static_cast<double>(values.size());
    const double half = 1.959963984540054 * std::sqrt(n) / 2;
    const auto rank = [&](double r) { return values[static_cast<size_t>(std::clamp(r, 0.0, n - 1))]; };
    return {rank(std::floor(n / 2 - half) - 1), rank(std::ceil(n / 2 + half))};
}

// ---- Outliers ----

enum class Outlier { None, Easier, Harder };

// A level is an outlier when its whole interval lies above both neighbours'
// intervals (easier than the levels either side) or below both (harder).
// A rate that rises or falls steadily is never flagged; the first and last
// levels have one neighbour only and are never flagged either.
inline std::vector<Outlier> FlagOutliers(const std::vector<Rate>& byLevel) {
    std::vector<Outlier> flags(byLevel.size(), Outlier::None);
    for (size_t i = 1; i + 1 < byLevel.size(); ++i) {
        const Interval self = WilsonInterval(byLevel[i]);
        const Interval before = WilsonInterval(byLevel[i - 1]), after = WilsonInterval(byLevel[i + 1]);
        if (self.low > std::max(before.high, after.high)) flags[i] = Outlier::Easier;
        else if (self.high < std::min(before.low, after.low)) flags[i] = Outlier::Harder;
    }
    return flags;
}

// ---- Deciles ----

// Levels 1–100 are block 0, 101–200 block 1, …; past the table's 1000 levels, block 10.
inline int DecileOf(int level) { return std::min((std::max(level, 1) - 1) / 100, 10); }

enum class Trend { First, Falls, WithinInterval, Rises };

struct Decile {
    int index = 0;
    Rate pooled;      // every measured run of the block's levels
    int levels = 0;   // measured levels in the block
    Trend trend = Trend::First;
};

// Pools the runs of each block and compares each block with the block before
// it: its mean should be lower; when it is not, the two intervals overlapping
// means the measurement cannot tell them apart.
inline std::vector<Decile> PoolDeciles(const std::vector<int>& levels, const std::vector<Rate>& byLevel) {
    std::vector<Decile> deciles;
    for (size_t i = 0; i < levels.size() && i < byLevel.size(); ++i) {
        const int d = DecileOf(levels[i]);
        auto it = std::find_if(deciles.begin(), deciles.end(), [d](const Decile& x) { return x.index == d; });
        if (it == deciles.end()) it = deciles.insert(deciles.end(), Decile{d, {}, 0, Trend::First});
        it->pooled.cleared += byLevel[i].cleared;
        it->pooled.runs += byLevel[i].runs;
        ++it->levels;
    }
    std::sort(deciles.begin(), deciles.end(), [](const Decile& a, const Decile& b) { return a.index < b.index; });
    for (size_t i = 1; i < deciles.size(); ++i) {
        const Decile& before = deciles[i - 1];
        Decile& self = deciles[i];
        if (self.pooled.value() < before.pooled.value()) self.trend = Trend::Falls;
        else if (WilsonInterval(self.pooled).low <= WilsonInterval(before.pooled).high) self.trend = Trend::WithinInterval;
        else self.trend = Trend::Rises;
    }
    return deciles;
}

// ---- Steps ----

// One step from a block to the next: the change in points, and whether the
// difference is beyond the noise (a two-proportion test at 95 %).
struct Step {
    double points = 0;
    bool beyondNoise = false;
    // A step the targets accept: down, or at most `slack` points up.
    bool Accepted(double slack = 1.0) const { return points <= slack + 1e-9; }
};

inline Step StepBetween(Rate before, Rate after) {
    Step step{100 * (after.value() - before.value()), false};
    if (before.runs > 0 && after.runs > 0) {
        const double pooled = static_cast<double>(before.cleared + after.cleared) / (before.runs + after.runs);
        const double se = std::sqrt(pooled * (1 - pooled) * (1.0 / before.runs + 1.0 / after.runs));
        step.beyondNoise = se > 0 ? std::abs(after.value() - before.value()) / se > 1.959963984540054
                                  : before.value() != after.value();
    }
    return step;
}

}  // namespace glowshot::balance
