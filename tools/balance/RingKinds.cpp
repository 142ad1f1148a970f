/*
 * Gathers ring outcomes as they are added and turns them into text on request. The constructor
 * fixes the table and one mean factor per curve. Add then files each ring under its contender, as
 * a play, perhaps a stall, and a tally for its kind. Report sums those tallies along one property
 * at a time and lays them out through Column, while StallReport works from the stalls alone. The
 * reports cover what has been added so far, so the passes have to go in first.
 */
#include "RingKinds.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "PicketFences.h"
#include "game/level/LevelGenerator.h"

namespace glowshot::balance {

RingKinds::RingKinds(std::vector<Level> table, const std::vector<engine::AnimationCurve>& curves)
    : table_(std::move(table)) {
    // Taken once here because each mean costs 3600 curve evaluations, and a speed is needed for
    // every ring tallied. The order matches the curves, so animationCurveIndex can index this
    // vector.
    for (const engine::AnimationCurve& c : curves) meanFactors_.push_back(FenceCounter::MeanFactor(c));
}

// A record outside the table gives the zero kind, so its ring is still tallied, under 0 enemies,
// gap 0, band 0.
RingKinds::Kind RingKinds::KindOf(int record) const {
    if (record < 0 || record >= static_cast<int>(table_.size())) return {};
    const Level& r = table_[static_cast<size_t>(record)];
    const std::set<int> distinct(r.enemyPartDegrees.begin(), r.enemyPartDegrees.end());
    // The cast drops the fraction: 150 degrees a second / 40 is 3.75, so band 3, which Report
    // labels 120-160.
    return {static_cast<int>(distinct.size()), LevelGenerator::WidestGap(r.enemyPartDegrees),
            static_cast<int>(MeanDegreesPerSecond(record) / kBandDegrees)};
}

// Gives 0 for a record outside the table or when no curves were passed in, which also keeps the
// clamp below from getting an upper bound of -1.
float RingKinds::MeanDegreesPerSecond(int record) const {
    if (record < 0 || record >= static_cast<int>(table_.size()) || meanFactors_.empty()) return 0;
    const Level& r = table_[static_cast<size_t>(record)];
    const size_t c = static_cast<size_t>(std::clamp(r.animationCurveIndex, 0, static_cast<int>(meanFactors_.size()) - 1));
    return std::abs(r.turnSpeed) * meanFactors_[c] * 60;
}

void RingKinds::Add(const BalancePass& pass, bool withDeaths) {
    for (const PointResult& p : pass.results()) {
        // p.contender is an index into this pass's own options. Going by name lets passes that
        // list their contenders differently add up under the same one.
        const std::string name = pass.options().contenders[static_cast<size_t>(p.contender)].Name();
        for (const RunOutcome& run : p.runs) {
            for (const RingOutcome& ring : run.rings) Add(name, ring, withDeaths);
        }
    }
}

void RingKinds::Add(const std::string& contender, const RingOutcome& ring, bool withDeaths) {
    auto it = std::find(contenders_.begin(), contenders_.end(), contender);
    if (it == contenders_.end()) it = contenders_.insert(contenders_.end(), contender);
    // The position serves as the first part of the tally key and as the column in the reports. It
    // stays valid because contenders_ only grows at its end; sorting or erasing there would hand
    // tallies to the wrong player.
    const int c = static_cast<int>(it - contenders_.begin());
    ++ringsSeen_[contender];
    if (ring.longestWait > kStallSeconds) stalls_[contender].push_back({ring.record, ring.longestWait});
    // By now the play, the stall and the contender itself are recorded, so a player added without
    // deaths still gets a column in Report, filled with dashes.
    if (!withDeaths) return;
    const Kind k = KindOf(ring.record);
    Tally& t = tallies_[{c, k.enemies, k.widestGap, k.band}];
    ++t.rings;
    t.deaths += ring.died ? 1 : 0;
}

std::string RingKinds::Column(const std::vector<std::pair<std::string, std::vector<Tally>>>& rows) const {
    std::string out = fmt::format("  {:<12}", "");
    for (const std::string& c : contenders_) out += fmt::format(" | {:<20}", c);
    out += "\n";
    for (const auto& [label, tallies] : rows) {
        out += fmt::format("  {:<12}", label);
        for (const Tally& t : tallies) {
            // The dash stands for no rings played, as opposed to 0.0 %, and avoids dividing by
            // zero.
            out += t.rings ? fmt::format(" | {:>5.1f} % of {:>6} rings", 100.0 * t.deaths / t.rings, t.rings)
                           : fmt::format(" | {:<20}", "-");
        }
        out += "\n";
    }
    return out;
}

// The tallies are keyed by all four properties at once, so each table is a sum over the other
// ones. Each row holds a vector with one Tally per contender, in the order of contenders_.
std::string RingKinds::Report() const {
    const size_t n = contenders_.size();
    std::map<int, std::vector<Tally>> bySpeed, byGap, byEnemies;
    std::map<std::tuple<int, int, int>, std::vector<Tally>> byKind;
    for (const auto& [key, tally] : tallies_) {
        const auto [who, enemies, gap, band] = key;
        const size_t c = static_cast<size_t>(who);
        // Plain copies, because a lambda cannot capture structured bindings before C++20.
        const Tally t = tally;
        auto add = [&](std::vector<Tally>& v) {
            // Brings a new row to full width with zero tallies and leaves an existing row's counts
            // alone; without it v[c] could lie past the end.
            v.resize(n);
            v[c].rings += t.rings;
            v[c].deaths += t.deaths;
        };
        add(bySpeed[band]);
        add(byGap[gap]);
        add(byEnemies[enemies]);
        add(byKind[{enemies, gap, band}]);
    }
    std::string out = "deaths per ring played, by the group's mean speed (degrees a second):\n";
    std::vector<std::pair<std::string, std::vector<Tally>>> rows;
    for (const auto& [band, t] : bySpeed) {
        rows.push_back({fmt::format("{:.0f}-{:.0f}", band * kBandDegrees, (band + 1) * kBandDegrees), t});
    }
    out += Column(rows);
    out += "by the widest run of free slots:\n";
    rows.clear();
    for (const auto& [gap, t] : byGap) rows.push_back({fmt::format("{} slot{}", gap, gap == 1 ? "" : "s"), t});
    out += Column(rows);
    out += "by the enemies in the group:\n";
    rows.clear();
    for (const auto& [enemies, t] : byEnemies) rows.push_back({fmt::format("{} enemies", enemies), t});
    out += Column(rows);

    // The deadliest kinds for each contender, among kinds it played often enough to tell.
    constexpr int kEnough = 30;
    for (size_t c = 0; c < n; ++c) {
        std::vector<std::pair<double, std::tuple<int, int, int>>> worst;
        for (const auto& [kind, t] : byKind) {
            // Below 30 rings a single death moves the rate by more than 3 points, so rare kinds
            // would crowd the top.
            if (t[c].rings >= kEnough) worst.push_back({static_cast<double>(t[c].deaths) / t[c].rings, kind});
        }
        // Kinds with equal rates keep the map's order: fewer enemies first, then the smaller gap,
        // then the slower band.
        std::stable_sort(worst.begin(), worst.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        if (worst.size() > 5) worst.resize(5);
        out += fmt::format("{}: deadliest kinds (at least {} rings):", contenders_[c], kEnough);
        for (const auto& [rate, kind] : worst) {
            const auto [enemies, gap, band] = kind;
            out += fmt::format(" {} enemies, gap {}, {:.0f}-{:.0f}°/s: {:.0f} %;", enemies, gap, band * kBandDegrees,
                               (band + 1) * kBandDegrees, 100 * rate);
        }
        out += worst.empty() ? " none\n" : "\n";
    }
    return out;
}

// Counts distinct records: a ring stalled on in five runs is one here, while RingsScanned counts
// all five plays.
int RingKinds::Stalls(const std::string& contender) const {
    const auto it = stalls_.find(contender);
    if (it == stalls_.end()) return 0;
    std::set<int> records;
    for (const Stall& s : it->second) records.insert(s.record);
    return static_cast<int>(records.size());
}

int RingKinds::RingsScanned(const std::string& contender) const {
    const auto it = ringsSeen_.find(contender);
    return it == ringsSeen_.end() ? 0 : it->second;
}

std::string RingKinds::StallReport(const std::string& contender) const {
    std::string out = fmt::format("stalls: {} waited longer than {:g} s for a window on {} of the {} rings it played",
                                  contender, kStallSeconds, Stalls(contender), RingsScanned(contender));
    const auto it = stalls_.find(contender);
    if (it == stalls_.end()) return out + "\n";
    std::map<int, float> longest;
    // A new entry starts at 0, so the first wait replaces it and later ones only raise it.
    for (const Stall& s : it->second) longest[s.record] = std::max(longest[s.record], s.wait);
    out += ":\n";
    int shown = 0;
    for (const auto& [record, wait] : longest) {
        // With 31 stalled records the loop prints 30, then "and 1 more". They come in record
        // order, not by length of wait.
        if (++shown > 30) {
            out += fmt::format("  … and {} more\n", longest.size() - 30);
            break;
        }
        const Level& r = table_[static_cast<size_t>(std::clamp(record, 0, static_cast<int>(table_.size()) - 1))];
        // Undoes the table's layout of six records a level with rings at offsets 0, 2 and 4:
        // record 16 is level 16 / 6 + 1 = 3, ring 4 / 2 + 1 = 3.
        out += fmt::format("  level {:>4} ring {} (record {}): slots [{}], {:.0f}°/s, waited {:.1f} s\n", record / 6 + 1,
                           record % 6 / 2 + 1, record, fmt::join(r.enemyPartDegrees, ","), MeanDegreesPerSecond(record),
                           wait);
    }
    return out;
}

}  // namespace glowshot::balance
