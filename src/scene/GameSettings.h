#pragma once
// The settings an operator changes, from assets/settings.json: the ad unit
// identifiers, the package name, the collector and its CA file, the OS API
// level and the attribution text. A bad field stops start-up with one line.
#include <optional>
#include <string>

#include "services/AdManager.h"

namespace glowshot {

struct GameSettings {
    std::string packageName = "com.glowshot.game";
    std::string collector;  // https origin; empty keeps the events on disk
    std::string caFile;
    int osApiLevel = 0;
    std::string attribution;
    AdUnitIds adUnits;

    static constexpr const char* kResourceName = "settings";
    // Reads the settings resource; a missing resource gives the defaults.
    static std::optional<GameSettings> Load(std::string& error);
    static std::optional<GameSettings> Parse(const std::string& text, const std::string& fileName, std::string& error);
    // Hands the values to the services that use them.
    void Apply() const;
};

}  // namespace glowshot
