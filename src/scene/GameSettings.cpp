/*
 * Turns the settings JSON into a checked GameSettings and passes its values on to the services.
 * Load finds and reads the resource, then leaves the text to Parse, which fills a
 * default-constructed GameSettings field by field and stops at the first problem. A failure comes
 * back as an empty optional with one line in error, so a caller gets either a complete set of
 * values or none. Apply is a separate step that writes process-wide statics; the ad units are not
 * among them, as the scene takes those when it is built.
 */
#include "scene/GameSettings.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include <fmt/format.h>
#include <climits>
#include <filesystem>

#include "analytics/Analytics.h"
#include "analytics/CollectorAddress.h"
#include "engine/Resources.h"
#include "device/Attribution.h"
#include "device/DeviceInfo.h"
#include "services/AnalyticsManager.h"

namespace glowshot {

namespace {

bool IsAdUnitId(const std::string& id) {
    // Whatever the ads network issues; only what would break a request or a log line is refused.
    return !id.empty() && std::none_of(id.begin(), id.end(), [](char c) {
        // Where char is signed, the bytes of a UTF-8 letter are negative and would count as below
        // the space: 0xC3 is -61 as signed but 195 here, so it passes.
        const auto u = static_cast<unsigned char>(c);
        return u <= ' ' || u == 0x7F;
    });
}

// The first name in the object that is not one of the known ones, if any.
std::optional<std::string> UnknownField(const nlohmann::json& object, std::initializer_list<const char*> known) {
    for (const auto& item : object.items()) {
        // The comparison is by content, as key() is a std::string. The library's default object
        // keeps its keys sorted, so of several unknown names the alphabetically first is reported.
        if (std::none_of(known.begin(), known.end(), [&](const char* k) { return item.key() == k; })) return item.key();
    }
    return std::nullopt;
}

}  // namespace

std::optional<GameSettings> GameSettings::Load(std::string& error) {
    const std::string path = engine::Resources::PathOf(kResourceName);
    if (path.empty()) {
        // No file gives the defaults; a folder (or anything else) in its place is a mistake.
        const auto expected = std::filesystem::path(engine::Resources::root()) / (std::string(kResourceName) + ".json");
        // With an error code, exists does not throw; a path that cannot be examined counts as
        // absent and gives the defaults.
        std::error_code ec;
        if (std::filesystem::exists(expected, ec)) {
            error = "settings " + expected.string() + ": not a file";
            return std::nullopt;
        }
        return GameSettings{};
    }
    const auto text = engine::Resources::LoadText(kResourceName);
    if (!text) {
        error = "settings " + path + ": unreadable";
        return std::nullopt;
    }
    return Parse(*text, path, error);
}

std::optional<GameSettings> GameSettings::Parse(const std::string& text, const std::string& fileName,
                                                std::string& error) {
    // The last argument turns exceptions off, so malformed text comes back as a discarded value
    // and is tested below.
    const auto doc = nlohmann::json::parse(text, nullptr, false);
    auto fail = [&](const std::string& what) -> std::optional<GameSettings> {
        error = "settings " + fileName + ": " + what;
        return std::nullopt;
    };
    if (doc.is_discarded()) return fail("not valid JSON");
    if (!doc.is_object()) return fail("not a JSON object");
    // An unknown name is an error rather than ignored, since a misspelt field would otherwise
    // leave its default in force unnoticed. The {:?} format quotes and escapes the name, which
    // keeps the message on one line.
    if (auto field = UnknownField(doc, {"packageName", "collector", "caFile", "osApiLevel", "attribution", "adUnits"})) {
        return fail(fmt::format("unknown field {:?}", *field));
    }
    GameSettings s;
    // An absent field counts as success and leaves the default in place. Only a present value of
    // another type fails, and that includes null.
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
    // The default is not empty, so only an explicit "" in the file gets here.
    if (s.packageName.empty()) return fail("field \"packageName\" must not be empty");
    if (const auto problem = Zentrofa::Analytics::CollectorAddress::Problem(s.collector);
        !s.collector.empty() && !problem.empty()) {
        return fail("field \"collector\" " + problem);
    }
    // The error-code form returns false instead of throwing, so a missing file, a folder and an
    // unreadable path all give the same message. A relative path is taken from the working
    // directory.
    if (std::error_code ec; !s.caFile.empty() && !std::filesystem::is_regular_file(s.caFile, ec)) {
        return fail(fmt::format("field \"caFile\": no such file {:?}", s.caFile));
    }
    if (doc.contains("osApiLevel")) {
        const auto& level = doc["osApiLevel"];
        // A number written as 30.0 is a floating-point value to the parser and is refused, as is
        // one too large for 64 bits.
        if (!level.is_number_integer()) return fail("field \"osApiLevel\" must be an integer");
        // 0 means none; anything beyond the 32-bit level the records carry would wrap.
        const bool inRange = level.is_number_unsigned() ? level.get<uint64_t>() <= INT_MAX
                                                        : level.get<int64_t>() >= 0 && level.get<int64_t>() <= INT_MAX;
        // The check runs on the 64-bit value before it is narrowed: 2147483648 fails as unsigned,
        // -1 fails as signed, and 2147483647 is the last one accepted.
        if (!inRange) return fail("field \"osApiLevel\" must be from 0 to 2147483647, not " + level.dump());
        s.osApiLevel = level.get<int>();
    }
    if (doc.contains("adUnits")) {
        const auto& units = doc["adUnits"];
        if (!units.is_object()) return fail("field \"adUnits\" must be an object");
        if (auto field = UnknownField(units, {"iosRewardedId", "androidRewardedId", "iosInterstitialId",
                                              "androidInterstitialId", "iosBannerId", "androidBannerId"})) {
            return fail(fmt::format("unknown field {:?}", "adUnits." + *field));
        }
        AdUnitIds& ids = s.adUnits;
        for (auto [field, into] : {std::pair{"iosRewardedId", &ids.iosRewardedId},
                                   std::pair{"androidRewardedId", &ids.androidRewardedId},
                                   std::pair{"iosInterstitialId", &ids.iosInterstitialId},
                                   std::pair{"androidInterstitialId", &ids.androidInterstitialId},
                                   std::pair{"iosBannerId", &ids.iosBannerId},
                                   std::pair{"androidBannerId", &ids.androidBannerId}}) {
            // A field left out keeps its default from AdUnitIds, and that default goes through the
            // same check. Without an adUnits object none of this runs.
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
    // An empty collector leaves the builder as it was, so it does not undo one set by an earlier
    // call, and caFile has an effect only together with a collector. The other assignments
    // overwrite even with defaults.
    if (!collector.empty()) Zentrofa::Analytics::Analytics::Builder.SetCollector(collector, caFile);
    device::DeviceInfo::osApiLevel = osApiLevel;
    device::Attribution::text = attribution;
}

}  // namespace glowshot
