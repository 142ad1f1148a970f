// Sections: the session and the store · set-up (Init, collector address, A/B tests, advertising id) · logging events (the level, ad, screen and purchase events) · user properties · loading and saving · uploads · pause, quit and the beacon · queries for tests
#include "analytics/Analytics.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <locale>

#include "analytics/CollectorAddress.h"
#include "analytics/EventJournal.h"
#include "analytics/FormEncoder.h"
#include "analytics/LocalStore.h"
#include "analytics/PlatformServices.h"
#include "analytics/RecordWriter.h"
#include "analytics/StoreWriter.h"
#include "analytics/StoredEventLog.h"
#include "analytics/WireNames.h"
#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/GameObject.h"
#include "engine/PlayerPrefs.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "device/HttpRequest.h"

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

// The text of an upload's DEBUG line, made with its body off the main thread.
struct BatchLine {
    std::string text;
    std::atomic<bool> ready{false};
};

constexpr double kLongestTimeoutGap = 3600;  // seconds of game time: the most answer time-outs in a row make the gap

// The facade's static state, made when the facade is first used.
struct State {
    std::optional<ValueMap> defaultParameters;  // those after the type and the time
    std::string abKey;  // an A/B test's member key, reused
    // The records' middle members as last written, and what they were written
    // from (the maps' revisions, each A/B test's name and group).
    RecordWriter::Group middle;
    bool middleKept = false;
    uint64_t middleDefaults = 0, middleProperties = 0;
    std::vector<std::pair<std::string, int>> middleGroups;
    int invalidLines = 0;  // invalid-type lines said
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
    // The upload in flight: its records (shared with the request that makes
    // its body, and with saves that name them) and its request.
    std::shared_ptr<std::vector<std::string>> copyOfEvents;
    std::unique_ptr<glowshot::device::HttpRequest> www;
    std::shared_ptr<BatchLine> batchLine;  // at DEBUG, until it is written
    // A request takes the front of the log, at most this many records: the
    // settings' MaxBatchRecords until a 413 halves it, for the rest of the process.
    size_t batchLimit = 0;  // records; 0: MaxBatchRecords
    bool partBatch = false;    // the request in flight left records of the backlog behind
    bool backlogLeft = false;  // its confirmation came: the next request starts at once
    int answerTimeouts = 0;  // in a row
    float retryAfter = 0;    // game time: no upload starts before it (after answer time-outs in a row)
    std::unique_ptr<Store> store;  // made at the first save or load
    RecordWriter recordWriter{[] { return Services().NewUuid(); }};
    bool journalFailing = false;   // its line is written once per run of failures
    bool journaling = true;        // false only in a benchmark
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

// One turn of the journal; its failure line is written once per run of failures.
bool Journal(const std::function<bool(EventJournal&, std::string&)>& append) {
    std::string error;
    State& s = S();
    if (append(TheStore().journal, error)) {
        s.journalFailing = false;
        return true;
    }
    if (!std::exchange(s.journalFailing, true)) Line(LogLevel::FATAL, LogKind::Error, "SaveEventLog: " + error);
    return false;
}

bool JournalMark(EventJournal::Kind kind) {
    return Journal([kind](EventJournal& journal, std::string& error) { return journal.AppendMark(kind, error); });
}

std::string BatchText(const std::vector<std::string>& records) {
    size_t size = 2 + records.size();
    for (const std::string& record : records) size += record.size();
    std::string batch;
    batch.reserve(size);
    batch += '[';
    for (size_t i = 0; i < records.size(); ++i) {
        if (i) batch += ',';
        batch += records[i];
    }
    batch += ']';
    return batch;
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
        case AdType::INTERSTITIAL: return Wire::kInterstitialAd.data();
        case AdType::REWARDED: return Wire::kRewardedAd.data();
        case AdType::BANNER: return Wire::kBannerAd.data();
    }
    return Wire::kInterstitialAd.data();  // the constants are literals: NUL-terminated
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
        for (ABTest& test : *settings->ABTests) parameters.Set(std::string(Wire::kAbPrefix) + test.Name, Value(int32_t{test.GroupID()}));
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
        const Value* stored = s.userProperties.Find(Wire::kIdfa);
        const auto* text = stored ? std::get_if<std::string>(&stored->kind) : nullptr;
        if (!text || *text != *id) {
            s.userProperties.Set(std::string(Wire::kIdfa), Value(*id));
            SaveUserProperties();
            LogEvent(std::string(Wire::kIdfaCollected));
        }
    }
    const auto handlers = s.advertisingIdReceived;  // a handler may unsubscribe
    for (const auto& [token, handler] : handlers) handler(id);
}

