// The analytics demo program against a local collector, killed with SIGKILL at
// random moments (before the first upload, during requests and saves) and
// started again: every record it logged must reach the collector or still be
// on disk. A record may arrive twice (a batch whose answer was cut off), never
// not at all. GLOWSHOT_KILL_LOOP_ITERATIONS sets the number of kills
// (scripts/kill-loop runs many).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <tuple>

#include "ProgramPath.h"
#include "analytics/EventJournal.h"
#include "analytics/LocalStore.h"
#include "support/TempDir.h"
#include "support/TestCollector.h"

extern char** environ;

namespace {

using Mode = testing_support::TestCollector::Mode;
using Key = std::tuple<std::string, int64_t, std::string>;  // session, time, type: one record

std::optional<Key> KeyOf(const nlohmann::json& record) {
    if (!record.is_object() || !record.contains("sid") || !record.contains("time") || !record.contains("type")) {
        return std::nullopt;
    }
    return Key{record["sid"].get<std::string>(), record["time"].get<int64_t>(), record["type"].get<std::string>()};
}

std::string FormDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

class KillLoopTest : public ::testing::Test {
protected:
    // Starts the demo with its stderr in `log`; returns its process id.
    pid_t Spawn(const std::string& log, int presses) {
        std::vector<std::string> args = {testing_support::ProgramPath("glowshot-analytics-demo"), "--headless",
                                         "--data-dir", data.path(), "--collector", collector.url(),
                                         "--ca-file", testing_support::TestCollector::caFile(), "--seconds", "20",
                                         "--press", "SetUserProperty"};
        for (int i = 0; i < presses; ++i) args.insert(args.end(), {"--press", "AB Grubu"});
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int failed = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&files);
        return failed ? -1 : pid;
    }
    // Every record the program said it logged (its DEBUG lines).
    void ReadLogged(const std::string& log) {
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("info: {", 0) != 0) continue;
            const auto record = nlohmann::json::parse(line.substr(6), nullptr, false);
            if (auto key = KeyOf(record)) logged.insert(*key);
        }
    }

    testing_support::TempDir data, logs;
    testing_support::TestCollector collector;
    std::set<Key> logged;
};

TEST_F(KillLoopTest, NoLoggedRecordIsLostToAKill) {
    const char* asked = std::getenv("GLOWSHOT_KILL_LOOP_ITERATIONS");
    const int iterations = asked ? std::atoi(asked) : 5;
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> moment(0.05, 5.0);  // seconds: before, during and after uploads
    for (int i = 0; i < iterations; ++i) {
        collector.SetMode(i % 3 == 1 ? Mode::ServerError : Mode::Ok);  // failed batches go back and are saved
        const std::string log = logs.File("run" + std::to_string(i));
        const pid_t pid = Spawn(log, 300);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::duration<double>(moment(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ReadLogged(log);
    }
    collector.SetMode(Mode::Ok);
    const std::string last = logs.File("last");
    const pid_t pid = Spawn(last, 0);  // runs until everything is sent, then quits
    ASSERT_GT(pid, 0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ReadLogged(last);

    std::map<Key, int> delivered;
    for (const auto& request : collector.received()) {
        if (!request.accepted) continue;  // answered with an error: the records stay with the program
        const auto batch = nlohmann::json::parse(FormDecode(request.body.substr(request.body.find('=') + 1)), nullptr, false);
        for (const auto& record : batch) {
            if (auto key = KeyOf(record)) ++delivered[*key];
        }
    }
    std::vector<std::string> disk;
    std::string error;
    Zentrofa::Analytics::LocalStore::LoadEventLog(data.File("zt_an_el"), disk, error);
    Zentrofa::Analytics::EventJournal journal(data.File("zt_an_el"));
    journal.Replay(disk, error);
    std::set<Key> onDisk;
    for (const std::string& text : disk) {
        if (auto key = KeyOf(nlohmann::json::parse(text, nullptr, false))) onDisk.insert(*key);
    }
    int lost = 0, duplicated = 0;
    for (const Key& key : logged) {
        if (!delivered.count(key) && !onDisk.count(key)) {
            ++lost;
            ADD_FAILURE() << "lost: " << std::get<2>(key) << " at " << std::get<1>(key) << " (seed " << seed << ")";
        }
    }
    for (const auto& [key, count] : delivered) duplicated += count - 1;
    std::printf("kill loop: %d kills, %zu records logged, %zu delivered, %zu on disk, %d lost, %d duplicated (seed %u)\n",
                iterations, logged.size(), delivered.size(), onDisk.size(), lost, duplicated, seed);
    EXPECT_GT(logged.size(), static_cast<size_t>(iterations)) << "the runs logged records";
    EXPECT_EQ(collector.maxInFlight(), 1);
}

}  // namespace
