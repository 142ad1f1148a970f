// The analytics demo program against a local collector, killed with SIGKILL
// and started again: at random moments (before the first upload, during
// requests and saves), and at chosen ones through strace's fault injection:
// inside a save of the event log (before its rename) and between that rename
// and the removal of the journal generations the save holds. Every record it
// logged must reach the collector or still be on disk. A record may arrive
// twice only when the process died between the collector taking the batch
// and the answer being read; the run says how often that, or anything else,
// sent a record twice. GLOWSHOT_KILL_LOOP_ITERATIONS sets the number of
// kills (scripts/kill-loop runs many).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <tuple>

#include "ProgramPath.h"
#include "analytics/EventJournal.h"
#include "analytics/StoredEventLog.h"
#include "collector/ChildProcess.h"
#include "support/TempDir.h"
#include "support/TestCollector.h"

extern char** environ;

namespace {

using Mode = testing_support::TestCollector::Mode;
using Key = std::tuple<std::string, int64_t, std::string>;  // session, time, type: one record
using Clock = std::chrono::steady_clock;

std::optional<Key> KeyOf(const nlohmann::json& record) {
    if (!record.is_object() || !record.contains("sid") || !record.contains("time") || !record.contains("type")) {
        return std::nullopt;
    }
    return Key{record["sid"].get<std::string>(), record["time"].get<int64_t>(), record["type"].get<std::string>()};
}


enum class Kill { AtRandom, InsideASave, AfterARename };

class KillLoopTest : public ::testing::Test {
protected:
    // One run of the demo, with its stderr in `log`, and the kill it gets.
    struct Run {
        Kill kill = Kill::AtRandom;
        bool killed = false;
        Clock::time_point end;
    };

    std::vector<std::string> DemoArguments(int presses, const char* seconds) {
        std::vector<std::string> args = {testing_support::ProgramPath("glowshot-analytics-demo"), "--headless",
                                         "--data-dir", data.path(), "--collector", collector.url(),
                                         "--ca-file", testing_support::TestCollector::caFile(), "--seconds", seconds,
                                         "--press", "SetUserProperty"};
        for (int i = 0; i < presses; ++i) args.insert(args.end(), {"--press", "AB Grubu"});
        return args;
    }
    // The demo under strace, killed at the `when`-th call of `calls` that touches `path`.
    std::vector<std::string> Aimed(std::vector<std::string> demo, const std::string& path, const std::string& calls, int when) {
        // Leak checking cannot run under ptrace (sanitizer builds).
        std::vector<std::string> args = {"/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0", "/usr/bin/strace", "-f", "-qq",
                                         "-o", "/dev/null", "-P", path,
                                         "-e", "trace=" + calls, "-e", "inject=" + calls + ":signal=KILL:when=" + std::to_string(when)};
        args.insert(args.end(), demo.begin(), demo.end());
        return args;
    }
    // Waits for the process (killing it at `killAt` if it is still there),
    // noting when each of the collector's requests arrives meanwhile.
    void Follow(pid_t pid, std::optional<Clock::time_point> killAt, Run& run) {
        int status = 0;
        for (;;) {
            for (size_t now = collector.receivedCount(); arrivals.size() < now;) arrivals.push_back(Clock::now());
            if (::waitpid(pid, &status, WNOHANG) == pid) break;
            if (killAt && Clock::now() >= *killAt) {
                ::kill(pid, SIGKILL);
                killAt.reset();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        run.end = Clock::now();
        run.killed = WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGKILL);
    }
    // Every record the program said it logged (its DEBUG lines), and whose session it was.
    void ReadLogged(const std::string& log, size_t run) {
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("info: {", 0) != 0) continue;
            const auto record = nlohmann::json::parse(line.substr(6), nullptr, false);
            if (auto key = KeyOf(record)) {
                logged.insert(*key);
                sessions.emplace(std::get<0>(*key), run);
            }
        }
    }
    // The journal generation a run's first save removes first.
    std::string OldestGeneration() {
        const auto generations = Zentrofa::Analytics::EventJournal::Generations(data.File("zt_an_el"));
        return data.File("zt_an_el.j" + std::to_string(generations.empty() ? 1 : generations.front().number));
    }

    testing_support::TempDir data, logs;
    testing_support::TestCollector collector;
    std::set<Key> logged;
    std::map<std::string, size_t> sessions;  // each run's session, by its id
    std::vector<Clock::time_point> arrivals;  // when each of the collector's requests arrived (polled)
};

