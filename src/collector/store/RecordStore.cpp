/*
 * Opens the store that the settings name and holds the arithmetic that turns a store's rows into
 * dashboard figures. OpenStore picks the backend by the URL's prefix, preparing the folder for
 * SQLite or the endpoint and password for ClickHouse, and reports failure as null with a reason.
 * SessionsOf and ActiveOf compute from plain lists and touch no store. GroupIn and SortGroups go
 * together: groups are gathered first and put in order once at the end.
 */
#include "collector/store/RecordStore.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "collector/store/ClickHouseStore.h"
#include "collector/store/SqliteStore.h"

namespace glowshot::collector {

namespace {

bool ReadSecret(const std::string& path, std::string& secret, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = fmt::format("cannot read the password file {:?}", path);
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    // Only line breaks at the end are cut, so a file that ends in one still gives the bare
    // password; spaces stay part of it.
    secret = text.str();
    while (!secret.empty() && (secret.back() == '\n' || secret.back() == '\r')) secret.pop_back();
    return true;
}

}  // namespace

SessionFigures SessionsOf(std::vector<int64_t> lengths, int64_t playerDays, const std::vector<int64_t>& edgesSeconds) {
    SessionFigures f;
    f.edgesSeconds = edgesSeconds;
    f.buckets.assign(edgesSeconds.size() + 1, 0);
    f.sessions = static_cast<int64_t>(lengths.size());
    f.playerDays = playerDays;
    // Without sessions the rank below would index before the first element, so the percentiles
    // stay 0 and the buckets are all zero.
    if (lengths.empty()) return f;
    std::sort(lengths.begin(), lengths.end());
    // The smallest length with at least that share of the sessions at or below it.
    auto rank = [&](int percent) { return lengths[(lengths.size() * static_cast<size_t>(percent) + 99) / 100 - 1]; };
    // The rank rounds up: of ten sorted lengths the median is the fifth, (500 + 99) / 100 - 1 =
    // index 4, and the 90th percentile the ninth. A single length is both.
    f.medianMs = rank(50);
    f.p90Ms = rank(90);
    for (const int64_t len : lengths) {
        // Edges must ascend. A length equal to an edge belongs to the bucket after it: with a
        // first edge of 60 s, 60000 ms goes to bucket 1 and 59999 ms to bucket 0.
        size_t b = 0;
        while (b < edgesSeconds.size() && len >= edgesSeconds[b] * 1000) ++b;
        ++f.buckets[b];
    }
    return f;
}

// The pairs must be grouped by player with days ascending, since only the neighbouring pair is
// compared to notice a new player. A range that ends before it starts gives an empty list.
std::vector<ActiveDay> ActiveOf(const DayRange& range, const std::vector<std::pair<uint64_t, int64_t>>& playerDays) {
    const int64_t span = range.toDay - range.fromDay + 1;
    std::vector<ActiveDay> out(static_cast<size_t>(std::max<int64_t>(span, 0)));
    for (int64_t i = 0; i < span; ++i) out[static_cast<size_t>(i)].day = range.fromDay + i;
    // Each player counts once a day in each window their days reach: the windows' days as runs.
    constexpr std::array<int64_t, 3> kWindow = {1, 7, 30};
    constexpr std::array<int64_t ActiveDay::*, 3> kField = {&ActiveDay::daily, &ActiveDay::weekly, &ActiveDay::monthly};
    std::array<int64_t, 3> covered{};  // the last day each window already counted this player on
    for (size_t i = 0; i < playerDays.size(); ++i) {
        if (i == 0 || playerDays[i].first != playerDays[i - 1].first) covered.fill(INT64_MIN / 2);
        const int64_t day = playerDays[i].second;
        for (size_t w = 0; w < 3; ++w) {
            // An active day counts for itself and the window's following days, less those already
            // counted. For the range 100 to 110 and a player active on 98 and 102, the weekly
            // window first counts 100 to 104, then only 105 to 108.
            const int64_t from = std::max({day, covered[w] + 1, range.fromDay});
            const int64_t to = std::min(day + kWindow[w] - 1, range.toDay);
            for (int64_t d = from; d <= to; ++d) ++(out[static_cast<size_t>(d - range.fromDay)].*kField[w]);
            covered[w] = std::max(covered[w], day + kWindow[w] - 1);
        }
    }
    return out;
}

// The reference points into the vector, so it holds only until another group is added or the list
// is sorted.
GroupFigures& GroupIn(std::vector<GroupFigures>& groups, const std::string& test, int64_t group) {
    auto it = std::find_if(groups.begin(), groups.end(), [&](const GroupFigures& g) { return g.test == test && g.group == group; });
    if (it != groups.end()) return *it;
    groups.push_back({test, group, 0, {}, {}, {}, {}});
    return groups.back();
}

void SortGroups(std::vector<GroupFigures>& groups) {
    std::sort(groups.begin(), groups.end(),
              [](const GroupFigures& a, const GroupFigures& b) { return std::tie(a.test, a.group) < std::tie(b.test, b.group); });
    for (GroupFigures& g : groups) {
        std::sort(g.cohorts.begin(), g.cohorts.end(), [](const Cohort& a, const Cohort& b) { return a.day < b.day; });
    }
}

// Makes the folder and any missing parents the owner's alone (0700); an existing folder is left as it is.
bool MakeFolder(const std::filesystem::path& folder, std::string& error) {
    // The recursion ends here for a relative path, whose topmost parent is empty; a bare file name
    // needs no folder at all.
    if (folder.empty()) return true;
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return true;
    if (!MakeFolder(folder.parent_path(), error)) return false;
    // EEXIST is no failure, as another process may have made the folder since the check above.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = fmt::format("cannot make the folder {:?}: {}", folder.string(), std::strerror(errno));
        return false;
    }
    return true;
}

