#include "analytics/Analytics.h"

#include <clocale>
#include <filesystem>
#include <locale>

#include "analytics/CollectorAddress.h"
#include "analytics/EventJournal.h"
#include "analytics/FormEncoder.h"
#include "analytics/LocalStore.h"
#include "analytics/PlatformServices.h"
#include "analytics/RecordWriter.h"
#include "analytics/StoreWriter.h"
#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/GameObject.h"
#include "engine/PlayerPrefs.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "platform/HttpRequest.h"

namespace Zentrofa::Analytics {

using engine::Debug;
using engine::LogKind;

AnalyticsBuilder Analytics::Builder;

namespace {

std::string SessionIdFromUuid(std::string uuid) {
    std::erase(uuid, '-');
    return uuid;
}

// The disk side of the store: the journal, and the thread that writes the
// files and flushes the journal (made second, so it stops first).
struct Store {
    EventJournal journal;
    StoreWriter writer{[this] { journal.SyncIfGrown(); }};
};

// The facade's static state, made when the facade is first used.
struct State {
    std::optional<ValueMap> defaultParameters;
    ValueMap userProperties;
    std::vector<std::string> eventLog;
    std::vector<std::string> reservedKeywords;
    std::shared_ptr<Settings> settings;
    float lastPush = 0;  // game time: the latest upload's start, or the end of the latest failed one
    std::string sessionId = SessionIdFromUuid(Services().NewUuid());
    bool isRequestRunning = false;
    float initialPushInterval = 0;
    int androidVersion = -1;
    std::vector<std::pair<int, AdvertisingIDReceivedDelegate>> advertisingIdReceived;
    int nextToken = 1;
    // The upload in flight: its records and its request.
    std::vector<std::string> copyOfEvents;
    std::unique_ptr<glowshot::platform::HttpRequest> www;
    std::unique_ptr<Store> store;  // made at the first save or load
    RecordWriter recordWriter{[] { return Services().NewUuid(); }};
    bool journalFailing = false;   // its line is written once per run of failures
};

State& S() {
    static State state;
    return state;
}

// A line goes out when the live level is at most its gate; before Init, always.
void Line(LogLevel gate, LogKind kind, const std::string& text) {
    const auto& settings = S().settings;
    if (settings && static_cast<int>(settings->LogLevel) > static_cast<int>(gate)) return;
    Debug::Write(kind, text);
}
void ErrorLine(const std::string& text) { Line(LogLevel::ERROR, LogKind::Error, text); }
void AlwaysError(const std::string& text) { Line(LogLevel::FATAL, LogKind::Error, text); }
void DebugInfo(const std::string& text) { Line(LogLevel::DEBUG, LogKind::Info, text); }

std::string FilePath(const char* name) {
    return engine::Application::persistentDataPath() + "/" + name;
}

Store& TheStore() {
    auto& store = S().store;
    if (!store) store = std::make_unique<Store>();
    return *store;
}

// Lines of saves that failed on the writer, written on the main thread.
void ReportSaveFailures() {
    if (!S().store) return;
    for (const std::string& line : S().store->writer.TakeErrors()) AlwaysError(line);
}

// The names under AnalyticsReservedFields; none are declared today.
const std::vector<std::string>& AnalyticsReservedFields() {
    static const std::vector<std::string> fields;
    return fields;
}

}  // namespace

const char* ToString(AdType type) {
    switch (type) {
        case AdType::INTERSTITIAL: return "INTERSTITIAL";
        case AdType::REWARDED: return "REWARDED";
        case AdType::BANNER: return "BANNER";
    }
    return "INTERSTITIAL";
}

// Set-up and A/B tests ------------------------------------------------------

void Analytics::Init(std::shared_ptr<Settings> settings) {
    if (instance) return;
    if (!settings) settings = std::make_shared<Settings>();
    State& s = S();
    s.settings = std::move(settings);
    s.initialPushInterval = s.settings->PushInterval;
    if (s.settings->CollectorBaseAddress.empty()) {
        DebugInfo("analytics: no collector address; events are kept on disk");
    } else if (const std::string problem = CollectorAddress::Problem(s.settings->CollectorBaseAddress);
               !problem.empty()) {
        AlwaysError("analytics: the collector address " + problem + "; events are kept but not sent");
    }
    engine::Scene* scene = engine::Scene::Current();
    if (!scene) {
        AlwaysError("analytics: no running scene to start in");
        return;
    }
    scene->Build([&] {
        engine::GameObject& object = scene->CreateObject(kObjectName);
        object.dontDestroyOnLoad = true;
        instance = &object.AddComponent<Analytics>();
    });
    FixDecimalSeparator();
    LoadUserProperties();
    if (!s.settings->InitProperties().empty()) {
        for (const auto& [key, value] : s.settings->InitProperties()) s.userProperties.Set(key, value);
        SaveUserProperties();
    }
    LoadEventLog();
    LogInitialEvents();
    SetReservedKeywords();
    instance->StartCoroutine(instance->CollectAdvertisingIdentifier());
}

void Analytics::FixDecimalSeparator() {
    // Only the numeric part of the locale: "." as the decimal separator for
    // every number read or written on this thread, the rest as the device has it.
    std::setlocale(LC_NUMERIC, "C");
    try {
        std::locale::global(std::locale(std::locale(), std::locale::classic(), std::locale::numeric));
    } catch (const std::exception&) {
    }
}

std::string Analytics::RequestUrl() {
    const auto& settings = S().settings;
    if (!settings) return {};
    const std::string& base = settings->CollectorBaseAddress;
    if (!CollectorAddress::Usable(base)) return {};
    return CollectorAddress::Origin(base) + API_PATH + std::to_string(API_VERSION);
}

int Analytics::GetAndroidVersion() {
    State& s = S();
    if (s.androidVersion <= 0) s.androidVersion = Services().OsApiLevel();
    return s.androidVersion;
}

int Analytics::GetGroupForABTest(const std::string& abTestName) {
    const auto& settings = S().settings;
    if (settings) {
        for (ABTest& test : *settings->ABTests) {
            if (test.Name == abTestName) return test.GroupID();
        }
    }
    ErrorLine("AB Test not found: " + abTestName);
    return -1;
}

ValueMap Analytics::GetABTestParameters() {
    ValueMap parameters;
    if (const auto& settings = S().settings) {
        for (ABTest& test : *settings->ABTests) parameters.Set("ab_" + test.Name, Value(int32_t{test.GroupID()}));
    }
    return parameters;
}

int Analytics::SubscribeAdvertisingIDReceived(AdvertisingIDReceivedDelegate handler) {
    State& s = S();
    s.advertisingIdReceived.emplace_back(s.nextToken, std::move(handler));
    return s.nextToken++;
}

void Analytics::UnsubscribeAdvertisingIDReceived(int token) {
    std::erase_if(S().advertisingIdReceived, [&](const auto& entry) { return entry.first == token; });
}

engine::Routine Analytics::CollectAdvertisingIdentifier() {
    co_await engine::NextFrame{};  // the service answers later, on the main thread
    const std::optional<std::string> id = Services().AdvertisingIdentifier();
    State& s = S();
    if (id) {
        const Value* stored = s.userProperties.Find("idfa");
        const auto* text = stored ? std::get_if<std::string>(&stored->kind) : nullptr;
        if (!text || *text != *id) {
            s.userProperties.Set("idfa", Value(*id));
            SaveUserProperties();
            LogEvent("idfaCollected");
        }
    }
    const auto handlers = s.advertisingIdReceived;  // a handler may unsubscribe
    for (const auto& [token, handler] : handlers) handler(id);
}

// Event logging -------------------------------------------------------------

void Analytics::LogEvent(const std::string& eventName) { LogEventInternal(eventName, {}); }

void Analytics::LogEvent(const std::string& eventName, const ValueMap& parameters) {
    LogEventInternal(eventName, RemoveReservedKeys(parameters));
}

void Analytics::LogEventInternal(const std::string& eventName, const ValueMap& parameters) {
    if (!instance) {
        ErrorLine("Please initialise Analytics first");
        return;
    }
    auto invalid = [](const std::string& key, const Value& value) {
        ErrorLine("Analytics property : " + key + " has invalid type of: " + value.TypeName());
    };
    RecordWriter& record = S().recordWriter;  // reused: its buffers stay grown
    record.Clear();
    record.AddAll(GetDefaultParameters(eventName), invalid);
    record.AddAll(GetABTestParameters(), invalid);
    record.AddAll(S().userProperties, invalid);
    record.AddAll(parameters, invalid);
    State& s = S();
    std::string text = record.Text();
    // On disk before anyone hears of it: a record that was logged survives a kill.
    std::string error;
    if (TheStore().journal.Append(text, error)) {
        s.journalFailing = false;
    } else if (!std::exchange(s.journalFailing, true)) {
        AlwaysError("SaveEventLog: " + error);
    }
    s.eventLog.push_back(std::move(text));
    DebugInfo(s.eventLog.back());
}

const ValueMap& Analytics::GetDefaultParameters(const std::string& eventName) {
    State& s = S();
    const Value time(int64_t{Services().NowMillis()});
    if (s.defaultParameters) {
        s.defaultParameters->Set("type", Value(eventName));
        s.defaultParameters->Set("time", time);
        return *s.defaultParameters;
    }
    ValueMap& d = s.defaultParameters.emplace();
    const Settings& settings = *s.settings;
    d.Set("type", Value(eventName));
    d.Set("time", time);
    d.Set("sid", Value(s.sessionId));
    d.Set("app_id", settings.BundleIdentifier ? Value(*settings.BundleIdentifier) : Value());
    d.Set("version", settings.BundleVersion ? Value(*settings.BundleVersion) : Value());
    d.Set("os", Value("android"));
    d.Set("os_version", Value(int32_t{GetAndroidVersion()}));
    d.Set("udid", settings.DeviceIdentifier ? Value(*settings.DeviceIdentifier) : Value());
    return d;
}

ValueMap Analytics::RemoveReservedKeys(const ValueMap& parameters) {
    ValueMap kept;
    for (const auto& [key, value] : parameters) {
        if (!isReservedKey(key)) kept.Set(key, value);
    }
    return kept;
}

bool Analytics::isReservedKey(const std::string& key) {
    const auto& reserved = S().reservedKeywords;
    if (std::find(reserved.begin(), reserved.end(), key) != reserved.end()) {
        ErrorLine("PROHIBITED ANALYTICS KEY: " + key + ", RESERVED FOR SYSTEM USAGE");
        return true;
    }
    if (key.rfind("ab_", 0) == 0) {
        ErrorLine("PROHIBITED ANALYTICS KEY: " + key + ", RESERVED FOR AB TESTS");
        return true;
    }
    return false;
}

void Analytics::SetReservedKeywords() { S().reservedKeywords = AnalyticsReservedFields(); }

void Analytics::LogInitialEvents() {
    if (engine::PlayerPrefs::GetInt(kInstallLoggedKey, 0) == 0) {
        LogEvent("install");
        engine::PlayerPrefs::SetInt(kInstallLoggedKey, 1);
    }
    LogEvent("session_start");
}

void Analytics::LogAdDisplayed(AdType adType, const std::string& source) {
    ValueMap p;
    p.Set("ad_type", Value(ToString(adType)));
    p.Set("ad_source", Value(source));
    LogEventInternal("ad_displayed", p);
}

void Analytics::LogAdDisplayed(AdType adType, const std::string& source, const std::string& levelID) {
    ValueMap p;
    p.Set("ad_type", Value(ToString(adType)));
    p.Set("ad_source", Value(source));
    p.Set("level_id", Value(levelID));
    LogEventInternal("ad_displayed", p);
}

void Analytics::LevelEvent(const char* name, const std::string& levelID, const ValueMap& parameters,
                           std::optional<int> seconds) {
    ValueMap p = RemoveReservedKeys(parameters);
    p.Set("level_id", Value(levelID));
    if (seconds) p.Set("level_duration", Value(int32_t{*seconds}));
    LogEventInternal(name, p);
}

void Analytics::LogLevelStarted(const std::string& id, const ValueMap& p) { LevelEvent("level_start", id, p, {}); }
void Analytics::LogLevelSucceeded(const std::string& id, const ValueMap& p) { LevelEvent("level_success", id, p, {}); }
void Analytics::LogLevelSucceeded(const std::string& id, int seconds, const ValueMap& p) {
    LevelEvent("level_success", id, p, seconds);
}
void Analytics::LogLevelFailed(const std::string& id, const ValueMap& p) { LevelEvent("level_failed", id, p, {}); }
void Analytics::LogLevelFailed(const std::string& id, int seconds, const ValueMap& p) {
    LevelEvent("level_failed", id, p, seconds);
}
void Analytics::LogLevelResumed(const std::string& id, const ValueMap& p) { LevelEvent("level_resumed", id, p, {}); }

void Analytics::LogAdjustAttribution(const std::string& adid, const std::string& network, const std::string& adgroup,
                                     const std::string& campaign, const std::string& creative,
                                     const std::string& clickLabel, const std::string& trackerName,
                                     const std::string& trackerToken) {
    ValueMap p;
    const std::pair<const char*, const std::string*> fields[] = {
        {"adid", &adid},         {"network", &network},         {"adgroup", &adgroup},
        {"campaign", &campaign}, {"creative", &creative},       {"clickLabel", &clickLabel},
        {"trackerName", &trackerName}, {"trackerToken", &trackerToken}};
    for (const auto& [key, value] : fields) {
        if (!value->empty()) p.Set(key, Value(*value));
    }
    LogEventInternal("attribution", p);
}

void Analytics::LogScreen(const std::string& screenName) {
    ValueMap p;
    p.Set("screen_name", Value(screenName));
    LogEventInternal("screen", p);
}

void Analytics::LogButton(const std::string& screenName, const std::string& buttonName) {
    ValueMap p;
    p.Set("screen_name", Value(screenName));
    p.Set("button", Value(buttonName));
    LogEventInternal("button", p);
}

void Analytics::LogPurchase(const std::string& sku, double price, const std::string& currency,
                            const std::string& receipt, const ValueMap& parameters) {
    ValueMap p;
    p.Set("sku", Value(sku));
    p.Set("price", Value(price));
    p.Set("currency", Value(currency));
    p.Set("receipt", Value(receipt));
    for (const auto& [key, value] : RemoveReservedKeys(parameters)) p.Set(key, value);
    LogEventInternal("purchase", p);
}

// User properties -----------------------------------------------------------

void Analytics::SetUserProperty(const std::string& key, Value value) {
    if (isReservedKey(key)) return;
    S().userProperties.Set(key, std::move(value));
    SaveUserProperties();
}

void Analytics::SetUserID(const std::string& userID) {
    S().userProperties.Set("user_id", Value(userID));
    SaveUserProperties();
}

// Local store ---------------------------------------------------------------

namespace {
// A missing file is news only at DEBUG; any other failure is always said.
void ReportLoad(const char* prefix, LocalStore::Load result, const std::string& error) {
    if (result == LocalStore::Load::Missing) DebugInfo(prefix + error);
    if (result == LocalStore::Load::Failed) AlwaysError(prefix + error);
}
}  // namespace

void Analytics::LoadUserProperties() {
    std::string error;
    ReportLoad("LoadUserProperties: ",
               LocalStore::LoadUserProperties(FilePath(USER_PROPERTIES_FILE), S().userProperties, error), error);
}

void Analytics::LoadEventLog() {
    // The file as last saved, then what was logged after that save.
    const std::string path = FilePath(EVENT_LOG_FILE);
    std::string error;
    ReportLoad("LoadEventLog: ", LocalStore::LoadEventLog(path, S().eventLog, error), error);
    EventJournal& journal = TheStore().journal;
    journal.SetPath(path);
    if (!journal.Replay(S().eventLog, error)) AlwaysError("LoadEventLog: " + error);
}

// A save takes its snapshot here, in the order of the moment that calls it;
// the writer puts it on disk.
void Analytics::SaveUserProperties() {
    StoreWriter::Job job;
    job.path = FilePath(USER_PROPERTIES_FILE);
    job.bytes = FileBytes(LocalStore::EncodeProperties(S().userProperties));
    job.errorPrefix = "SaveUserProperties: ";
    TheStore().writer.Submit(std::move(job));
    ReportSaveFailures();
}

void Analytics::SaveEventLog() {
    // The file holds every record the collector has not confirmed, the batch in flight included;
    // the journal generations it covers go once it is on disk.
    State& s = S();
    Store& store = TheStore();
    const std::string path = FilePath(EVENT_LOG_FILE);
    const uint64_t covered = store.journal.Rotate();
    StoreWriter::Job job{path, {}, {}, true, "SaveEventLog: ", [path, covered] { EventJournal::RemoveUpTo(path, covered); }};
    // The snapshot is the records by reference: a record's text never changes, its heap
    // buffer moves with it between the lists, and it is freed only through the writer
    // (Release). A text short enough to live inside its string object would move, so
    // then the records are copied instead.
    job.records.reserve(s.copyOfEvents.size() + s.eventLog.size());
    for (const auto* part : {&s.copyOfEvents, &s.eventLog}) {
        for (const std::string& record : *part) {
            const auto* object = reinterpret_cast<const char*>(&record);
            const std::less<const char*> before;
            if (!before(record.data(), object) && before(record.data(), object + sizeof record)) job.recordList = false;
            job.records.emplace_back(record);
        }
    }
    if (!job.recordList) {
        job.records.clear();
        LocalStore::EncodeEventLog(s.copyOfEvents, s.eventLog, job.bytes);
    }
    store.writer.Submit(std::move(job));
    ReportSaveFailures();
}

bool Analytics::WaitForSaves(double seconds) {
    const bool done = !S().store || S().store->writer.WaitIdle(seconds);
    ReportSaveFailures();
    return done;
}

// Upload and the component's notifications ---------------------------------

void Analytics::Update() {
    State& s = S();
    ReportSaveFailures();
    if (s.eventLog.empty() || s.isRequestRunning) return;
    if (!(s.lastPush < engine::Time::time() - s.settings->PushInterval)) return;
    if (!CollectorAddress::Usable(s.settings->CollectorBaseAddress)) return;  // records stay on disk
    StartCoroutine(APIRequest());
}

engine::Routine Analytics::APIRequest() {
    State& s = S();
    s.lastPush = engine::Time::time();
    s.isRequestRunning = true;
    std::string batch = "[";
    for (size_t i = 0; i < s.eventLog.size(); ++i) {
        if (i) batch += ',';
        batch += s.eventLog[i];
    }
    batch += ']';
    s.copyOfEvents = std::move(s.eventLog);
    s.eventLog.clear();
    SaveEventLog();
    DebugInfo("APIRequest: " + batch);
    glowshot::platform::HttpRequest::Options options{s.settings->CaFile, s.settings->ConnectTimeoutSeconds,
                                                     s.settings->StallBytesPerSecond, s.settings->StallSeconds};
    s.www = glowshot::platform::HttpRequest::PostForm(RequestUrl(), FormEncoder::Body(batch), options);
    while (s.www && !s.www->Poll()) co_await engine::NextFrame{};
    if (s.www) FinishRequest();
}

void Analytics::FinishRequest() {
    State& s = S();
    if (s.www->networkError() || s.www->httpError()) {
        Line(LogLevel::WARNING, LogKind::Warning, "API ERROR: " + s.www->error());
        // Behind anything logged while the request was out.
        s.eventLog.insert(s.eventLog.end(), std::make_move_iterator(s.copyOfEvents.begin()),
                          std::make_move_iterator(s.copyOfEvents.end()));
        s.copyOfEvents.clear();
        SaveEventLog();
        s.settings->PushInterval += 1;
        // The gap after a failure counts from its end: a request that ran into
        // a time-out is not followed by an instant retry.
        s.lastPush = engine::Time::time();
    } else {
        s.settings->PushInterval = s.initialPushInterval;
        TheStore().writer.Release(std::exchange(s.copyOfEvents, {}));  // a pending save may still read them
        SaveEventLog();  // the confirmed batch leaves the file too
    }
    s.www.reset();
    s.isRequestRunning = false;
}

void Analytics::OnApplicationPause(bool paused) {
    if (paused) SaveEventLog();
}

void Analytics::OnApplicationQuit() {
    State& s = S();
    // A request in flight gets a short, bounded wait for its answer; without
    // one its records stay in the file for the next start.
    if (s.www && s.www->Wait(s.settings->QuitWaitSeconds)) FinishRequest();
    SaveEventLog();
    if (!WaitForSaves(s.settings->QuitSaveWaitSeconds)) {
        AlwaysError("SaveEventLog: the last save was still being written at quit");
    }
}

void Analytics::OnDestroy() {
    if (instance == this) instance = nullptr;
    S().www.reset();
    S().isRequestRunning = false;
}

// State ---------------------------------------------------------------------

const std::vector<std::string>& Analytics::EventLog() { return S().eventLog; }
const ValueMap& Analytics::UserProperties() { return S().userProperties; }
const std::shared_ptr<Settings>& Analytics::LiveSettings() { return S().settings; }
const std::string& Analytics::SessionId() { return S().sessionId; }
float Analytics::LastPush() { return S().lastPush; }
bool Analytics::IsRequestRunning() { return S().isRequestRunning; }
int Analytics::InFlightCount() { return static_cast<int>(S().copyOfEvents.size()); }

void Analytics::ResetForTests() {
    S().store.reset();  // the writer finishes with the records before they go
    S() = State();
    Builder.Reset();
    instance = nullptr;
}

}  // namespace Zentrofa::Analytics