// Event logging -------------------------------------------------------------

void Analytics::LogEvent(const std::string& eventName) { LogEventInternal(eventName, {}); }

void Analytics::LogEvent(const std::string& eventName, const ValueMap& parameters) {
    // Nearly always no key is reserved, and the caller's map is written as it is.
    const bool anyReserved = std::any_of(parameters.begin(), parameters.end(),
                                         [](const ValueMap::Entry& e) { return ReservedFor(e.first) != nullptr; });
    if (anyReserved) LogEventInternal(eventName, RemoveReservedKeys(parameters));
    else LogEventInternal(eventName, parameters);
}

void Analytics::LogEventInternal(const std::string& eventName, const ValueMap& parameters) {
    if (!instance) {
        ErrorLine("Please initialise Analytics first");
        return;
    }
    static const RecordWriter::InvalidType invalid = [](const std::string& key, const Value& value) {
        ++S().invalidLines;
        ErrorLine("Analytics property : " + key + " has invalid type of: " + value.TypeName());
    };
    State& s = S();
    auto& tests = *s.settings->ABTests;
    // The groups in their order, written straight from where they are kept.
    // The middle ones (the session's defaults, the A/B groups, the user
    // properties) come out the same event after event: they are written once
    // and laid in again until one of them changes.
    auto middleHolds = [&] {
        if (!s.middleKept || s.middleDefaults != SessionDefaults().revision() ||
            s.middleProperties != s.userProperties.revision() || s.middleGroups.size() != tests.size()) {
            return false;
        }
        for (size_t i = 0; i < tests.size(); ++i) {
            if (tests[i].Name != s.middleGroups[i].first || tests[i].GroupID() != s.middleGroups[i].second) return false;
        }
        return true;
    };
    auto writeMiddle = [&](RecordWriter& record) {
        const int linesBefore = s.invalidLines;
        record.BeginGroup();
        record.AddAll(SessionDefaults(), invalid);
        s.middleGroups.clear();
        for (ABTest& test : tests) {
            s.middleGroups.emplace_back(test.Name, test.GroupID());
            s.abKey.assign(Wire::kAbPrefix).append(test.Name);
            record.Add(s.abKey, Value(int32_t{s.middleGroups.back().second}), invalid);
        }
        record.AddAll(s.userProperties, invalid);
        // A member's invalid-type line is said at every event, so such a group is written every time.
        s.middleKept = record.EndGroup(s.middle) && s.invalidLines == linesBefore;
        s.middleDefaults = SessionDefaults().revision();
        s.middleProperties = s.userProperties.revision();
    };
    RecordWriter& record = s.recordWriter;  // reused: its buffers stay grown
    record.Clear();
    record.AddText(Wire::kType, eventName);
    record.Add(Wire::kTime, Value(int64_t{Services().NowMillis()}), invalid);
    if (!middleHolds() || !record.AddGroup(s.middle)) writeMiddle(record);
    record.AddAll(parameters, invalid);
    std::string text = record.Text();
    // On disk before anyone hears of it: a record that was logged survives a kill.
    if (s.journaling) Journal([&text](EventJournal& journal, std::string& error) { return journal.Append(text, error); });
    s.eventLog.push_back(std::move(text));
    DebugInfo(s.eventLog.back());
}

// The defaults after the type and the time: the same for every event of the session.
const ValueMap& Analytics::SessionDefaults() {
    State& s = S();
    if (s.defaultParameters) return *s.defaultParameters;
    ValueMap& d = s.defaultParameters.emplace();
    const Settings& settings = *s.settings;
    d.Set(std::string(Wire::kSid), Value(s.sessionId));
    d.Set(std::string(Wire::kAppId), settings.BundleIdentifier ? Value(*settings.BundleIdentifier) : Value());
    d.Set(std::string(Wire::kVersion), settings.BundleVersion ? Value(*settings.BundleVersion) : Value());
    d.Set(std::string(Wire::kOs), Value("android"));
    d.Set(std::string(Wire::kOsVersion), Value(int32_t{GetAndroidVersion()}));
    d.Set(std::string(Wire::kUdid), settings.DeviceIdentifier ? Value(*settings.DeviceIdentifier) : Value());
    return d;
}

