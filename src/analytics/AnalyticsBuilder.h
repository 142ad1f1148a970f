#pragma once
#include <memory>
#include <vector>

#include "analytics/Settings.h"

namespace Zentrofa::Analytics {

// Builds the settings in one chain and starts the package.
class AnalyticsBuilder {
public:
    AnalyticsBuilder& SetLogLevel(LogLevel logLevel);
    // Keeps the list itself: later changes to it reach the running package.
    AnalyticsBuilder& SetAbTests(std::shared_ptr<std::vector<ABTest>> abTests);
    AnalyticsBuilder& SetBundleIdentifier(std::string bundleIdentifier);
    AnalyticsBuilder& SetCollector(std::string baseAddress, std::string caFile = {});
    // Fills in what is absent (application id and version, device id) and starts the package.
    void Build();

    const std::shared_ptr<Settings>& settings() const { return settings_; }
    void Reset() { settings_ = std::make_shared<Settings>(); }

private:
    std::shared_ptr<Settings> settings_ = std::make_shared<Settings>();
};

}  // namespace Zentrofa::Analytics
