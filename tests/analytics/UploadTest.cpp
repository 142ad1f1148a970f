/*
 * Drives the analytics uploader frame by frame against local HTTPS servers and checks three
 * things: the bytes that arrive, the records that stay in memory and on disk, and the game time at
 * which the next request starts. A test sets how the server answers, starts the package with
 * StartAt, steps frames until LastPush and IsRequestRunning show a request begun and ended, then
 * compares the server's requests with a copy of the log taken earlier. That copy has to be taken
 * before frames run, because a confirmed batch leaves the log. Two clocks are in play: gaps
 * between uploads count in game time, while server delays and the request time-outs run in wall
 * time. Parameterised suites repeat the scheme for backlog sizes, redirects and server faults, and
 * the last tests compare the form encoder with a plain byte-by-byte rule.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "analytics/FormDecoder.h"
#include "analytics/FormEncoder.h"
#include "analytics/LocalStore.h"
#include "analytics/StoredEventLog.h"
#include "engine/Debug.h"
#include "support/AnalyticsFixture.h"
#include "support/TestCollector.h"
#include "RawTlsCollector.h"
#include "TestCertificates.h"

using namespace Zentrofa::Analytics;
using Mode = testing_support::TestCollector::Mode;

// GoogleTest builds a new fixture object for each test, so the collector's request counts start at
// zero. Within a test the collector lives on across Restart, which is why later checks index its
// requests from both runs.
class UploadTest : public testing_support::AnalyticsFixture {
protected:
    // Changes a test makes to the live settings must come after this call, since it writes CaFile
    // itself. The short quit wait of half a second keeps tests with an unanswered request quick;
    // tests that need the answer during the quit raise it to 5.
    void StartAt(const std::string& url, LogLevel level = LogLevel::WARNING) {
        Analytics::Builder.settings()->CaFile = testing_support::TestCollector::caFile();
        Analytics::Builder.settings()->QuitWaitSeconds = 0.5;
        Start(level, url);
        // Written again after Start, so the test collector's certificate is the trusted one
        // whatever Start left in the settings.
        Analytics::Builder.settings()->CaFile = testing_support::TestCollector::caFile();
    }
    // Frames in game time, with a little wall time for the collector to answer.
    void Frames(int n) {
        // A step is 1/60 s of game time but sleeps only 0.3 ms, so game time runs far ahead of the
        // wall clock: 180 steps are 3 s in the game and take upwards of 54 ms.
        for (int i = 0; i < n; ++i) {
            runner->Step();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    }
    // The condition is tested before the first step, so one that already holds costs no frame.
    // False means the wall time ran out, which is why callers wrap this in ASSERT_TRUE.
    bool FramesUntil(const std::function<bool()>& done, double wallSeconds = 15) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            Frames(1);
        }
        return true;
    }
    // The next upload has started and ended (a refused one may do both within a frame).
    bool UploadDone(double wallSeconds = 15) {
        // LastPush moves when a request starts and again when one fails, so a change is visible
        // even if the whole request fell between two looks at IsRequestRunning. With a request
        // already in flight, its failure would count as the change too.
        const float before = Analytics::LastPush();
        // The two waits run one after the other, each with its own budget, so the call can take up
        // to twice wallSeconds. The second is skipped when no upload began.
        return FramesUntil([&] { return Analytics::LastPush() != before; }, wallSeconds) &&
               FramesUntil([] { return !Analytics::IsRequestRunning(); }, wallSeconds);
    }
    // What the next start would find on disk (the file and the journal), once
    // the writer has put the saves so far there.
    std::vector<std::string> OnDisk() {
        // Saves are written behind the caller's back, so reading without this wait could show an
        // older state of the file.
        EXPECT_TRUE(Analytics::WaitForSaves(5));
        return StoredEventLog::Read(data.File("zt_an_el")).records;
    }
    // A line that starts with `prefix` and says `what`.
    static bool HasLine(const engine::LogCapture& log, const std::string& prefix, const std::string& what) {
        // The search for the prefix is pinned to position 0, so a line that merely contains the
        // prefix further on does not match.
        for (const auto& line : log.Lines()) {
            if (line.text.rfind(prefix, 0) == 0 && line.text.find(what) != std::string::npos) return true;
        }
        return false;
    }
    // Frames until every record is delivered: each request's start and end in game time.
    using RequestTimes = std::vector<std::pair<float, float>>;
    // Stepping goes on until the log is empty and no request is open, since an empty log alone
    // does not say that the last batch was answered. Running out of time is reported as a failure,
    // but the times gathered so far are still returned.
    RequestTimes UploadAll(double wallSeconds) {
        RequestTimes times;
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
        while (!Analytics::EventLog().empty() || Analytics::IsRequestRunning()) {
            if (std::chrono::steady_clock::now() > until) {
                ADD_FAILURE() << Analytics::EventLog().size() << " records still waiting";
                break;
            }
            const bool was = Analytics::IsRequestRunning();
            Frames(1);
            // An entry opens with the end at -1 and is completed by the step that sees the request
            // finish. State is compared only between steps, so a request that starts and ends
            // inside one step leaves no entry.
            if (!was && Analytics::IsRequestRunning()) times.emplace_back(Analytics::LastPush(), -1.0f);
            if (was && !Analytics::IsRequestRunning() && !times.empty()) times.back().second = engine::Time::time();
        }
        return times;
    }
    // What the collector got: the records of each request, and those it took in order of arrival.
    struct Requests {
        std::vector<size_t> sizes;
        std::vector<std::string> taken;
    };
    // Sizes include refused requests while taken does not, so a test can see both how often a
    // batch was tried and which records were accepted.
    Requests Received() {
        Requests got;
        for (const auto& request : collector.received()) {
            const auto part = RecordsOf(request.body);
            got.sizes.push_back(part.size());
            if (request.accepted) got.taken.insert(got.taken.end(), part.begin(), part.end());
        }
        return got;
    }
    // The records of a batch body, each as the package stored it.
    static std::vector<std::string> RecordsOf(const std::string& body) {
        // Undoes the form encoding of the datas field, strips the outer brackets and cuts between
        // objects. This relies on no record holding the sequence },{ inside itself, so payloads
        // used with it must avoid arrays of objects and such text.
        std::string batch;
        EXPECT_TRUE(FormDecoder::Decode(FormDecoder::Field(body, "datas").value_or(""), batch).ok);
        std::vector<std::string> records;
        if (batch.size() < 2) return records;
        const std::string inner = batch.substr(1, batch.size() - 2);
        size_t from = 0;
        // For {"a":1},{"b":2} the separator is found at 6: the first record is the 7 characters
        // from 0, and the next begins at 8, past the comma. The last record has no separator after
        // it and is added below the loop.
        for (size_t at = inner.find("},{"); at != std::string::npos; at = inner.find("},{", at + 1)) {
            records.push_back(inner.substr(from, at + 1 - from));
            from = at + 2;
        }
        records.push_back(inner.substr(from));
        return records;
    }
    testing_support::TestCollector collector;
    testing_support::TempDir certificates;
};

// Pins the wire format, the path and content type, and the moment of the first upload in a single
// run.
TEST_F(UploadTest, TheBatchGoesOutByteExactAfterTheFirstGapAndLeavesLogAndFile) {
    StartAt(collector.url());
    const std::vector<std::string> records = Analytics::EventLog();
    // Built before any frame runs, because both records are gone from the log once the batch is
    // confirmed. A first start logs two records, install and session_start.
    std::string batch = "[" + records[0] + "," + records[1] + "]";
    Frames(3 * 60);  // game time up to 3 s: not yet, the gap is strict
    EXPECT_TRUE(collector.received().empty());
    ASSERT_TRUE(UploadDone());
    ASSERT_EQ(collector.received().size(), 1u);
    const auto got = collector.received()[0];
    EXPECT_EQ(got.path, "/eventv5");
    EXPECT_EQ(got.contentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(got.body, "datas=" + FormEncoder::Encode(batch));
    // After 180 frames the clock stands at 3 s, which does not exceed the gap; frame 181 does, at
    // 3.0167 s. A success leaves LastPush at the start of the request, so the value is still
    // readable here.
    EXPECT_NEAR(Analytics::LastPush(), 3.0 + 1.0 / 60, 1e-4);
    EXPECT_TRUE(Analytics::EventLog().empty());
    EXPECT_TRUE(OnDisk().empty()) << "a confirmed batch leaves the file";
    // Six seconds are two full gaps, enough for another upload to show itself if an empty log
    // could cause one.
    Frames(6 * 60);
    EXPECT_EQ(collector.received().size(), 1u) << "an empty log never uploads";
}

// The collector refuses the batch so that there is an outcome line to compare positions with.
TEST_F(UploadTest, AtDebugTheBatchIsWrittenOnceAheadOfItsOutcome) {
    collector.SetMode(Mode::ServerError);
    StartAt(collector.url(), LogLevel::DEBUG);
    const auto records = Analytics::EventLog();
    engine::LogCapture log;
    ASSERT_TRUE(UploadDone());
    const auto texts = log.Texts();
    const auto batch = std::find(texts.begin(), texts.end(), "APIRequest: [" + records[0] + "," + records[1] + "]");
    ASSERT_NE(batch, texts.end()) << "the batch's line, made with its body off the main thread";
    // The count covers lines that start with the prefix, so a second copy of the batch line with
    // other text would be caught as well.
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const std::string& t) { return t.rfind("APIRequest: ", 0) == 0; }), 1);
    const auto error = std::find_if(texts.begin(), texts.end(), [](const std::string& t) { return t.rfind("API ERROR: ", 0) == 0; });
    EXPECT_LT(batch, error);
}

// Three failures and then a success, with the gap measured each time from the end of one request
// to the start of the next.
TEST_F(UploadTest, FailuresLengthenTheGapBySecondsAndASuccessRestoresIt) {
    collector.SetMode(Mode::ServerError);
    StartAt(collector.url());
    engine::LogCapture log;
    std::vector<float> starts, ends;  // a failure's gap counts from its end
    for (int attempt = 0; attempt < 3; ++attempt) {
        ASSERT_TRUE(FramesUntil([] { return Analytics::IsRequestRunning(); }));
        starts.push_back(Analytics::LastPush());
        ASSERT_TRUE(FramesUntil([] { return !Analytics::IsRequestRunning(); }));
        // After a failure LastPush holds the time the request ended, whereas the value pushed to
        // starts was read while it was still running.
        ends.push_back(Analytics::LastPush());
    }
    // Each failure adds one second to the interval: 3 becomes 4, 5 and then 6. The gaps between
    // the attempts are therefore 4 and 5, and the 6 applies to the upload after the third failure.
    EXPECT_FLOAT_EQ(Analytics::LiveSettings()->PushInterval, 6);
    EXPECT_FLOAT_EQ(Analytics::Builder.settings()->PushInterval, 6) << "the builder shows the live value";
    EXPECT_NEAR(starts[1] - ends[0], 4, 0.05);
    EXPECT_NEAR(starts[2] - ends[1], 5, 0.05);
    EXPECT_TRUE(log.Contains("API ERROR: HTTP/1.1 500"));
    EXPECT_EQ(Analytics::EventLog().size(), 2u) << "the batch is back";
    EXPECT_EQ(OnDisk().size(), 2u);
    collector.SetMode(Mode::OkWithErrorBody);  // an error body is still a success
    ASSERT_TRUE(UploadDone());
    // The success arrives after the long gap and only then sets the interval back, so this
    // distance is 6 although the interval reads 3 on the next line.
    EXPECT_NEAR(Analytics::LastPush() - ends[2], 6, 0.05);
    EXPECT_FLOAT_EQ(Analytics::LiveSettings()->PushInterval, 3);
    EXPECT_TRUE(Analytics::EventLog().empty());
    EXPECT_EQ(collector.maxInFlight(), 1) << "one request at a time";
}

// A failed batch is put back behind the records logged while it was open, which gives during,
// install, session_start. Memory and disk have to agree on that order, or a restart would change
// what is sent first.
TEST_F(UploadTest, RecordsLoggedDuringAFailedUploadEndUpAheadOfTheBatch) {
    collector.SetMode(Mode::ServerError);
    StartAt(collector.url());
    const auto batch = Analytics::EventLog();
    ASSERT_TRUE(FramesUntil([] { return Analytics::IsRequestRunning(); }));
    Analytics::LogEvent("during");
    EXPECT_EQ(OnDisk().size(), 3u) << "the batch in flight and what was logged since";
    ASSERT_TRUE(FramesUntil([] { return !Analytics::IsRequestRunning(); }));
    ASSERT_EQ(Analytics::EventLog().size(), 3u);
    EXPECT_EQ(OnDisk(), Analytics::EventLog()) << "in the same order on disk";
    EXPECT_NE(Analytics::EventLog()[0].find("\"during\""), std::string::npos);
    EXPECT_EQ(Analytics::EventLog()[1], batch[0]);
    EXPECT_EQ(Analytics::EventLog()[2], batch[1]);
}

// Port 1 on the loopback address is expected to have no listener, so the first attempt fails at
// connecting. The address is then swapped on the live settings, and the next request goes to the
// real collector.
TEST_F(UploadTest, ARefusedConnectionAndASilentCollectorAreFailuresThatRetry) {
    StartAt("https://127.0.0.1:1");
    engine::LogCapture log;
    ASSERT_TRUE(UploadDone());
    EXPECT_EQ(Analytics::EventLog().size(), 2u);
    EXPECT_FLOAT_EQ(Analytics::LiveSettings()->PushInterval, 4);
    EXPECT_TRUE(HasLine(log, "API ERROR: ", "Couldn't connect to server"));

    Analytics::LiveSettings()->CollectorBaseAddress = collector.url();
    // Both limits are lowered, as a silent collector would otherwise hold the request far longer
    // than the 15 s of wall time UploadDone allows.
    Analytics::LiveSettings()->StallSeconds = 1;
    Analytics::LiveSettings()->AnswerWaitSeconds = 1;
    collector.SetMode(Mode::Hang);
    ASSERT_TRUE(UploadDone()) << "the client's answer time-out ends the request";
    // The two kinds of failure count alike: the refused connection took the interval from 3 to 4
    // and the silence takes it to 5.
    EXPECT_FLOAT_EQ(Analytics::LiveSettings()->PushInterval, 5);
    EXPECT_EQ(Analytics::EventLog().size(), 2u);
    collector.SetMode(Mode::Ok);
    ASSERT_TRUE(UploadDone());
    EXPECT_TRUE(Analytics::EventLog().empty()) << "uploads go on after the silent collector";
}

// A slow answer has to count as a success. Were the request given up early, the batch would return
// to the log and reach the collector twice.
TEST_F(UploadTest, ACollectorThatAnswersLateIsWaitedForAndGetsEachRecordOnce) {
    collector.SetMode(Mode::Slow);
    collector.SetAnswerDelay(3.5);  // silent for a while, as a busy collector is; the stall window is a minute
    StartAt(collector.url());
    ASSERT_TRUE(UploadDone());
    EXPECT_TRUE(Analytics::EventLog().empty());
    // Ten seconds of game time cover three intervals of 3 s, so a repeat of the batch would have
    // had time to go out.
    Frames(10 * 60);
    EXPECT_EQ(collector.received().size(), 1u) << "no second copy of the batch";
    EXPECT_EQ(collector.maxInFlight(), 1);
    EXPECT_FLOAT_EQ(Analytics::LiveSettings()->PushInterval, 3);
}

// Guards against measuring the gap from the start of the request. Game time passes quickly while
// the request hangs, so a gap counted from the start would be over at once and the retry would
// follow without a pause.
TEST_F(UploadTest, ARequestThatStalledIsRetriedOnlyTheGapAfterItsEnd) {
    collector.SetMode(Mode::Hang);
    StartAt(collector.url());
    Analytics::LiveSettings()->StallSeconds = 1;
    Analytics::LiveSettings()->AnswerWaitSeconds = 1;
    ASSERT_TRUE(FramesUntil([] { return Analytics::IsRequestRunning(); }));
    const float start = Analytics::LastPush();
    ASSERT_TRUE(FramesUntil([] { return !Analytics::IsRequestRunning(); }));
    const float end = engine::Time::time();
    // A check on the test itself: unless more than 4 s of game time passed during the request, the
    // last expectation could not tell the two ways of counting apart.
    ASSERT_GT(end - start, 4) << "game time ran on past the gap while the request was open";
    collector.SetMode(Mode::Ok);
    // The failure left LastPush no later than end, so a greater value can come only from a new
    // request.
    ASSERT_TRUE(FramesUntil([&] { return Analytics::LastPush() > end; }));
    EXPECT_GE(Analytics::LastPush() - end, 4) << "the grown gap, counted from the end of the failure";
}

// Five million bytes at 160,000 bytes a second take over 31 s, so this also shows that a request
// making steady progress is not cut off for its length. The wall limit of 120 s leaves room for
// that.
TEST_F(UploadTest, AFiveMegabyteBacklogGoesThroughASlowLinkInRequestsOfAtMostFourMegabytes) {
    collector.SetReadRate(160e3);  // bytes/s: the upload takes longer than half a minute
    StartAt(collector.url());
    ValueMap p;
    p.Set("payload", Value(std::string(1000, 'x')));
    size_t bytes = 0;
    // No frame runs in this loop, so game time stands still and the backlog is complete before the
    // first upload is due.
    while (bytes < 5'000'000) {
        Analytics::LogEvent("bulk", p);
        bytes += Analytics::EventLog().back().size();
    }
    const std::vector<std::string> records = Analytics::EventLog();
    const RequestTimes times = UploadAll(120);
    const auto got = collector.received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_LE(got[0].body.size(), 4u << 20);
    // The limit is 4,194,304 bytes, measured on the encoded body. A record holds a payload of 1000
    // characters and little more, so a body within 2000 bytes of the limit was filled about as far
    // as whole records allow.
    EXPECT_GT(got[0].body.size(), (4u << 20) - 2000) << "the first request is filled";
    std::vector<std::string> sent = RecordsOf(got[0].body), second = RecordsOf(got[1].body);
    sent.insert(sent.end(), second.begin(), second.end());
    EXPECT_EQ(sent, records) << "every record once, in log order";
    ASSERT_EQ(times.size(), 2u);
    // The normal gap of 3 s does not apply while a backlog is being worked off. One and a half
    // frames allow for the next request starting on the step after the confirmation.
    EXPECT_LE(times[1].first - times[0].second, 1.5f / 60) << "the rest goes as soon as the first is confirmed";
    EXPECT_TRUE(OnDisk().empty());
}

struct BacklogCase {
    const char* name;
    size_t records;                   // waiting when the first upload is due
    std::vector<size_t> requests;     // the records of each request, in order
};

// GoogleTest finds this overload through the argument's type and uses it in failure messages,
// where it would otherwise print the struct's raw bytes.
void PrintTo(const BacklogCase& c, std::ostream* os) { *os << c.name << " (" << c.records << " records)"; }

class BacklogTest : public UploadTest, public ::testing::WithParamInterface<BacklogCase> {};

// The log already holds two records after the start, so the smallest case adds none, and the
// others are topped up to the exact count.
TEST_P(BacklogTest, ARequestCarriesAtMostTenThousandRecordsAndTheWholeLogWhenItFits) {
    StartAt(collector.url());
    while (Analytics::EventLog().size() < GetParam().records) Analytics::LogEvent("n");
    // Taken before the first frame, while the whole backlog is still waiting; this is the order
    // the accepted records are compared with.
    const std::vector<std::string> records = Analytics::EventLog();
    UploadAll(60);
    const Requests got = Received();
    EXPECT_EQ(got.sizes, GetParam().requests);
    EXPECT_EQ(got.taken, records) << "in log order";
}

// The cases sit on both sides of the limit: 10000 still fits, 10001 leaves a request of one, and
// 35000 gives three full requests and 5000 over. Each case's name becomes part of the test's name,
// so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Sizes, BacklogTest,
    ::testing::Values(BacklogCase{"a_usual_log_in_one", 2, {2}}, BacklogCase{"exactly_the_limit_in_one", 10000, {10000}},
                      BacklogCase{"one_more_in_two", 10001, {10000, 1}},
                      BacklogCase{"three_and_a_half_limits", 35000, {10000, 10000, 10000, 5000}}),
    [](const auto& info) { return std::string(info.param.name); });

// Halving also has to hold for the batches that follow, or each would begin at 10000 again and be
// refused.
TEST_F(UploadTest, ABatchTheCollectorFindsTooLargeIsHalvedUntilItIsTakenAndEveryRecordArrivesOnce) {
    collector.SetRecordLimit(3000);  // the collector's own limit, lower than the package's
    StartAt(collector.url());
    engine::LogCapture log;
    while (Analytics::EventLog().size() < 10001) Analytics::LogEvent("n");
    std::vector<std::string> records = Analytics::EventLog();
    UploadAll(120);
    Requests got = Received();
    std::vector<std::string>& taken = got.taken;
    // 10000 and 5000 exceed the collector's 3000 and are refused, then 2500 passes. Four requests
    // of 2500 bring in 10000 records, and the last one carries the single record left of the
    // 10001.
    EXPECT_EQ(got.sizes, (std::vector<size_t>{10000, 5000, 2500, 2500, 2500, 2500, 1}));
    EXPECT_TRUE(HasLine(log, "API ERROR: ", "413"));
    // Both lists are sorted, so this compares which records arrived and how many times, and leaves
    // their order open.
    std::sort(records.begin(), records.end());
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(taken, records) << "each record taken once";
    EXPECT_TRUE(OnDisk().empty());
}

// Seven records with three to a batch: the first three are confirmed, the next three are in flight
// at the kill and one still waits, so four must come back.
TEST_F(UploadTest, AKillAfterPartOfABacklogWasConfirmedBringsBackOnlyTheRestInLogOrder) {
    StartAt(collector.url());
    Analytics::LiveSettings()->MaxBatchRecords = 3;
    for (int i = 1; i <= 5; ++i) Analytics::LogEvent("e" + std::to_string(i));
    const std::vector<std::string> records = Analytics::EventLog();  // install, session_start, e1 to e5
    ASSERT_TRUE(FramesUntil([&] { return collector.receivedCount() == 1 && !Analytics::IsRequestRunning(); }));
    collector.SetMode(Mode::Hang);
    ASSERT_TRUE(FramesUntil([] { return Analytics::IsRequestRunning(); }));
    // A running request is not enough here; the collector must have the second body, so that the
    // kill falls between delivery and answer.
    ASSERT_TRUE(FramesUntil([&] { return collector.receivedCount() == 2; }));
    const std::vector<std::string> left(records.begin() + 3, records.end());
    EXPECT_EQ(OnDisk(), left) << "the batch in flight first, then the rest; the confirmed three are gone";
    Restart();  // no quit notification: as a kill
    collector.SetMode(Mode::Ok);
    StartAt(collector.url());
    // The extra record is the new run's session_start, which goes behind the restored ones.
    ASSERT_EQ(Analytics::EventLog().size(), left.size() + 1);
    EXPECT_TRUE(std::equal(left.begin(), left.end(), Analytics::EventLog().begin()));
}

// Covers the two moments when the package cannot count on further frames: a pause must start the
// upload at once, and a quit must also block until the answer is in.
TEST_F(UploadTest, GoingToTheBackgroundSendsWhatWaitsAndQuittingSendsTheLastRecordsAndWaitsForThem) {
    StartAt(collector.url());
    Analytics::LiveSettings()->QuitWaitSeconds = 5;
    scene->SendApplicationPause(true);  // long before the first gap has passed
    // No frame was stepped since the pause, so the request was started by the pause itself and not
    // by the gap.
    EXPECT_TRUE(Analytics::IsRequestRunning()) << "the upload starts with the pause";
    ASSERT_TRUE(FramesUntil([] { return !Analytics::IsRequestRunning(); }));
    EXPECT_EQ(collector.receivedCount(), 1u);
    scene->SendApplicationPause(false);
    Analytics::LogLevelFailed("1203", 42);
    const std::string death = Analytics::EventLog().back();
    // From here on no frames run, so the second request, its answer and the emptied log are all
    // the work of the quit call.
    scene->SendApplicationQuit();
    const auto got = collector.received();
    ASSERT_EQ(got.size(), 2u) << "the quit sends the last record";
    EXPECT_EQ(RecordsOf(got[1].body), std::vector<std::string>{death});
    EXPECT_TRUE(Analytics::EventLog().empty()) << "and waits for its answer";
    EXPECT_TRUE(OnDisk().empty());
    EXPECT_EQ(collector.maxInFlight(), 1);
}

// The record logged after the request began is not in its batch, so the quit needs two requests in
// a row. Each is answered after 0.3 s, well inside the 5 s allowed.
TEST_F(UploadTest, QuittingWithARequestInFlightWaitsForItThenSendsWhatWasLoggedMeanwhile) {
    collector.SetMode(Mode::Slow);
    collector.SetAnswerDelay(0.3);
    StartAt(collector.url());
    Analytics::LiveSettings()->QuitWaitSeconds = 5;
    ASSERT_TRUE(FramesUntil([] { return Analytics::IsRequestRunning(); }));
    Analytics::LogLevelFailed("1203", 42);
    const std::string death = Analytics::EventLog().back();
    scene->SendApplicationQuit();
    const auto got = collector.received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(RecordsOf(got[1].body), std::vector<std::string>{death});
    EXPECT_TRUE(Analytics::EventLog().empty());
    EXPECT_TRUE(OnDisk().empty());
}

// Here the collector never answers, so the quit gives up after the half second set in StartAt and
// the file is the only place the records survive.
TEST_F(UploadTest, NothingIsLostWhenTheProcessQuitsWithARequestInFlight) {
    collector.SetMode(Mode::Hang);
    StartAt(collector.url());
    ASSERT_TRUE(FramesUntil([] { return Analytics::IsRequestRunning(); }));
    Analytics::LogEvent("late");
    scene->SendApplicationPause(true);
    // Install and session_start are in flight and late is waiting. A save that wrote only the
    // waiting log would leave one record here and lose two at the kill.
    EXPECT_EQ(OnDisk().size(), 3u) << "a pause during the upload keeps its batch in the file";
    scene->SendApplicationQuit();  // waits briefly, gets no answer
    Restart();
    collector.SetMode(Mode::Ok);
    StartAt(collector.url());
    ASSERT_EQ(Analytics::EventLog().size(), 4u) << "three from the last run, then this run's session_start";
    EXPECT_NE(Analytics::EventLog()[0].find("\"install\""), std::string::npos);
    // The request had not failed by the time of the save, so its batch keeps its place and late
    // comes third. The reversed order applies only once a failed batch has been put back.
    EXPECT_NE(Analytics::EventLog()[2].find("\"late\""), std::string::npos);
    ASSERT_TRUE(UploadDone());
    EXPECT_TRUE(Analytics::EventLog().empty());
}

// A directory under the temporary file's name makes writing that file fail, so the main file goes
// on listing a batch the collector already took. The restart must still know that the batch was
// confirmed.
TEST_F(UploadTest, AKillInTheSaveAfterAConfirmedUploadDoesNotBringTheBatchBack) {
    StartAt(collector.url());
    // Every save fails: after the 200 the file still holds what it held, as
    // when the process dies inside the save that follows the answer.
    std::filesystem::create_directory(data.File("zt_an_el.tmp"));
    ASSERT_TRUE(UploadDone());
    ASSERT_EQ(collector.received().size(), 1u);
    Restart();
    // Removed before the second start so that this run's saves work again.
    std::filesystem::remove(data.File("zt_an_el.tmp"));
    StartAt(collector.url());
    // The untouched file would give three records. One means that the confirmation was kept apart
    // from the rewritten file and applied when reading.
    ASSERT_EQ(Analytics::EventLog().size(), 1u) << "only this start's session_start";
    const std::string record = Analytics::EventLog()[0];
    EXPECT_NE(record.find("\"session_start\""), std::string::npos);
    ASSERT_TRUE(UploadDone());
    ASSERT_EQ(collector.received().size(), 2u);
    EXPECT_EQ(collector.received()[1].body, "datas=" + FormEncoder::Encode("[" + record + "]"));
}

// Writing the whole log for each refusal would be costly with a long backlog. The inode number
// shows whether the file was replaced, and the journal's size shows how much was written instead.
TEST_F(UploadTest, ARefusingCollectorCostsTheFileNoRewriteOnlyAFewJournalBytes) {
    collector.SetMode(Mode::ServerError);
    StartAt(collector.url());
    scene->SendApplicationPause(true);  // the file, as a pause leaves it
    ASSERT_TRUE(Analytics::WaitForSaves(5));
    struct stat before {};
    ASSERT_EQ(::stat(data.File("zt_an_el").c_str(), &before), 0);
    // Sums the files whose names begin with zt_an_el.j, so the total holds whether the journal is
    // one file or several.
    auto journalBytes = [&] {
        uintmax_t bytes = 0;
        for (const auto& entry : std::filesystem::directory_iterator(data.path())) {
            if (entry.path().filename().string().rfind("zt_an_el.j", 0) == 0) bytes += entry.file_size();
        }
        return bytes;
    };
    for (int attempt = 0; attempt < 3; ++attempt) ASSERT_TRUE(UploadDone());
    ASSERT_TRUE(Analytics::WaitForSaves(5));
    struct stat after {};
    ASSERT_EQ(::stat(data.File("zt_an_el").c_str(), &after), 0);
    // A save writes a temporary file and puts it in the place of the old one, which gives a new
    // inode; an equal number means that no such save took place.
    EXPECT_EQ(after.st_ino, before.st_ino) << "a save replaces the file; three failures replaced it";
    // Three attempts of two entries at 16 bytes each give at most 96 bytes, whatever the size of
    // the records.
    EXPECT_LE(journalBytes(), 3u * 2 * 16) << "two turns of the upload an attempt";
    EXPECT_EQ(OnDisk(), Analytics::EventLog()) << "and every record is still on disk, in order";
}

// The stall limit applies while the body is being sent and the answer limit afterwards. Silence of
// 2.5 s is past the first (1 s) but within the second (20 s), so the request must succeed.
TEST_F(UploadTest, ACollectorQuietLongerThanTheStallLimitAfterTheBodyIsWaitedFor) {
    collector.SetMode(Mode::Slow);
    collector.SetAnswerDelay(2.5);
    StartAt(collector.url());
    Analytics::LiveSettings()->StallSeconds = 1;  // the link stalls for longer, but the body is out
    Analytics::LiveSettings()->AnswerWaitSeconds = 20;
    ASSERT_TRUE(UploadDone());
    EXPECT_TRUE(Analytics::EventLog().empty());
    EXPECT_EQ(collector.received().size(), 1u) << "no second copy of the batch";
}

// A collector that takes whole bodies and never answers gets longer pauses than other failures.
// The doubling stretches the wait and not the stored interval.
TEST_F(UploadTest, AnswerTimeOutsInARowDoubleTheGapFromTheSecondOn) {
    collector.SetMode(Mode::Hang);
    StartAt(collector.url());
    Analytics::LiveSettings()->AnswerWaitSeconds = 0.3;
    engine::LogCapture log;
    std::vector<float> starts, ends;
    for (int attempt = 0; attempt < 3; ++attempt) {
        ASSERT_TRUE(FramesUntil([] { return Analytics::IsRequestRunning(); }, 60));
        starts.push_back(Analytics::LastPush());
        ASSERT_TRUE(FramesUntil([] { return !Analytics::IsRequestRunning(); }));
        ends.push_back(Analytics::LastPush());
    }
    EXPECT_TRUE(HasLine(log, "API ERROR: ", "no answer within 0.3 s of sending the whole body"));
    EXPECT_NEAR(starts[1] - ends[0], 4, 0.05) << "the first time-out: the usual gap";
    // The second time-out raises the interval to 5, and being the second in a row it doubles the
    // wait to 10 s. The interval itself still reads 5 at that point and 6 after the third.
    EXPECT_NEAR(starts[2] - ends[1], 5 * 2, 0.05);
    EXPECT_FLOAT_EQ(Analytics::LiveSettings()->PushInterval, 6) << "the interval itself grows as ever";
}

// The counterpart to the quiet collector: here the body itself gets stuck, so the stall limit has
// to end the request.
TEST_F(UploadTest, ABodyTheCollectorStopsReadingIsCutOffByTheStallLimit) {
    const auto files = testing_support::MakeCertificate(certificates.path(), "raw", "127.0.0.1", -1, 2);
    testing_support::RawTlsCollector raw(testing_support::RawTlsCollector::Behaviour::StopsReading, files.cert, files.key);
    StartAt(raw.url());
    // The raw server's certificate is self-signed, so the certificate is its own trust anchor. It
    // is set after StartAt, which puts the other collector's file there.
    Analytics::LiveSettings()->CaFile = files.cert;
    Analytics::LiveSettings()->StallSeconds = 1;
    // The large payload matters: records this size fill a request up to its limit of 4 MB, while a
    // small body could vanish into the socket buffers and look fully sent.
    ValueMap p;
    p.Set("payload", Value(std::string(1000, 'x')));
    while (Analytics::EventLog().size() < 40000) Analytics::LogEvent("bulk", p);  // more than the sockets hold
    engine::LogCapture log;
    ASSERT_TRUE(UploadDone(60));
    EXPECT_TRUE(HasLine(log, "API ERROR: ", "Operation too slow: less than 1024 bytes/s for 1 s")) << log.Lines().size();
    // The failed batch is back with the rest, so the count is what it was before the upload.
    EXPECT_EQ(Analytics::EventLog().size(), 40000u);
}

// A redirect answer and what should come of it. To names the target and the test turns it into an
// address, because the ports are known only once the servers run.
struct RedirectCase {
    const char* what;
    int status;
    enum class To { OtherHttps, OtherHttp, PlainHttpListener, Nowhere, Itself } to;
    bool delivered;
};

void PrintTo(const RedirectCase& c, std::ostream* os) {
    *os << c.what << " (" << c.status << ")" << (c.delivered ? ", delivered" : ", the records stay");
}

// A collector without TLS: it would take a batch sent in the clear.
class PlainHttpListener {
public:
    // Binding happens before the thread starts, so the port is fixed by the time url() is called.
    // The wait for is_running keeps a test from ending, and stopping the server, before it
    // listens.
    PlainHttpListener() {
        server_.Post(R"(/.*)", [this](const httplib::Request&, httplib::Response& res) {
            ++requests_;
            res.set_content("ok", "text/plain");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The thread sits in listen_after_bind until stop is called, so joining first would wait
    // forever.
    ~PlainHttpListener() {
        server_.stop();
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int requests() const { return requests_; }

private:
    httplib::Server server_;
    int port_ = 0;
    // Atomic because handlers count on the server's threads while the test reads from its own.
    std::atomic<int> requests_{0};
    std::thread thread_;
};

class RedirectTest : public UploadTest, public ::testing::WithParamInterface<RedirectCase> {
protected:
    testing_support::TestCollector moved;
    PlainHttpListener plain;
};

// A moved collector gets the batch once; a redirect that is not followed keeps the records.
TEST_P(RedirectTest, FollowedToHttpsOnlyElseTheRecordsStay) {
    using To = RedirectCase::To;
    const RedirectCase& c = GetParam();
    // Dropping the five letters of https and putting http in front keeps host, port and path, so
    // the target differs from the good one in its scheme alone.
    const std::string https = moved.url() + "/eventv5", http = "http" + https.substr(5);
    collector.SetMode(Mode::Redirect);
    collector.SetRedirect(c.status, c.to == To::OtherHttps          ? https
                                    : c.to == To::OtherHttp         ? http
                                    : c.to == To::PlainHttpListener ? plain.url() + "/eventv5"
                                    : c.to == To::Itself            ? collector.url() + "/eventv5"
                                                                    : "");
    StartAt(collector.url());
    // Computed before the upload, since a delivered batch empties the log.
    const std::string body = "datas=" + FormEncoder::Encode("[" + Analytics::EventLog()[0] + "," +
                                                            Analytics::EventLog()[1] + "]");
    engine::LogCapture log;
    ASSERT_TRUE(UploadDone());
    if (c.delivered) {
        ASSERT_EQ(moved.received().size(), 1u);
        // Many HTTP clients turn a POST into a GET without a body after a 301 or 302, so an equal
        // body is worth checking for those two above all.
        EXPECT_EQ(moved.received()[0].body, body) << "still a POST with its body";
        EXPECT_TRUE(Analytics::EventLog().empty());
        EXPECT_TRUE(OnDisk().empty());
    } else {
        EXPECT_TRUE(moved.received().empty());
        EXPECT_EQ(plain.requests(), 0) << "nothing goes out in the clear";
        EXPECT_EQ(Analytics::EventLog().size(), 2u) << "no collector took them";
        EXPECT_EQ(OnDisk().size(), 2u);
        // One line for the whole request, even when the collector redirects to itself and the
        // client goes round several times.
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(log.Lines()[0].text.rfind("API ERROR: ", 0), 0u);
    }
}

// The four redirect statuses are each followed to https. The refused targets include a 302 as well
// as a 307 to the plain listener, so the scheme decides and not the status.
INSTANTIATE_TEST_SUITE_P(
    Answers, RedirectTest,
    ::testing::Values(RedirectCase{"moved_permanently", 301, RedirectCase::To::OtherHttps, true},
                      RedirectCase{"found", 302, RedirectCase::To::OtherHttps, true},
                      RedirectCase{"temporary", 307, RedirectCase::To::OtherHttps, true},
                      RedirectCase{"permanent", 308, RedirectCase::To::OtherHttps, true},
                      RedirectCase{"to_http", 308, RedirectCase::To::OtherHttp, false},
                      RedirectCase{"to_a_plain_http_listener", 307, RedirectCase::To::PlainHttpListener, false},
                      RedirectCase{"found_to_a_plain_http_listener", 302, RedirectCase::To::PlainHttpListener, false},
                      RedirectCase{"without_location", 307, RedirectCase::To::Nowhere, false},
                      RedirectCase{"in_a_loop", 307, RedirectCase::To::Itself, false}),
    [](const auto& info) { return std::string(info.param.what); });

// The first six faults concern the connection or the answer; the last three are certificates a
// client has to reject during the handshake, before any record is sent.
enum class Fault {
    Refused, ServerError, SilentAfterBody, SlowAnswer, ResetAfterBody, HalfAnswer,
    CertificateForAnotherHost, SelfSignedUntrusted, Expired
};

// The text in says is looked for anywhere in the warning line. An empty one marks the case as a
// success, so a new failing case must name some text.
struct FaultCase {
    const char* what;
    Fault fault;
    const char* says;  // in the warning line; empty when the upload goes through
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.what; }

class CollectorFaultTest : public UploadTest, public ::testing::WithParamInterface<FaultCase> {
protected:
    // Makes a certificate on first use and hands the same files to later callers, as generating a
    // 2048-bit RSA key takes time. The lookup goes by name alone: a second call with a known name
    // ignores its host and dates. References stay valid because a map does not move its elements.
    static const testing_support::CertificateFiles& Certificate(const char* name, const char* host, long from, long to) {
        static testing_support::TempDir folder;
        static std::map<std::string, testing_support::CertificateFiles> made;
        auto found = made.find(name);
        if (found == made.end()) found = made.emplace(name, testing_support::MakeCertificate(folder.path(), name, host, from, to)).first;
        return found->second;
    }
    static const testing_support::CertificateFiles& OtherHost() { return Certificate("other", "collector.example", -1, 2); }
    static const testing_support::CertificateFiles& Untrusted() { return Certificate("untrusted", "127.0.0.1", -1, 2); }
    // Valid from three days ago until yesterday, so the dates are the one thing wrong with it.
    static const testing_support::CertificateFiles& Expired() { return Certificate("expired", "127.0.0.1", -3, -1); }
    static const testing_support::CertificateFiles& Raw() { return Certificate("raw", "127.0.0.1", -1, 2); }
    // Trust for the test collectors, the other host's and the expired certificate; not the untrusted one.
    static std::string TrustFile() {
        static testing_support::TempDir folder;
        const std::string path = folder.File("trust.pem");
        std::ofstream out(path);
        // The expired certificate and the other host's are trusted on purpose: the handshake then
        // fails on the date or the name, and not on an unknown issuer, which would hide the fault
        // under test.
        for (const std::string& file : {testing_support::TestCollector::caFile(), Raw().cert, OtherHost().cert, Expired().cert}) {
            out << std::ifstream(file).rdbuf();
        }
        // The stream is closed as the function returns, so its contents are written out before the
        // caller uses the path.
        return path;
    }
    // Starts whatever server the fault needs and returns its address. The server is kept in a
    // member, because a local one would be gone before the upload began.
    std::string Endpoint(Fault fault) {
        using testing_support::RawTlsCollector;
        auto raw = [&](RawTlsCollector::Behaviour b) {
            rawServer = std::make_unique<RawTlsCollector>(b, Raw().cert, Raw().key);
            return rawServer->url();
        };
        auto serving = [&](const testing_support::CertificateFiles& files) {
            other = std::make_unique<testing_support::TestCollector>(files.cert, files.key);
            return other->url();
        };
        switch (fault) {
            case Fault::Refused: return "https://127.0.0.1:1";
            case Fault::ServerError: collector.SetMode(Mode::ServerError); return collector.url();
            case Fault::SlowAnswer:
                collector.SetMode(Mode::Slow);
                collector.SetAnswerDelay(1);
                return collector.url();
            case Fault::SilentAfterBody: return raw(RawTlsCollector::Behaviour::SilentAfterHandshake);
            case Fault::ResetAfterBody: return raw(RawTlsCollector::Behaviour::ResetAfterBody);
            case Fault::HalfAnswer: return raw(RawTlsCollector::Behaviour::HalfAnswer);
            case Fault::CertificateForAnotherHost: return serving(OtherHost());
            case Fault::SelfSignedUntrusted: return serving(Untrusted());
            case Fault::Expired: return serving(Expired());
        }
        // Not reached for the listed faults, as each case returns; it gives the function a value
        // for anything else.
        return {};
    }
    // Joins the records as the uploader is expected to, so two records a and b become [a,b] before
    // encoding. The comparison is then exact to the byte.
    std::string Body(const std::vector<std::string>& records) {
        std::string batch = "[";
        for (size_t i = 0; i < records.size(); ++i) batch += (i ? "," : "") + records[i];
        return "datas=" + FormEncoder::Encode(batch + "]");
    }
    // Null unless the fault calls for this server, which is why the test checks the pointer before
    // asking it for its request count.
    std::unique_ptr<testing_support::RawTlsCollector> rawServer;
    std::unique_ptr<testing_support::TestCollector> other;
};

// Whatever goes wrong at the collector, the records are kept (in memory and
// on disk) until a collector takes them, one request at a time.
TEST_P(CollectorFaultTest, NothingIsLostAcrossARestartAndOneRequestRunsAtATime) {
    const FaultCase& c = GetParam();
    const bool succeeds = *c.says == 0;
    const std::string trust = TrustFile();
    StartAt(Endpoint(c.fault));
    // Replaces the trust file set by StartAt, which covers only the ordinary test collector. The
    // first upload is a full gap away, so the change is in time for it.
    Analytics::LiveSettings()->CaFile = trust;
    Analytics::LiveSettings()->StallSeconds = 2;
    Analytics::LiveSettings()->AnswerWaitSeconds = 2;
    const std::vector<std::string> firstRun = Analytics::EventLog();
    engine::LogCapture log;
    ASSERT_TRUE(UploadDone());
    if (succeeds) {
        EXPECT_TRUE(Analytics::EventLog().empty());
        ASSERT_EQ(collector.received().size(), 1u);
        EXPECT_EQ(collector.received()[0].body, Body(firstRun));
    } else {
        EXPECT_TRUE(HasLine(log, "API ERROR: ", c.says)) << (log.Lines().empty() ? "no line" : log.Lines()[0].text);
        EXPECT_EQ(Analytics::EventLog(), firstRun);
        EXPECT_EQ(OnDisk(), firstRun);
    }
    if (rawServer) {
        EXPECT_LE(rawServer->maxInFlight(), 1);
    }
    // For a failing case the quit may try once more and is refused again, so the records must
    // outlive that attempt too.
    scene->SendApplicationQuit();

    Restart();
    collector.SetMode(Mode::Ok);
    // The collector lives through the restart and may already have requests from the first run, as
    // with the server error, so the second run is counted from here.
    const size_t before = collector.received().size();
    StartAt(collector.url());
    const std::vector<std::string> secondRun = Analytics::EventLog();
    // After a success only the new session_start waits. After a failure the two records of the
    // first run come first, which makes three.
    ASSERT_EQ(secondRun.size(), succeeds ? 1u : firstRun.size() + 1) << "only this start's session_start is new";
    if (!succeeds) {
        EXPECT_TRUE(std::equal(firstRun.begin(), firstRun.end(), secondRun.begin())) << "the first run's records first";
    }
    ASSERT_TRUE(UploadDone());
    ASSERT_EQ(collector.received().size(), before + 1);
    // All that was restored goes out in one request together with the new record, with no copy of
    // anything already delivered.
    EXPECT_EQ(collector.received().back().body, Body(secondRun));
    EXPECT_EQ(collector.maxInFlight(), 1);
}

// The expected texts are fragments. Half an answer stops before the byte count, and the silent
// case says 2 s because the test sets AnswerWaitSeconds to 2.
INSTANTIATE_TEST_SUITE_P(
    Faults, CollectorFaultTest,
    ::testing::Values(FaultCase{"refused", Fault::Refused, "Couldn't connect to server"},
                      FaultCase{"server_error", Fault::ServerError, "HTTP/1.1 500"},
                      FaultCase{"silent_after_the_body", Fault::SilentAfterBody, "no answer within 2 s of sending the whole body"},
                      FaultCase{"slow_answer", Fault::SlowAnswer, ""},
                      FaultCase{"reset_after_body", Fault::ResetAfterBody, "Connection reset by peer"},
                      FaultCase{"half_an_answer", Fault::HalfAnswer, "transfer closed with"},
                      FaultCase{"certificate_for_another_host", Fault::CertificateForAnotherHost,
                                "no alternative certificate subject name matches target host name '127.0.0.1'"},
                      FaultCase{"self_signed_not_trusted", Fault::SelfSignedUntrusted, "self-signed certificate"},
                      FaultCase{"expired", Fault::Expired, "certificate has expired"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(UploadTest, ANonHttpsAddressIsOneClearLineAndNothingIsSent) {
    // Capturing begins before the start, because the complaint about the address is written then
    // and not at the first upload.
    engine::LogCapture log;
    StartAt("http://127.0.0.1:1");
    EXPECT_EQ(log.Count("analytics: the collector address must be an https address, not \"http://127.0.0.1:1\"; "
                        "events are kept but not sent"), 1);
    // Two gaps' worth of frames with a waiting log: an https address would have been tried by now.
    Frames(6 * 60);
    EXPECT_FALSE(Analytics::IsRequestRunning());
    EXPECT_EQ(Analytics::EventLog().size(), 2u);
}

// The address also ends in a slash, which must not be doubled when the path is added: the
// collector has to see /eventv5.
TEST_F(UploadTest, TheSchemeOfTheAddressIsReadWithoutRegardToCase) {
    engine::LogCapture log;
    StartAt("HTTPS" + collector.url().substr(5) + "/");
    EXPECT_TRUE(log.Lines().empty());
    ASSERT_TRUE(UploadDone());
    ASSERT_EQ(collector.received().size(), 1u);
    EXPECT_EQ(collector.received()[0].path, "/eventv5");
}

TEST(FormEncoderTest, PercentEncodesByteExactlyWithLowerCaseHex) {
    // A space becomes %20 and not the plus sign often used in form bodies. A literal plus is
    // encoded as %2b, so the two cannot be confused.
    EXPECT_EQ(FormEncoder::Encode("a b,c"), "a%20b%2cc");
    EXPECT_EQ(FormEncoder::Encode("{\"k\":1}"), "%7b%22k%22%3a1%7d");
    EXPECT_EQ(FormEncoder::Encode("@&;:<>=?'/\\!#%+$,{}|^[]`"),
              "%40%26%3b%3a%3c%3e%3d%3f%27%2f%5c%21%23%25%2b%24%2c%7b%7d%7c%5e%5b%5d%60");
    EXPECT_EQ(FormEncoder::Encode("-_.()*~AZaz09"), "-_.()*~AZaz09");
    // Encoding works on bytes and not on characters: the two UTF-8 bytes of one accented letter
    // give two escapes.
    EXPECT_EQ(FormEncoder::Encode("\xc3\xa9\n\x7f"), "%c3%a9%0a%7f");
    EXPECT_EQ(FormEncoder::Body("[]"), "datas=%5b%5d");
}

// The encoder's wide steps against the rule itself, byte by byte: every
// byte value, at every offset of a sixteen-byte step, in texts of every length around it.
TEST(FormEncoderTest, WideStepsWriteWhatTheRuleSaysForEveryByte) {
    // The reference to compare with: control bytes, the space, all above 126 and the listed marks
    // are escaped, and the rest is copied. Keep it simple and byte by byte, since its worth lies
    // in sharing nothing with the encoder.
    auto rule = [](std::string_view text) {
        static const std::string_view marks = "@&;:<>=?'/\\!#%+$,{}|^[]\"`";
        std::string out;
        for (const char ch : text) {
            // Without the cast, a byte such as 0xc3 could be a negative char and print as
            // ffffffc3, too long for the four-character buffer.
            const auto c = static_cast<unsigned char>(ch);
            if (c <= 32 || c > 126 || marks.find(ch) != std::string_view::npos) {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02x", c);
                out += hex;
            } else {
                out += ch;
            }
        }
        return out;
    };
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 random(5);
    for (int c = 0; c < 256; ++c) {
        for (size_t length : {1u, 15u, 16u, 17u, 31u, 32u, 33u, 64u}) {
            std::string text(length, 'a');
            // The tested byte goes in at offset 0 and then every one to five places, so steps mix
            // plain letters with bytes that may need escaping.
            for (size_t at = 0; at < length; at += 1 + random() % 5) text[at] = static_cast<char>(c);
            ASSERT_EQ(FormEncoder::Encode(text), rule(text)) << "byte " << c << ", " << length << " bytes";
        }
    }
    // Random texts of 0 to 299 bytes add mixtures the first loop cannot make, including the empty
    // text.
    for (int n = 0; n < 200; ++n) {
        std::string text(random() % 300, '\0');
        for (char& ch : text) ch = static_cast<char>(random());
        ASSERT_EQ(FormEncoder::Encode(text), rule(text));
        // The brackets and the comma added between records must be encoded too, just as if the
        // joined batch had been encoded in one go.
        ASSERT_EQ(FormEncoder::BatchBody({text, text}), "datas=" + rule("[" + text + "," + text + "]"));
    }
}
