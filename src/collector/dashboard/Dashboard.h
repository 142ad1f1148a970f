#pragma once
// The dashboard's figures as JSON, one endpoint each under /api/: the
// store's counts for one app and range of days, with the rates and their
// 95 % intervals worked out here, the same for every store.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "collector/dashboard/BalanceModel.h"
#include "collector/store/RecordStore.h"

namespace glowshot::collector {

class Dashboard {
public:
    using Params = std::map<std::string, std::string>;
    struct Answer {
        int status = 200;
        std::string body;  // JSON, or a one-line reason when status is not 200
        std::string contentType = "application/json";
    };

    Dashboard(RecordStore& store, std::optional<BalanceModel> model) : store_(store), model_(std::move(model)) {}

    // "counts", "apps", "daily", "sessions", "funnel", "stops", "retention", "ads", "abtests", "records", "quarantine".
    // A failing store query throws StoreError.
    Answer Api(std::string_view endpoint, const Params& params);
    static bool Knows(std::string_view endpoint);

    // Session length buckets, in seconds: up to 10 s, 30 s, 1, 2, 5, 10, 30 min, then longer.
    static const std::vector<int64_t>& LengthEdges();

private:
    // The app (default: the one with most records) and days (default: its last 30 days).
    std::optional<DayRange> RangeOf(const Params& params, std::string& error);

    RecordStore& store_;
    std::optional<BalanceModel> model_;
};

}  // namespace glowshot::collector
