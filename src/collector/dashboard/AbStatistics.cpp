/*
 * Compares two groups' proportions or means and checks group sizes against their intended weights.
 * Both comparisons boil down to two estimates and a standard error, from which FromEstimate makes
 * the interval and the p-value that Verdict puts into words. The size check goes its own way,
 * through a chi-squared sum and its tail probability.
 */
#include "collector/dashboard/AbStatistics.h"

#include <fmt/format.h>

#include <cmath>

namespace glowshot::collector {

namespace {

// The normal quantile that leaves 2.5 % in each tail.
constexpr double kZ95 = 1.959963984540054;

// The regularised upper incomplete gamma function Q(s, x): a series below s + 1, a continued fraction above.
double GammaQ(double s, double x) {
    if (x <= 0) return 1;
    // Worked out in logarithms, since the gamma function itself would overflow for large s.
    const double lead = std::exp(-x + s * std::log(x) - std::lgamma(s));
    if (x < s + 1) {
        double term = 1 / s, sum = term;
        for (int n = 1; n < 500 && std::fabs(term) > std::fabs(sum) * 1e-15; ++n) {
            term *= x / (s + n);
            sum += term;
        }
        // The series adds up the lower part, so the upper one is what remains of 1.
        return 1 - sum * lead;
    }
    // Lentz's method.
    constexpr double tiny = 1e-300;
    double b = x + 1 - s, c = 1 / tiny, d = 1 / b, h = d;
    for (int i = 1; i < 500; ++i) {
        const double an = -i * (i - s);
        b += 2;
        d = an * d + b;
        // Keeps the division below from meeting a zero; c is guarded likewise.
        if (std::fabs(d) < tiny) d = tiny;
        c = b + an / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1 / d;
        const double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1) < 1e-15) break;
    }
    return lead * h;
}

Difference FromEstimate(double a, double b, double se, std::optional<double> seUnderNull) {
    Difference d{a, b, b - a, b - a - kZ95 * se, b - a + kZ95 * se, std::nullopt};
    const double s = seUnderNull.value_or(se);
    // With no spread there is nothing to divide by, so p stays empty, as when every player of both
    // groups succeeded.
    if (s > 0) d.p = NormalTwoSided((b - a) / s);
    return d;
}

}  // namespace

double NormalTwoSided(double z) { return std::erfc(std::fabs(z) / std::sqrt(2.0)); }

double ChiSquaredTail(double x, int df) { return GammaQ(df / 2.0, x / 2.0); }

Difference CompareProportions(int64_t x1, int64_t n1, int64_t x2, int64_t n2) {
    if (n1 <= 0 || n2 <= 0) return {};
    const double p1 = static_cast<double>(x1) / static_cast<double>(n1), p2 = static_cast<double>(x2) / static_cast<double>(n2);
    const double se = std::sqrt(p1 * (1 - p1) / static_cast<double>(n1) + p2 * (1 - p2) / static_cast<double>(n2));
    // The test assumes one shared rate, the interval does not. For 40 of 100 against 50 of 100 the
    // pooled rate is 0.45 and se0 about 0.0704, so z is 1.42 and p about 0.16; the interval uses
    // se, 0.07.
    const double pooled = static_cast<double>(x1 + x2) / static_cast<double>(n1 + n2);
    const double se0 = std::sqrt(pooled * (1 - pooled) * (1.0 / static_cast<double>(n1) + 1.0 / static_cast<double>(n2)));
    return FromEstimate(p1, p2, se, se0);
}

Difference CompareMeans(int64_t n1, double sum1, double squares1, int64_t n2, double sum2, double squares2) {
    if (n1 <= 0 || n2 <= 0) return {};
    auto meanAndVariance = [](int64_t n, double sum, double squares) {
        const double mean = sum / static_cast<double>(n);
        // Needs only the running sums: 1, 2, 3 give sum 6 and squares 14, so (14 - 6 * 2) / 2 = 1.
        // Rounding can push the numerator just below 0, hence the max; a single value counts as
        // variance 0.
        const double variance = n > 1 ? std::max(0.0, (squares - sum * mean) / static_cast<double>(n - 1)) : 0.0;
        return std::pair{mean, variance};
    };
    const auto [m1, v1] = meanAndVariance(n1, sum1, squares1);
    const auto [m2, v2] = meanAndVariance(n2, sum2, squares2);
    const double se = std::sqrt(v1 / static_cast<double>(n1) + v2 / static_cast<double>(n2));
    return FromEstimate(m1, m2, se, std::nullopt);
}

SampleRatio CheckSampleRatio(const std::vector<int64_t>& observed, const std::vector<double>& weights) {
    SampleRatio r;
    if (observed.size() < 2 || observed.size() != weights.size()) return r;
    double total = 0, weight = 0;
    for (size_t i = 0; i < observed.size(); ++i) total += static_cast<double>(observed[i]), weight += weights[i];
    if (total <= 0 || weight <= 0) return r;
    for (size_t i = 0; i < observed.size(); ++i) {
        // Sizes 880 and 120 against 90:10 expect 900 and 100, adding 0.44 and 4 for a chi-squared
        // of 4.44 and p about 0.035. Each weight must be above 0, as expected is a divisor.
        const double expected = total * weights[i] / weight;
        const double diff = static_cast<double>(observed[i]) - expected;
        r.chiSquared += diff * diff / expected;
    }
    // The sizes must add up to the total, which leaves one degree of freedom fewer than there are
    // groups.
    r.p = ChiSquaredTail(r.chiSquared, static_cast<int>(observed.size()) - 1);
    return r;
}

std::string Verdict(const Difference& d, int64_t players1, int64_t players2, int64_t group1, int64_t group2) {
    if (players1 < kEnoughPlayers || players2 < kEnoughPlayers) return "not enough players yet";
    if (!d.p) return "no difference to test";
    const std::string p = *d.p < 0.001 ? "p < 0.001" : fmt::format("p = {:.2g}", *d.p);
    if (*d.p >= 0.05) return "no clear difference, " + p;
    // The difference is the second group minus the first, so a positive one names group2.
    return fmt::format("group {} higher, {}", d.difference > 0 ? group2 : group1, p);
}

}  // namespace glowshot::collector