TEST_F(KillLoopTest, NoLoggedRecordIsLostToAKill) {
    const char* asked = std::getenv("GLOWSHOT_KILL_LOOP_ITERATIONS");
    const int iterations = asked ? std::atoi(asked) : 5;
    const bool strace = std::system("test -x /usr/bin/strace") == 0;
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> moment(0.05, 5.0);  // seconds: before, during and after uploads
    std::vector<Run> runs;
    std::map<Kill, int> kills;
    for (int i = 0; i < iterations; ++i) {
        collector.SetMode(i % 3 == 1 ? Mode::ServerError : Mode::Ok);  // failed batches go back
        Run run;
        run.kill = strace ? static_cast<Kill>(random() % 3) : Kill::AtRandom;
        const std::string log = logs.File("run" + std::to_string(i));
        pid_t pid = -1;
        std::optional<Clock::time_point> killAt;
        if (run.kill == Kill::AtRandom) {
            pid = collector_testing::Spawn(DemoArguments(300, "20"), log);
            killAt = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(moment(random)));
        } else if (run.kill == Kill::InsideASave) {
            // The save after the first confirmed upload, or the one at quit.
            pid = collector_testing::Spawn(Aimed(DemoArguments(300, "8"), data.File("zt_an_el.tmp"), "fsync", 1 + static_cast<int>(random() % 2)), log);
        } else {
            pid = collector_testing::Spawn(Aimed(DemoArguments(300, "8"), OldestGeneration(), "unlink", 1), log);
        }
        ASSERT_GT(pid, 0);
        Follow(pid, killAt, run);
        kills[run.kill] += run.killed;
        runs.push_back(run);
        ReadLogged(log, runs.size() - 1);
    }
    collector.SetMode(Mode::Ok);
    const std::string last = logs.File("last");
    const pid_t pid = collector_testing::Spawn(DemoArguments(0, "20"), last);  // runs until everything is sent, then quits
    ASSERT_GT(pid, 0);
    Run final;
    Follow(pid, std::nullopt, final);
    EXPECT_FALSE(final.killed);
    runs.push_back(final);
    ReadLogged(last, runs.size() - 1);

    const auto requests = collector.received();
    std::map<Key, std::vector<size_t>> delivered;  // each record: the requests that carried it
    std::vector<std::optional<size_t>> senders(requests.size());  // the run whose session is the newest in the batch
    for (size_t i = 0; i < requests.size(); ++i) {
        if (!requests[i].accepted) continue;  // answered with an error: the records stay with the program
        const std::string& body = requests[i].body;
        const auto batch = nlohmann::json::parse(testing_support::FormDecoded(body.substr(body.find('=') + 1)), nullptr, false);
        for (const auto& record : batch) {
            const auto key = KeyOf(record);
            if (!key) continue;
            delivered[*key].push_back(i);
            if (const auto run = sessions.find(std::get<0>(*key)); run != sessions.end()) {
                senders[i] = std::max(senders[i].value_or(0), run->second);
            }
        }
    }
    std::set<Key> onDisk;
    for (const std::string& text : Zentrofa::Analytics::StoredEventLog::Read(data.File("zt_an_el")).records) {
        if (auto key = KeyOf(nlohmann::json::parse(text, nullptr, false))) onDisk.insert(*key);
    }
    int lost = 0;
    for (const Key& key : logged) {
        if (!delivered.count(key) && !onDisk.count(key)) {
            ++lost;
            ADD_FAILURE() << "lost: " << std::get<2>(key) << " at " << std::get<1>(key) << " (seed " << seed << ")";
        }
    }
    // A copy after the first is the client's to avoid unless its run was
    // killed at random within moments of the collector taking the batch: the
    // answer was cut off before it could be read.
    constexpr double kAnswerMoment = 0.5;  // seconds
    static const char* const kKills[] = {"at random", "inside a save", "after a rename"};
    int duplicated = 0, cutOff = 0;
    for (const auto& [key, carriers] : delivered) {
        for (size_t copy = 1; copy < carriers.size(); ++copy) {
            ++duplicated;
            const size_t first = carriers[copy - 1];
            if (!senders[first]) continue;
            const size_t sender = *senders[first];
            const Run& run = runs[sender];
            bool last = true;
            for (size_t later = first + 1; later < requests.size(); ++later) last = last && senders[later] != sender;
            const Clock::time_point arrived = first < arrivals.size() ? arrivals[first] : run.end;
            const double before = std::chrono::duration<double>(run.end - arrived).count();
            const bool answerCutOff = run.killed && run.kill == Kill::AtRandom && last && before < kAnswerMoment;
            cutOff += answerCutOff;
            if (!answerCutOff && duplicated - cutOff <= 10) {  // the first few say enough
                std::printf("  twice: \"%s\" at %lld, first in request %zu from run %zu (%s, %s, %s request of the "
                            "run, %.3f s before its end), again in request %zu\n",
                            std::get<2>(key).c_str(), static_cast<long long>(std::get<1>(key)), first, sender,
                            kKills[static_cast<int>(run.kill)], run.killed ? "killed" : "not killed",
                            last ? "the last" : "not the last", before, carriers[copy]);
            }
        }
    }
    std::printf("kill loop: %d kills (%d at random, %d inside a save, %d after a rename), %zu records logged, "
                "%zu delivered, %zu on disk, %d lost, %d duplicated (%d with the answer cut off by the kill, %d sent "
                "again after their answer) (seed %u)\n",
                kills[Kill::AtRandom] + kills[Kill::InsideASave] + kills[Kill::AfterARename], kills[Kill::AtRandom],
                kills[Kill::InsideASave], kills[Kill::AfterARename], logged.size(), delivered.size(), onDisk.size(),
                lost, duplicated, cutOff, duplicated - cutOff, seed);
    EXPECT_GT(logged.size(), static_cast<size_t>(iterations)) << "the runs logged records";
    EXPECT_EQ(collector.maxInFlight(), 1);
}

}  // namespace
