#pragma once
// The wire's vocabulary: the event types and field names the package writes
// and the collector reads, spelt exactly as they travel (the mixed case of the
// ad events included: the game's own events kept their first spelling).
#include <string_view>

namespace Zentrofa::Analytics::Wire {

// Event types.
inline constexpr std::string_view kInstall = "install";  // once per device, before its first session_start
inline constexpr std::string_view kSessionStart = "session_start";
inline constexpr std::string_view kLevelStart = "level_start";
inline constexpr std::string_view kLevelSuccess = "level_success";
inline constexpr std::string_view kLevelFailed = "level_failed";
inline constexpr std::string_view kLevelResumed = "level_resumed";  // a failed ring continued after a rewarded ad
inline constexpr std::string_view kAdDisplayed = "ad_displayed";    // the package's: carries ad_type
inline constexpr std::string_view kAdFinished = "AdFinished";       // the game's: carries Adtype and, rewarded, Success
inline constexpr std::string_view kBannerClicked = "BannerClicked";
inline constexpr std::string_view kIdfaCollected = "idfaCollected";  // the advertising id was first read
inline constexpr std::string_view kAttribution = "attribution";
inline constexpr std::string_view kScreen = "screen";
inline constexpr std::string_view kButton = "button";
inline constexpr std::string_view kPurchase = "purchase";

// Fields every record carries, in this order: type and time, then the session's defaults.
inline constexpr std::string_view kType = "type";
inline constexpr std::string_view kTime = "time";  // milliseconds since 1970, the device's clock
inline constexpr std::string_view kSid = "sid";    // the session id, new at every start of the process
inline constexpr std::string_view kAppId = "app_id";
inline constexpr std::string_view kVersion = "version";  // the app's version
inline constexpr std::string_view kOs = "os";
inline constexpr std::string_view kOsVersion = "os_version";
inline constexpr std::string_view kUdid = "udid";  // the device id: one player
inline constexpr std::string_view kIdfa = "idfa";  // the advertising id, a user property
inline constexpr std::string_view kUserId = "user_id";
inline constexpr std::string_view kAbPrefix = "ab_";  // "ab_" + test name: the device's group in that A/B test

// Event fields.
inline constexpr std::string_view kLevelId = "level_id";  // level * 100 + ring, as text
inline constexpr std::string_view kLevelDuration = "level_duration";  // seconds
inline constexpr std::string_view kScore = "score";
inline constexpr std::string_view kAdType = "ad_type";  // ad_displayed's: INTERSTITIAL, REWARDED, BANNER
inline constexpr std::string_view kAdSource = "ad_source";
inline constexpr std::string_view kAdtype = "Adtype";    // AdFinished's: Interstitial, Rewarded
inline constexpr std::string_view kSuccess = "Success";  // AdFinished's, rewarded only: 1 watched to the end, 0 not
inline constexpr std::string_view kScreenName = "screen_name";
inline constexpr std::string_view kButtonName = "button";

// The promoted columns: the stores keep these fields as columns of their own
// (ad_type and Adtype both become "ad", Success "success", the ab_ fields "ab").
inline constexpr std::string_view kColumnType = kType;
inline constexpr std::string_view kColumnTime = kTime;
inline constexpr std::string_view kColumnSid = kSid;
inline constexpr std::string_view kColumnAppId = kAppId;
inline constexpr std::string_view kColumnVersion = kVersion;
inline constexpr std::string_view kColumnOs = kOs;
inline constexpr std::string_view kColumnUdid = kUdid;
inline constexpr std::string_view kColumnLevelId = kLevelId;
inline constexpr std::string_view kColumnAd = "ad";
inline constexpr std::string_view kColumnSuccess = "success";
inline constexpr std::string_view kColumnAb = "ab";

// Ad kinds as the two ad events spell them.
inline constexpr std::string_view kInterstitialAd = "INTERSTITIAL";  // ad_type
inline constexpr std::string_view kRewardedAd = "REWARDED";
inline constexpr std::string_view kBannerAd = "BANNER";
inline constexpr std::string_view kInterstitialFinished = "Interstitial";  // Adtype
inline constexpr std::string_view kRewardedFinished = "Rewarded";

}  // namespace Zentrofa::Analytics::Wire
