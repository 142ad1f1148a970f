#pragma once
// The device stand-ins: an advertising identifier kept in its own file (so
// clearing the game's preferences keeps it, as on a phone), a stable device
// identifier hashed from the machine id (never the raw id), the OS API level.
#include <optional>
#include <random>
#include <string>

namespace glowshot::device {

class DeviceInfo {
public:
    static constexpr const char* kAdvertisingIdFile = "advertising_id";
    static inline int osApiLevel = 0;  // a setting; 0 where there is none

    static std::optional<std::string> AdvertisingIdentifier();
    static std::string DeviceIdentifier();
    static std::string NewUuid(std::mt19937_64& generator);
};

}  // namespace glowshot::device
