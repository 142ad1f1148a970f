#pragma once
// The package's configuration. The package keeps a reference to the very
// object the builder holds, so later builder calls change the running package.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analytics/ABTest.h"
#include "analytics/Value.h"

namespace Zentrofa::Analytics {

// Lower is more talkative.
enum class LogLevel : int32_t { DEBUG = 0, WARNING = 1, ERROR = 2, FATAL = 3 };

enum class AdType : int32_t { INTERSTITIAL = 0, REWARDED = 1, BANNER = 2 };
const char* ToString(AdType type);

class Settings {
public:
    float PushInterval = 3;  // seconds between upload starts
    std::optional<std::string> BundleIdentifier;
    std::optional<std::string> BundleVersion;
    std::optional<std::string> DeviceIdentifier;
    Zentrofa::Analytics::LogLevel LogLevel = Zentrofa::Analytics::LogLevel::WARNING;
    std::shared_ptr<std::vector<ABTest>> ABTests = std::make_shared<std::vector<ABTest>>();
    // Written into the user properties at every start-up.
    ValueMap& InitProperties() { return initProperties_; }
    const ValueMap& InitProperties() const { return initProperties_; }

    // Where the records go: an https origin; the path is the package's own.
    // Empty: no collector, the records stay on disk.
    std::string CollectorBaseAddress;
    std::string CaFile;                  // extra trust for a local collector; empty: the system's
    double ConnectTimeoutSeconds = 10;   // seconds, the TLS handshake included; the package sets none, the client must
    // A request is given up only when it stalls: fewer than StallBytesPerSecond
    // move for StallSeconds in a row. A slow collector or a slow link still gets
    // through, however long the whole transfer takes.
    long StallBytesPerSecond = 1024;     // bytes/s: below a slow mobile link
    long StallSeconds = 60;              // seconds: a collector that thinks for half a minute is waited for
    // seconds: once the whole batch is sent, the answer is waited for this
    // long, however quiet the collector is meanwhile (it may be storing a
    // large batch). After a second such time-out in a row the gap before the
    // next attempt doubles with each one, to at most an hour.
    double AnswerWaitSeconds = 300;
    // One request carries at most this much of the log, from its front; the
    // rest follows as soon as the collector confirms it. A 413 ("too large")
    // halves the records of the next requests for the rest of the process.
    size_t MaxBatchRecords = 10000;      // records: a tenth of what the collector takes in one batch
    size_t MaxBatchBytes = 4u << 20;     // bytes of the form body: a phone builds and holds no more at a time
    double QuitWaitSeconds = 2;          // how long quitting waits for the upload it starts or finds in flight
    double QuitSaveWaitSeconds = 3;      // seconds quitting waits for the last save; the journal holds the rest

private:
    ValueMap initProperties_;
};

}  // namespace Zentrofa::Analytics
