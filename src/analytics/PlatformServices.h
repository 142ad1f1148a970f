#pragma once
// What the package asks of the device: clock, identifiers, randomness and
// the advertising identifier. Tests replace it to pin the record text.
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Zentrofa::Analytics {

class PlatformServices {
public:
    virtual ~PlatformServices() = default;
    // Milliseconds since 1970-01-01 UTC.
    virtual int64_t NowMillis();
    // A new random identifier, 36 characters with hyphens.
    virtual std::string NewUuid();
    // Uniform in [0, 1], both ends possible.
    virtual float Random01();
    virtual std::string ApplicationIdentifier();
    virtual std::string ApplicationVersion();
    virtual std::string DeviceIdentifier();
    // The OS API level; 0 or less when unknown.
    virtual int OsApiLevel();
    // The advertising identifier, if the device has one.
    virtual std::optional<std::string> AdvertisingIdentifier();
};

PlatformServices& Services();
// Installs other services (tests); null restores the device's own.
void SetServices(std::unique_ptr<PlatformServices> services);

}  // namespace Zentrofa::Analytics