ValueMap Analytics::RemoveReservedKeys(const ValueMap& parameters) {
    ValueMap kept;
    for (const auto& [key, value] : parameters) {
        if (!isReservedKey(key)) kept.Set(key, value);
    }
    return kept;
}

const char* Analytics::ReservedFor(const std::string& key) {
    const auto& reserved = S().reservedKeywords;
    if (std::find(reserved.begin(), reserved.end(), key) != reserved.end()) return "SYSTEM USAGE";
    if (key.rfind(Wire::kAbPrefix, 0) == 0) return "AB TESTS";
    return nullptr;
}

bool Analytics::isReservedKey(const std::string& key) {
    const char* reservedFor = ReservedFor(key);
    if (reservedFor) ErrorLine("PROHIBITED ANALYTICS KEY: " + key + ", RESERVED FOR " + reservedFor);
    return reservedFor != nullptr;
}

void Analytics::SetReservedKeywords() { S().reservedKeywords = AnalyticsReservedFields(); }

void Analytics::LogInitialEvents() {
    if (engine::PlayerPrefs::GetInt(kInstallLoggedKey, 0) == 0) {
        LogEvent(std::string(Wire::kInstall));
        engine::PlayerPrefs::SetInt(kInstallLoggedKey, 1);
    }
    LogEvent(std::string(Wire::kSessionStart));
}

void Analytics::LogAdDisplayed(AdType adType, const std::string& source) {
    ValueMap p;
    p.Set(std::string(Wire::kAdType), Value(ToString(adType)));
    p.Set(std::string(Wire::kAdSource), Value(source));
    LogEventInternal(std::string(Wire::kAdDisplayed), p);
}

void Analytics::LogAdDisplayed(AdType adType, const std::string& source, const std::string& levelID) {
    ValueMap p;
    p.Set(std::string(Wire::kAdType), Value(ToString(adType)));
    p.Set(std::string(Wire::kAdSource), Value(source));
    p.Set(std::string(Wire::kLevelId), Value(levelID));
    LogEventInternal(std::string(Wire::kAdDisplayed), p);
}

void Analytics::LevelEvent(std::string_view name, const std::string& levelID, const ValueMap& parameters,
                           std::optional<int> seconds) {
    ValueMap p = RemoveReservedKeys(parameters);
    p.Set(std::string(Wire::kLevelId), Value(levelID));
    if (seconds) p.Set(std::string(Wire::kLevelDuration), Value(int32_t{*seconds}));
    LogEventInternal(std::string(name), p);
}

void Analytics::LogLevelStarted(const std::string& id, const ValueMap& p) { LevelEvent(Wire::kLevelStart, id, p, {}); }
void Analytics::LogLevelSucceeded(const std::string& id, const ValueMap& p) { LevelEvent(Wire::kLevelSuccess, id, p, {}); }
void Analytics::LogLevelSucceeded(const std::string& id, int seconds, const ValueMap& p) {
    LevelEvent(Wire::kLevelSuccess, id, p, seconds);
}
void Analytics::LogLevelFailed(const std::string& id, const ValueMap& p) { LevelEvent(Wire::kLevelFailed, id, p, {}); }
void Analytics::LogLevelFailed(const std::string& id, int seconds, const ValueMap& p) {
    LevelEvent(Wire::kLevelFailed, id, p, seconds);
}
void Analytics::LogLevelResumed(const std::string& id, const ValueMap& p) { LevelEvent(Wire::kLevelResumed, id, p, {}); }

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
    LogEventInternal(std::string(Wire::kAttribution), p);
}

void Analytics::LogScreen(const std::string& screenName) {
    ValueMap p;
    p.Set(std::string(Wire::kScreenName), Value(screenName));
    LogEventInternal(std::string(Wire::kScreen), p);
}

void Analytics::LogButton(const std::string& screenName, const std::string& buttonName) {
    ValueMap p;
    p.Set(std::string(Wire::kScreenName), Value(screenName));
    p.Set(std::string(Wire::kButtonName), Value(buttonName));
    LogEventInternal(std::string(Wire::kButton), p);
}

void Analytics::LogPurchase(const std::string& sku, double price, const std::string& currency,
                            const std::string& receipt, const ValueMap& parameters) {
    ValueMap p;
    p.Set("sku", Value(sku));
    p.Set("price", Value(price));
    p.Set("currency", Value(currency));
    p.Set("receipt", Value(receipt));
    for (const auto& [key, value] : RemoveReservedKeys(parameters)) p.Set(key, value);
    LogEventInternal(std::string(Wire::kPurchase), p);
}

