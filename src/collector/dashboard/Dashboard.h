#pragma once
// The dashboard's figures, one endpoint each under /api/: the store's counts
// for one app, range of days and filters, with the rates, intervals and
// tests worked out here, the same for every store. JSON by default; each
// endpoint's table as CSV with format=csv.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collector/dashboard/AbSplit.h"
#include "collector/dashboard/BalanceModel.h"
#include "collector/store/RecordStore.h"

namespace glowshot::collector {

class Dashboard {
public:
    using Params = std::map<std::string, std::string>;
    struct Answer {
        int status = 200;
        std::string body;  // JSON or CSV, or a one-line reason when status is not 200
        std::string contentType = "application/json";
    };
    // Each A/B test's configured shares of its groups (group: weight); a test not given is split evenly.
    using Splits = AbSplits;

    Dashboard(RecordStore& store, std::optional<BalanceModel> model, Splits splits = {})
        : store_(store), model_(std::move(model)), splits_(std::move(splits)) {}

    // "counts", "apps", "daily", "active", "sessions", "funnel", "stops", "retention", "ads", "abtests",
    // "quarantine", "records". A failing store query throws StoreError.
    Answer Api(std::string_view endpoint, const Params& params);
    static bool Knows(std::string_view endpoint);

    // Session length buckets, in seconds: up to 10 s, 30 s, 1, 2, 5, 10, 30 min, then longer.
    static const std::vector<int64_t>& LengthEdges();
    // Figures of fewer players than this are drawn faint and said to be few.
    static constexpr int64_t kFewPlayers = 30;

private:
    // The app (default: the one with most records), days (default: its last 30 days) and filters.
    std::optional<DayRange> RangeOf(const Params& params, std::string& error);

    RecordStore& store_;
    std::optional<BalanceModel> model_;
    Splits splits_;
};

}  // namespace glowshot::collector
