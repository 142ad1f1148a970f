#pragma once
// The split each A/B test was set up with, as the studio gives it to the
// collector: "TEST=W1:W2[:W3…]", the weights of the test's groups 1, 2, 3…
// in the package's numbering (any positive numbers: 1:1, 90:10, 0.5:0.25:0.25).
// Group 0 holds the players the draw left out of the test and is no part of
// its split. The sample-ratio check reads the groups' sizes against it.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace glowshot::collector {

// Per test name, each group's weight.
using AbSplits = std::map<std::string, std::map<int64_t, double>>;

// A test's name as the dashboard takes one: 1 to 64 letters, digits or '_'.
bool IsAbTestName(std::string_view name);

// Adds one "TEST=W1:W2…" to `splits`; false with a one-line reason (a test given twice included).
bool ParseAbSplit(std::string_view text, AbSplits& splits, std::string& error);

// The weights in group order as written back, "90:10".
std::string AbSplitText(const std::map<int64_t, double>& weights);

// Most groups a split may name: the package's groups are few.
constexpr size_t kMostSplitGroups = 100;

}  // namespace glowshot::collector
