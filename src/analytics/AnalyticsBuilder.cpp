/*
 * Fills one shared Settings object through chainable setters, then Build completes it and passes
 * it to Analytics::Init.
 */
#include "analytics/AnalyticsBuilder.h"

#include "analytics/Analytics.h"
#include "analytics/PlatformServices.h"

namespace Zentrofa::Analytics {

AnalyticsBuilder& AnalyticsBuilder::SetLogLevel(LogLevel logLevel) {
    // Init keeps this same object, so a level set after Build still changes which lines are
    // logged.
    settings_->LogLevel = logLevel;
    return *this;
}

AnalyticsBuilder& AnalyticsBuilder::SetAbTests(std::shared_ptr<std::vector<ABTest>> abTests) {
    // Analytics loops over the list without a null check, so null becomes an empty list.
    settings_->ABTests = abTests ? std::move(abTests) : std::make_shared<std::vector<ABTest>>();
    return *this;
}

AnalyticsBuilder& AnalyticsBuilder::SetBundleIdentifier(std::string bundleIdentifier) {
    settings_->BundleIdentifier = std::move(bundleIdentifier);
    return *this;
}

AnalyticsBuilder& AnalyticsBuilder::SetCollector(std::string baseAddress, std::string caFile) {
    settings_->CollectorBaseAddress = std::move(baseAddress);
    settings_->CaFile = std::move(caFile);
    return *this;
}

void AnalyticsBuilder::Build() {
    // Only an absent value is filled in; an empty string stays.
    if (!settings_->BundleIdentifier) settings_->BundleIdentifier = Services().ApplicationIdentifier();
    if (!settings_->BundleVersion) settings_->BundleVersion = Services().ApplicationVersion();
    if (!settings_->DeviceIdentifier) settings_->DeviceIdentifier = Services().DeviceIdentifier();
    // Init returns at once when an instance exists, so a second Build starts nothing.
    Analytics::Init(settings_);
}

}  // namespace Zentrofa::Analytics
