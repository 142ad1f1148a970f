/*
 * Measures each tuning target from finished passes and prints one verdict line for it. Format
 * builds the list of checks: the helpers look a contender up by name, pull its clear rates out of
 * the pass, per level or pooled into blocks, and return a Check. A check starts as not measured
 * and gets a verdict only once its data is found, so a partial pass yields dashes and not
 * failures. The verdicts compare the measured rates themselves; the intervals are printed for the
 * reader and decide nothing.
 */
#include "Targets.h"

#include <fmt/format.h>

#include <algorithm>

#include "stats/BalanceStats.h"

namespace glowshot::balance {

namespace {

struct Check {
    std::string target;
    std::string measured;
    int met = -1;  // -1: not measured
};

// The name must match Name() exactly. The callers take -1 as a contender that did not play and
// leave the target unmeasured.
int ContenderNamed(const BalancePass& pass, const std::string& name) {
    const auto& c = pass.options().contenders;
    for (size_t i = 0; i < c.size(); ++i) {
        if (c[i].Name() == name) return static_cast<int>(i);
    }
    return -1;
}

// A point the pass lacks gives a rate with 0 runs, which the caller has to test before trusting
// the value.
Rate RateAt(const BalancePass& pass, int level, int contender) {
    Rate rate;
    if (const PointResult* p = pass.At(level, contender)) {
        rate.runs = static_cast<int>(p->runs.size());
        for (const RunOutcome& r : p->runs) rate.cleared += r.cleared ? 1 : 0;
    }
    return rate;
}

std::string WithInterval(Rate r) {
    const Interval ci = WilsonInterval(r);
    return fmt::format("{:.1f} % [{:.1f}-{:.1f}]", 100 * r.value(), 100 * ci.low, 100 * ci.high);
}

// Each of levels first..last at least `floor`: the lowest, or "not measured".
Check EachAtLeast(const BalancePass& pass, const std::string& who, int first, int last, double floor,
                  const std::string& target) {
    Check check{target, "not measured", -1};
    const int c = ContenderNamed(pass, who);
    if (c < 0) return check;
    int lowestLevel = 0, below = 0;
    // Starts at 1 of 1, that is 100 %, so any level below that replaces it. The comparison is
    // strict, so the first of several equally low levels is the one named.
    Rate lowest{1, 1};
    for (int level = first; level <= last; ++level) {
        const Rate r = RateAt(pass, level, c);
        // One level without runs leaves the whole target unmeasured, even if earlier levels
        // already fell below the floor.
        if (r.runs == 0) return check;
        if (r.value() < lowest.value()) {
            lowest = r;
            lowestLevel = level;
        }
        // With a floor of 0.9, a level cleared in 17 of 20 runs (0.85) counts as below, however
        // wide its interval is.
        below += r.value() < floor ? 1 : 0;
    }
    check.measured = fmt::format("lowest level {}: {}; {} below", lowestLevel, WithInterval(lowest), below);
    check.met = below == 0;
    return check;
}

std::vector<Decile> BlocksOf(const BalancePass& pass, int c) {
    std::vector<int> levels;
    std::vector<Rate> rates;
    for (const PointResult& p : pass.results()) {
        // Levels past 1000 are left out so that the last block stays 901-1000.
        if (p.contender != c || p.level > 1000) continue;
        levels.push_back(p.level);
        rates.push_back(RateAt(pass, p.level, c));
    }
    return PoolDeciles(levels, rates);
}

Check BlocksFall(const BalancePass& pass, const std::string& who, const std::string& target) {
    Check check{target, "not measured", -1};
    const int c = ContenderNamed(pass, who);
    if (c < 0) return check;
    const std::vector<Decile> blocks = BlocksOf(pass, c);
    // All ten blocks are needed, since a missing one would put blocks side by side that are not
    // neighbours.
    if (blocks.size() < 10) return check;
    std::string rates;
    int thin = 0, rises = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        rates += fmt::format("{}{:.1f}", i ? " → " : "", 100 * blocks[i].pooled.value());
        thin += blocks[i].levels < 20 ? 1 : 0;
        // Each block is compared with the one just before it and not with the first, so several
        // small accepted rises in a row still pass.
        if (i > 0 && !StepBetween(blocks[i - 1].pooled, blocks[i].pooled).Accepted()) ++rises;
    }
    check.measured = rates + (rises ? fmt::format("; {} step(s) up more than a point", rises) : "") +
                     (thin ? fmt::format("; {} block(s) under 20 levels", thin) : "");
    // A block of fewer than 20 levels fails the target even when the rates fall as they should.
    check.met = rises == 0 && thin == 0;
    return check;
}

Check LastHundred(const BalancePass& pass, const std::string& who, double low, double high, const std::string& target) {
    Check check{target, "not measured", -1};
    const int c = ContenderNamed(pass, who);
    if (c < 0) return check;
    for (const Decile& d : BlocksOf(pass, c)) {
        // Block indexes count from 0, so 9 is levels 901-1000. If the pass has no such block, the
        // check stays unmeasured.
        if (d.index != 9) continue;
        check.measured = fmt::format("{} over {} levels", WithInterval(d.pooled), d.levels);
        // Both ends are included. The expert's target passes 1.0 as the upper end, which leaves
        // only the lower bound in force.
        check.met = d.pooled.value() >= low && d.pooled.value() <= high;
    }
    return check;
}

}  // namespace

