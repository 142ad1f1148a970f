#include "scene/GameSettings.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "analytics/Analytics.h"
#include "analytics/CollectorAddress.h"
#include "engine/Resources.h"
#include "platform/Attribution.h"
#include "platform/DeviceInfo.h"
#include "services/AnalyticsManager.h"

namespace glowshot {

namespace {

bool IsAdUnitId(const std::string& id) {
    // Whatever the ads network issues; only what would break a request or a log line is refused.
    return !id.empty() && std::none_of(id.begin(), id.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= ' ' || u == 0x7F;
    });
}

}  // namespace

std::optional<GameSettings> GameSettings::Load(std::string& error) {
    const std::string path = engine::Resources::PathOf(kResourceName);
    if (path.empty()) return GameSettings{};
    const auto text = engine::Resources::LoadText(kResourceName);
    if (!text) {
        error = "settings " + path + ": unreadable";
        return std::nullopt;
    }
    return Parse(*text, path, error);
}

std::optional<GameSettings> GameSettings::Parse(const std::string& text, const std::string& fileName,
                                                std::string& error) {
    const auto doc = nlohmann::json::parse(text, nullptr, false);
    auto fail = [&](const std::string& what) -> std::optional<GameSettings> {
        error = "settings " + fileName + ": " + what;
        return std::nullopt;
    };
    if (doc.is_discarded()) return fail("not valid JSON");
    if (!doc.is_object()) return fail("not a JSON object");
    GameSettings s;
    auto text_ = [&](const nlohmann::json& in, const char* field, std::string& into) {
        if (!in.contains(field)) return true;
        if (!in[field].is_string()) return false;
        into = in[field].get<std::string>();
        return true;
    };
    for (auto [field, into] : {std::pair{"packageName", &s.packageName}, std::pair{"collector", &s.collector},
                               std::pair{"caFile", &s.caFile}, std::pair{"attribution", &s.attribution}}) {
        if (!text_(doc, field, *into)) return fail(std::string("field \"") + field + "\" must be a string");
    }
    if (s.packageName.empty()) return fail("field \"packageName\" must not be empty");
    if (const auto problem = Zentrofa::Analytics::CollectorAddress::Problem(s.collector);
        !s.collector.empty() && !problem.empty()) {
        return fail("field \"collector\" " + problem);
    }
    if (doc.contains("osApiLevel")) {
        if (!doc["osApiLevel"].is_number_integer()) return fail("field \"osApiLevel\" must be an integer");
        s.osApiLevel = doc["osApiLevel"].get<int>();
    }
    if (doc.contains("adUnits")) {
        const auto& units = doc["adUnits"];
        if (!units.is_object()) return fail("field \"adUnits\" must be an object");
        AdUnitIds& ids = s.adUnits;
        for (auto [field, into] : {std::pair{"iosRewardedId", &ids.iosRewardedId},
                                   std::pair{"androidRewardedId", &ids.androidRewardedId},
                                   std::pair{"iosInterstitialId", &ids.iosInterstitialId},
                                   std::pair{"androidInterstitialId", &ids.androidInterstitialId},
                                   std::pair{"iosBannerId", &ids.iosBannerId},
                                   std::pair{"androidBannerId", &ids.androidBannerId}}) {
            if (!text_(units, field, *into) || !IsAdUnitId(*into)) {
                return fail(std::string("field \"adUnits.") + field +
                            "\" must be an identifier without spaces or control characters");
            }
        }
    }
    return s;
}

void GameSettings::Apply() const {
    AnalyticsManager::packageName = packageName;
    if (!collector.empty()) Zentrofa::Analytics::Analytics::Builder.SetCollector(collector, caFile);
    platform::DeviceInfo::osApiLevel = osApiLevel;
    platform::Attribution::text = attribution;
}

}  // namespace glowshot
