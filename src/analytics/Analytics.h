#pragma once
// The package's static facade and its scene component. Sections:
//   set-up and A/B tests · event logging · user properties · local store ·
//   upload and the component's notifications · test support
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analytics/AnalyticsBuilder.h"
#include "analytics/Settings.h"
#include "analytics/Value.h"
#include "engine/Component.h"
#include "engine/Routine.h"

namespace glowshot::device {
class HttpRequest;
}

namespace Zentrofa::Analytics {

using AdvertisingIDReceivedDelegate = std::function<void(const std::optional<std::string>& advertisingID)>;

class Analytics : public engine::Component {
public:
    static constexpr const char* USER_PROPERTIES_FILE = "zt_an_us";
    static constexpr const char* EVENT_LOG_FILE = "zt_an_el";
    static constexpr const char* API_PATH = "/eventv";
    static constexpr int API_VERSION = 5;
    static constexpr const char* kInstallLoggedKey = "INSTALL_LOGGED";
    static constexpr const char* kObjectName = "ZentrofaAnalytics";

    static AnalyticsBuilder Builder;
    static inline Analytics* instance = nullptr;

    // Set-up and A/B tests -------------------------------------------------
    static void Init(std::shared_ptr<Settings> settings);
    static int GetGroupForABTest(const std::string& abTestName);
    static ValueMap GetABTestParameters();
    static int GetAndroidVersion();
    // Returns a token for unsubscribing.
    static int SubscribeAdvertisingIDReceived(AdvertisingIDReceivedDelegate handler);
    static void UnsubscribeAdvertisingIDReceived(int token);
    // The collector URL, API_ENDPOINT followed by API_VERSION; empty when the address is unusable.
    static std::string RequestUrl();

    // Event logging -------------------------------------------------------
    static void LogEvent(const std::string& eventName);
    static void LogEvent(const std::string& eventName, const ValueMap& parameters);
    static void LogAdDisplayed(AdType adType, const std::string& source);
    static void LogAdDisplayed(AdType adType, const std::string& source, const std::string& levelID);
    static void LogLevelStarted(const std::string& levelID, const ValueMap& parameters = {});
    static void LogLevelSucceeded(const std::string& levelID, const ValueMap& parameters = {});
    static void LogLevelSucceeded(const std::string& levelID, int seconds, const ValueMap& parameters = {});
    static void LogLevelFailed(const std::string& levelID, const ValueMap& parameters = {});
    static void LogLevelFailed(const std::string& levelID, int seconds, const ValueMap& parameters = {});
    static void LogLevelResumed(const std::string& levelID, const ValueMap& parameters = {});
    static void LogAdjustAttribution(const std::string& adid, const std::string& network, const std::string& adgroup,
                                     const std::string& campaign, const std::string& creative,
                                     const std::string& clickLabel, const std::string& trackerName,
                                     const std::string& trackerToken);
    static void LogScreen(const std::string& screenName);
    static void LogButton(const std::string& screenName, const std::string& buttonName);
    static void LogPurchase(const std::string& sku, double price, const std::string& currency,
                            const std::string& receipt, const ValueMap& parameters = {});

    // User properties -----------------------------------------------------
    static void SetUserProperty(const std::string& key, Value value);
    static void SetUserID(const std::string& userID);

    // The component -------------------------------------------------------
    void Update() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;
    void OnDestroy() override;

    // State, for the demo and tests ----------------------------------------
    static const std::vector<std::string>& EventLog();
    static const ValueMap& UserProperties();
    static const std::shared_ptr<Settings>& LiveSettings();
    static const std::string& SessionId();
    static float LastPush();
    static bool IsRequestRunning();
    static int InFlightCount();
    // Waits up to the given time for the saves handed to the writer; true when
    // they are on disk. Their failure lines are written here.
    static bool WaitForSaves(double seconds);
    // Back to the state of a fresh process (tests only).
    static void ResetForTests();
    // Off: records are logged without their journal entry (a benchmark of
    // the rest of LogEvent; the journal's write is the disk's time). On by default.
    static void SetJournalingForTests(bool on);

private:
    static void LogEventInternal(const std::string& eventName, const ValueMap& parameters);
    static ValueMap RemoveReservedKeys(const ValueMap& parameters);
    static bool isReservedKey(const std::string& key);
    // What a reserved key is kept for ("SYSTEM USAGE", "AB TESTS"), or null.
    static const char* ReservedFor(const std::string& key);
    static const ValueMap& SessionDefaults();
    static void LogInitialEvents();
    static void SetReservedKeywords();
    static void FixDecimalSeparator();
    static void LoadUserProperties();
    static void LoadEventLog();
    static void SaveUserProperties();
    static void SaveEventLog();
    static void RenumberJournal(uint64_t newest);
    static void WriteBatchLine();
    static void LevelEvent(std::string_view name, const std::string& levelID, const ValueMap& parameters,
                           std::optional<int> seconds);

    // Records wait, none is in flight, and the collector may be asked now.
    static bool UploadCanStart();
    // At quit: the request in flight and what waits behind it, within QuitWaitSeconds.
    void SendBeforeQuitting();
    // At quit where the platform sends after the page is gone: what is left, as one request.
    static void SendLastWord();

    engine::Routine CollectAdvertisingIdentifier();
    engine::Routine APIRequest();
    // The second step of an upload, once its request has an answer.
    void FinishRequest();
};

}  // namespace Zentrofa::Analytics