std::string Targets::Format(const BalancePass& levels, const BalancePass* firstRuns, const RingKinds& kinds) {
    std::vector<Check> checks;
    checks.push_back(EachAtLeast(levels, "average", 1, 10, 0.9, "average: levels 1-10 at least 90 % each"));
    checks.push_back(BlocksFall(levels, "average", "average: each block of 100 below the one before (or at most 1 point up)"));
    checks.push_back(LastHundred(levels, "average", 0.2, 0.4, "average: 20-40 % on levels 901-1000"));
    checks.push_back(EachAtLeast(levels, "novice", 1, 10, 0.7, "novice: levels 1-10 at least 70 % each"));
    checks.push_back(EachAtLeast(levels, "novice", 1, 50, 0.5, "novice: none of levels 1-50 below 50 %"));
    {
        Check stall{"expert: no ring where it waits over 10 s for a window", "not measured", -1};
        // Without this test an expert who played nothing would have 0 stalls and pass.
        if (kinds.RingsScanned("expert") > 0) {
            stall.measured = fmt::format("{} stalled rings in {} played", kinds.Stalls("expert"), kinds.RingsScanned("expert"));
            stall.met = kinds.Stalls("expert") == 0;
        }
        checks.push_back(stall);
    }
    checks.push_back(LastHundred(levels, "expert", 0.5, 1.0, "expert: at least 50 % on levels 901-1000"));
    {
        Check first{"average: first run with the continue offered, median 2-6 min", "not measured", -1};
        // A null firstRuns gives -1 here, which makes p null below, so neither pointer is followed
        // and the target stays unmeasured.
        const int c = firstRuns ? ContenderNamed(*firstRuns, "average") : -1;
        if (const PointResult* p = c >= 0 ? firstRuns->At(1, c) : nullptr) {
            std::vector<double> minutes;
            // The targets are in minutes: a run of 150 seconds counts as 2.5, inside the 2 to 6
            // wanted.
            for (const RunOutcome& r : p->runs) minutes.push_back(r.seconds / 60);
            const Interval ci = MedianInterval(minutes);
            const double median = Median(minutes);
            first.measured = fmt::format("{:.1f} min [{:.1f}-{:.1f}] over {} runs", median, ci.low, ci.high, minutes.size());
            first.met = median >= 2 && median <= 6;
        }
        checks.push_back(first);
    }
    checks.push_back(BlocksFall(levels, "bot 0.1", "bot at 0.1: each block of 100 below the one before (or at most 1 point up)"));

    std::string out = "targets:\n";
    for (const Check& c : checks) {
        // The negative case has to be tested first, because -1 is nonzero and would otherwise
        // print as met.
        out += fmt::format("  {:<9} {}: {}\n", c.met < 0 ? "-" : c.met ? "met" : "NOT MET", c.target, c.measured);
    }
    return out;
}

}  // namespace glowshot::balance