// User properties -----------------------------------------------------------

void Analytics::SetUserProperty(const std::string& key, Value value) {
    if (isReservedKey(key)) return;
    S().userProperties.Set(key, std::move(value));
    SaveUserProperties();
}

void Analytics::SetUserID(const std::string& userID) {
    S().userProperties.Set(std::string(Wire::kUserId), Value(userID));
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
    // The file as last saved, then what the journal holds beyond it.
    const std::string path = FilePath(EVENT_LOG_FILE);
    StoredEventLog::Found found = StoredEventLog::Read(path);
    ReportLoad("LoadEventLog: ", found.file, found.fileError);
    for (const std::string& error : found.journalErrors) AlwaysError("LoadEventLog: " + error);
    State& s = S();
    s.eventLog = std::move(found.records);
    EventJournal& journal = TheStore().journal;
    journal.SetPath(path);
    // Generations the file holds are left over from a save whose end was cut off.
    if (found.fileLastGeneration > 0) EventJournal::RemoveUpTo(path, found.fileLastGeneration);
    const uint64_t newest = std::max(found.newestGeneration, found.fileLastGeneration);
    if (newest >= EventJournal::kLastGeneration) {
        RenumberJournal(newest);
    } else {
        journal.SetGeneration(newest + 1);
        // What was read of a damaged generation goes into the file, and the generation with it.
        if (!found.journalErrors.empty()) SaveEventLog();
    }
}

