/*
 * Turns the text of a test's split into a map from group number to weight, and back. ParseAbSplit
 * cuts at the first '=', checks the name, cuts the rest at colons and checks each weight. It adds
 * to the caller's map only as the last step, so a refused text leaves that map as it was.
 */
#include "collector/dashboard/AbSplit.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace glowshot::collector {

namespace {

// A weight as people write one: digits with an optional fraction, no sign or exponent.
bool ParseWeight(std::string_view text, double& weight) {
    const size_t point = text.find('.');
    // The character check keeps out forms from_chars would otherwise read, such as "-1" or "inf";
    // the search for a second point refuses "1.2.3".
    const bool digits = !text.empty() && text.size() <= 20 && text != "." &&
                        std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; }) &&
                        (point == std::string_view::npos || text.find('.', point + 1) == std::string_view::npos);
    if (!digits) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), weight, std::chars_format::fixed);
    // The number must use up the whole text, and "0" or "0.0" is refused here.
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(weight) && weight > 0;
}

}  // namespace

// Plain character ranges keep the answer independent of the locale and refuse letters outside
// ASCII.
bool IsAbTestName(std::string_view s) {
    return !s.empty() && s.size() <= 64 && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

bool ParseAbSplit(std::string_view text, AbSplits& splits, std::string& error) {
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        error = "must be TEST=W1:W2[:W3...], the test's name and its groups' weights (as 1:1 or 90:10)";
        return false;
    }
    const std::string test(text.substr(0, equals));
    if (!IsAbTestName(test)) {
        error = "the test's name must be 1 to 64 letters, digits or '_' (its ab_ parameter without the prefix)";
        return false;
    }
    std::vector<std::string_view> parts;
    // "90:10" gives "90", then "10", where no colon is left and the loop ends. A trailing colon,
    // as in "1:1:", leaves an empty third part, which ParseWeight refuses.
    for (std::string_view rest = text.substr(equals + 1);;) {
        const size_t colon = rest.find(':');
        parts.push_back(rest.substr(0, colon));
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    if (parts.size() < 2 || parts.size() > kMostSplitGroups) {
        error = fmt::format("{}: a split gives the weights of 2 to {} groups (W1:W2[:W3...]), not {}", test, kMostSplitGroups,
                            parts.size());
        return false;
    }
    std::map<int64_t, double> weights;
    for (size_t i = 0; i < parts.size(); ++i) {
        double w = 0;
        if (!ParseWeight(parts[i], w)) {
            // The quoted text is cut to 24 characters to keep the reason short.
            error = fmt::format("{}: group {}'s weight must be a number above 0 (as 1, 50 or 0.5), not {:?}", test, i + 1,
                                parts[i].substr(0, 24));
            return false;
        }
        // Groups count from 1, so 90:10 becomes {1: 90, 2: 10}.
        weights[static_cast<int64_t>(i) + 1] = w;
    }
    // emplace does not overwrite, so the split given first stays when a name comes again.
    if (!splits.emplace(test, std::move(weights)).second) {
        error = fmt::format("{}: given twice", test);
        return false;
    }
    return true;
}

std::string AbSplitText(const std::map<int64_t, double>& weights) {
    std::string out;
    // The map iterates in group order. The format keeps six significant digits: 90 prints as "90",
    // 0.12345678 as "0.123457".
    for (const auto& [group, w] : weights) out += fmt::format("{}{:g}", out.empty() ? "" : ":", w);
    return out;
}

}  // namespace glowshot::collector