std::unique_ptr<RecordStore> OpenStore(const StoreSettings& settings, std::string& error, bool* damaged) {
    if (damaged) *damaged = false;
    const std::string& url = settings.url;
    if (url == "sqlite" || url.rfind("sqlite:", 0) == 0) {
        std::string path = url == "sqlite" ? (std::filesystem::path(settings.dataDir) / "records.sqlite").string()
                                           : url.substr(7);
        // Reached by "sqlite:" with nothing after the colon.
        if (path.empty()) {
            error = "--store sqlite: names no file";
            return nullptr;
        }
        const auto folder = std::filesystem::path(path).parent_path();
        if (!MakeFolder(folder, error)) return nullptr;
        // The data folder holds the store alone: the owner's, however it was made.
        if (url == "sqlite") chmod(folder.c_str(), 0700);
        SqliteOptions options;
        options.checkEveryPage = settings.checkStore;
        std::unique_ptr<RecordStore> store = SqliteStore::Open(path, error, options, damaged);
        return store;
    }
    // The prefix covers clickhouse and clickhouses alike; Parse decides whether the rest is
    // acceptable.
    if (url.rfind("clickhouse", 0) == 0) {
        ClickHouseEndpoint endpoint;
        if (!ClickHouseEndpoint::Parse(url, endpoint, error)) {
            error = "--store " + error;
            return nullptr;
        }
        // The file is read only when one is named, and its content then replaces any password in
        // the endpoint.
        if (!settings.passwordFile.empty() && !ReadSecret(settings.passwordFile, endpoint.password, error)) return nullptr;
        endpoint.caFile = settings.caFile;
        std::unique_ptr<RecordStore> store = ClickHouseStore::Open(endpoint, {settings.groupRows, settings.groupWaitMs}, error);
        return store;
    }
    error = "--store must be sqlite, sqlite:FILE, clickhouse://host:port/db or clickhouses://host:port/db";
    return nullptr;
}

}  // namespace glowshot::collector