void Analytics::RenumberJournal(uint64_t newest) {
    // Numbers this high are never counted to: they come from outside. The file
    // takes everything and says so, the generations go, and a second save
    // lets the numbers start again from 1.
    const std::string path = FilePath(EVENT_LOG_FILE);
    const std::vector<std::string_view> records(S().eventLog.begin(), S().eventLog.end());
    EventJournal& journal = TheStore().journal;
    std::string error;
    if (!LocalStore::WriteEventLog(path, newest, 0, records, error)) {
        AlwaysError("SaveEventLog: " + error);
        journal.SetGeneration(newest + 1);  // 0 past the last number: the journal stays off
        return;
    }
    EventJournal::RemoveUpTo(path, newest);
    if (!LocalStore::WriteEventLog(path, 0, 0, records, error)) {
        AlwaysError("SaveEventLog: " + error);
        journal.SetGeneration(newest + 1);
        return;
    }
    journal.SetGeneration(1);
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
    // The file holds every record the collector has not confirmed, the batch in flight first;
    // the journal generations it covers go once it is on disk.
    State& s = S();
    Store& store = TheStore();
    const std::string path = FilePath(EVENT_LOG_FILE);
    const uint64_t covered = store.journal.Rotate();
    StoreWriter::Job job;
    job.path = path;
    job.eventLog = true;
    job.lastGeneration = covered;
    job.errorPrefix = "SaveEventLog: ";
    job.afterSave = [path, covered] { EventJournal::RemoveUpTo(path, covered); };
    // The snapshot is the records by reference: a record's text never changes,
    // its heap buffer moves with it between the lists, and it is freed only
    // after the saves that name it (the batch is held by the job, a record
    // that leaves otherwise goes through the writer's Release). A text short
    // enough to live inside its string object would move, so then the records are copied instead.
    const std::vector<std::string> none;
    const std::vector<std::string>& batch = s.copyOfEvents ? *s.copyOfEvents : none;
    job.inFlight = batch.size();
    job.keep = s.copyOfEvents;
    job.records.reserve(batch.size() + s.eventLog.size());
    bool inside = false;
    const std::vector<std::string>* const parts[] = {&batch, &s.eventLog};
    for (const std::vector<std::string>* part : parts) {
        for (const std::string& record : *part) {
            const auto* object = reinterpret_cast<const char*>(&record);
            const std::less<const char*> before;
            inside = inside || (!before(record.data(), object) && before(record.data(), object + sizeof record));
            job.records.emplace_back(record);
        }
    }
    if (inside) {
        LocalStore::EncodeEventLog(covered, job.inFlight, job.records, job.bytes);
        job.eventLog = false;
        job.records.clear();
        job.keep.reset();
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
    if (s.store) s.store->writer.Poll();
    if (!UploadCanStart()) return;
    const bool due = s.backlogLeft || s.lastPush < engine::Time::time() - s.settings->PushInterval;
    if (due) StartCoroutine(APIRequest());
}

bool Analytics::UploadCanStart() {
    const State& s = S();
    if (s.eventLog.empty() || s.isRequestRunning || !s.settings) return false;
    if (engine::Time::time() < s.retryAfter) return false;  // a collector that stopped answering gets its rest
    return CollectorAddress::Usable(s.settings->CollectorBaseAddress);  // else the records stay on disk
}

engine::Routine Analytics::APIRequest() {
    State& s = S();
    s.lastPush = engine::Time::time();
    s.isRequestRunning = true;
    // The records themselves go out: the batch and its body are made from
    // them off the main thread. The journal says where the batch ends, so the
    // file needs no save here. A backlog larger than one request goes from
    // its front; the records left keep their buffers, which saves may name.
    const size_t limit = s.batchLimit ? std::min(s.batchLimit, s.settings->MaxBatchRecords) : s.settings->MaxBatchRecords;
    const size_t count = FormEncoder::RecordsThatFit(s.eventLog, limit, s.settings->MaxBatchBytes);
    s.backlogLeft = false;
    s.partBatch = count < s.eventLog.size();
    if (!s.partBatch) {
        s.copyOfEvents = std::make_shared<std::vector<std::string>>(std::move(s.eventLog));
        s.eventLog = {};
        JournalMark(EventJournal::Kind::UploadStarted);
    } else {
        const auto cut = s.eventLog.begin() + static_cast<std::ptrdiff_t>(count);
        s.copyOfEvents = std::make_shared<std::vector<std::string>>(std::make_move_iterator(s.eventLog.begin()),
                                                                    std::make_move_iterator(cut));
        s.eventLog.erase(s.eventLog.begin(), cut);
        Journal([count](EventJournal& journal, std::string& error) {
            return journal.AppendPartStarted(static_cast<uint32_t>(count), error);
        });
    }
    std::shared_ptr<BatchLine> line;
    if (s.settings->LogLevel == LogLevel::DEBUG) line = std::make_shared<BatchLine>();
    s.batchLine = line;
    glowshot::device::HttpRequest::Options options;
    options.caFile = s.settings->CaFile;
    options.connectTimeoutSeconds = s.settings->ConnectTimeoutSeconds;
    options.stallBytesPerSecond = s.settings->StallBytesPerSecond;
    options.stallSeconds = s.settings->StallSeconds;
    options.answerWaitSeconds = s.settings->AnswerWaitSeconds;
    std::shared_ptr<const std::vector<std::string>> records = s.copyOfEvents;
    s.www = glowshot::device::HttpRequest::PostForm(
        RequestUrl(),
        [records, line] {
            if (line) {
                line->text = "APIRequest: " + BatchText(*records);
                line->ready.store(true, std::memory_order_release);
            }
            return FormEncoder::BatchBody(*records);
        },
        options);
    // Its own request: quitting may have finished it and started another.
    const glowshot::device::HttpRequest* mine = s.www.get();
    while (s.www.get() == mine && mine && !s.www->Poll()) {
        WriteBatchLine();
        co_await engine::NextFrame{};
    }
    if (mine && s.www.get() == mine) FinishRequest();
}

void Analytics::WriteBatchLine() {
    State& s = S();
    if (!s.batchLine || !s.batchLine->ready.load(std::memory_order_acquire)) return;
    DebugInfo(s.batchLine->text);
    s.batchLine.reset();
}

void Analytics::FinishRequest() {
    State& s = S();
    WriteBatchLine();
    Store& store = TheStore();
    const float now = engine::Time::time();
    if (s.www->networkError() || s.www->httpError()) {
        Line(LogLevel::WARNING, LogKind::Warning, "API ERROR: " + s.www->error());
        // Too large for the collector: the next requests take half as many.
        if (s.www->status() == 413) s.batchLimit = std::max<size_t>(1, s.copyOfEvents->size() / 2);
        // Behind anything logged while the request was out; on disk the
        // journal says so, and the records are there already.
        const bool marked = JournalMark(EventJournal::Kind::UploadFailed);
        std::vector<std::string>& batch = *s.copyOfEvents;
        if (s.copyOfEvents.use_count() == 1) {  // moved: their buffers stay where saves may still read them
            s.eventLog.insert(s.eventLog.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
        } else {
            s.eventLog.insert(s.eventLog.end(), batch.begin(), batch.end());
        }
        store.writer.Release(std::exchange(s.copyOfEvents, {}));
        if (!marked) SaveEventLog();
        s.settings->PushInterval += 1;
        // The gap after a failure counts from its end: a request that ran into
        // a time-out is not followed by an instant retry.
        s.lastPush = now;
        // A collector that keeps taking batches without answering is given
        // more time with each one: its gap doubles from the second on.
        s.answerTimeouts = s.www->answerTimedOut() ? s.answerTimeouts + 1 : 0;
        if (s.answerTimeouts > 1) {
            const double gap = s.settings->PushInterval * std::exp2(std::min(s.answerTimeouts - 1, 20));
            s.retryAfter = now + static_cast<float>(std::min(gap, kLongestTimeoutGap));
        }
    } else {
        s.settings->PushInterval = s.initialPushInterval;
        s.answerTimeouts = 0;
        s.retryAfter = 0;
        // From here on a kill does not bring the batch back.
        const bool marked = JournalMark(EventJournal::Kind::UploadConfirmed);
        store.writer.Release(std::exchange(s.copyOfEvents, {}));  // a pending save may still read them
        // The confirmed batch leaves the file too, once the backlog behind it is
        // through: till then the journal keeps it out, and the file is not rewritten for each request.
        if (!marked || !s.partBatch) SaveEventLog();
        s.backlogLeft = s.partBatch;
    }
    s.www.reset();
    s.isRequestRunning = false;
}

// Going to the background or away may be the last chance to send for a long
// time (a player who never comes back): what waits goes out now.
void Analytics::OnApplicationPause(bool paused) {
    if (!paused) return;
    SaveEventLog();
    if (UploadCanStart()) StartCoroutine(APIRequest());
}

void Analytics::OnApplicationQuit() {
    State& s = S();
    // The page hands what is left to the browser, which sends it after the
    // page is gone. No answer comes back, so the records stay for the next
    // start and may reach the collector twice, which keeps one.
    if (glowshot::device::HttpRequest::BeaconBytes() > 0) {
        SendLastWord();
        if (s.www && s.www->Poll()) FinishRequest();
    } else {
        SendBeforeQuitting();
    }
    SaveEventLog();
    if (!WaitForSaves(s.settings->QuitSaveWaitSeconds)) {
        AlwaysError("SaveEventLog: the last save was still being written at quit");
    }
}

void Analytics::SendBeforeQuitting() {
    // The request in flight, then what was logged meanwhile, within one short
    // wait; a failure or a request still out leaves its records in the file for the next start.
    State& s = S();
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(s.settings->QuitWaitSeconds);
    for (;;) {
        if (!s.www) {
            if (!UploadCanStart()) return;
            StartCoroutine(APIRequest());
            if (!s.www) return;
        }
        const double left = std::chrono::duration<double>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0 || !s.www->Wait(left)) return;
        const bool failed = s.www->networkError() || s.www->httpError();
        FinishRequest();
        if (failed) return;
    }
}

void Analytics::SendLastWord() {
    State& s = S();
    if (!s.settings || !CollectorAddress::Usable(s.settings->CollectorBaseAddress)) return;
    // Every record not confirmed, the batch in flight first, as far as the browser takes.
    const size_t room = glowshot::device::HttpRequest::BeaconBytes();
    std::vector<std::string> left;
    size_t raw = 0;
    auto take = [&](const std::vector<std::string>& part) {
        for (const std::string& record : part) {
            if (raw + record.size() > room) return false;
            raw += record.size() + 1;
            left.push_back(record);
        }
        return true;
    };
    if (!s.copyOfEvents || take(*s.copyOfEvents)) take(s.eventLog);
    if (left.empty()) return;
    left.resize(FormEncoder::RecordsThatFit(left, left.size(), room));
    if (FormEncoder::BatchBody({left.front()}).size() > room) return;  // one record more than the browser takes
    if (!glowshot::device::HttpRequest::SendBeacon(RequestUrl(), FormEncoder::BatchBody(left))) {
        Line(LogLevel::WARNING, LogKind::Warning, "API ERROR: the browser did not take the last records at leaving");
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
int Analytics::InFlightCount() { return S().copyOfEvents ? static_cast<int>(S().copyOfEvents->size()) : 0; }

void Analytics::ResetForTests() {
    S().store.reset();  // the writer finishes with the records before they go
    S() = State();
    Builder.Reset();
    instance = nullptr;
}

void Analytics::SetJournalingForTests(bool on) { S().journaling = on; }

}  // namespace Zentrofa::Analytics
