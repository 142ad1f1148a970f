#pragma once
// The tests the A/B panel reads: a difference between two groups with its
// 95 % interval and two-sided p-value (proportions by the normal
// approximation, unpooled interval and pooled test; means by Welch's, with
// the normal distribution: the verdict waits for enough players for it), a
// sample-ratio check of the groups' sizes against the configured split
// (Pearson's chi-squared), and the verdict in plain words.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace glowshot::collector {

struct Difference {
    double a = 0, b = 0;         // the two groups' values
    double difference = 0;       // b - a
    double low = 0, high = 0;    // its 95 % interval
    std::optional<double> p;     // two-sided; none when it cannot be worked out (no variance, no players)
};

// Of x1 in n1 against x2 in n2.
Difference CompareProportions(int64_t x1, int64_t n1, int64_t x2, int64_t n2);
// Of means from each group's count, sum and sum of squares.
Difference CompareMeans(int64_t n1, double sum1, double squares1, int64_t n2, double sum2, double squares2);

struct SampleRatio {
    double chiSquared = 0;
    std::optional<double> p;  // none with fewer than two groups
};
// Observed counts against expected shares (any positive weights).
SampleRatio CheckSampleRatio(const std::vector<int64_t>& observed, const std::vector<double>& weights);

// Fewer players in either group than this: "not enough players yet".
constexpr int64_t kEnoughPlayers = 100;
// "not enough players yet", "group 2 higher, p = 0.01", "no clear difference, p = 0.42".
std::string Verdict(const Difference& d, int64_t players1, int64_t players2, int64_t group1, int64_t group2);

// Upper tail of the chi-squared distribution with `df` degrees of freedom.
double ChiSquaredTail(double x, int df);
// Two-sided p-value of a standard normal statistic.
double NormalTwoSided(double z);

}  // namespace glowshot::collector
