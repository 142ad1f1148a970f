// glowshot-collector killed with SIGKILL at random moments while clients
// send: every batch it answered 200 is in the store after the restart, and
// every batch is there whole or not at all. GLOWSHOT_COLLECTOR_KILLS sets
// the number of kills.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>

#include "CollectorTestSupport.h"

namespace {

using namespace collector_testing;

// Starts the collector on a free port; its port, read from its first line, or -1.
pid_t StartCollector(const std::string& data, const std::string& log, int& port) {
    const pid_t pid = Spawn({GLOWSHOT_COLLECTOR, "--port", "0", "--listen", "127.0.0.1", "--cert", CertFile(), "--key",
                             KeyFile(), "--data-dir", data},
                            log);
    const std::string listening = "listening on https://127.0.0.1:";
    for (int i = 0; i < 500; ++i) {
        const std::string text = ReadAll(log);
        if (const size_t at = text.find(listening); at != std::string::npos) {
            port = std::atoi(text.c_str() + at + listening.size());
            return pid;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    port = -1;
    return pid;
}

TEST(CrashTest, AKillLosesNothingThatWasAnswered) {
    const char* asked = std::getenv("GLOWSHOT_COLLECTOR_KILLS");
    const int kills = asked ? std::atoi(asked) : 4;
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    testing_support::TempDir folder;
    const std::string data = folder.File("data");

    std::mutex mutex;
    std::vector<std::vector<std::string>> sent;  // every batch posted
    std::set<std::string> answered;              // the records of every batch answered 200
    std::atomic<int64_t> serial{0};
    for (int k = 0; k < kills; ++k) {
        const std::string log = folder.File("collector" + std::to_string(k) + ".log");
        int port = -1;
        const pid_t pid = StartCollector(data, log, port);
        ASSERT_GT(port, 0) << ReadAll(log);
        std::atomic<bool> stop{false};
        std::vector<std::thread> clients;
        for (int c = 0; c < 8; ++c) {
            clients.emplace_back([&, c] {
                auto client = ClientFor("https://127.0.0.1:" + std::to_string(port));
                client->set_keep_alive(true);
                std::mt19937 mine(seed + static_cast<unsigned>(k * 100 + c));
                while (!stop) {
                    std::vector<std::string> batch;
                    const int n = 1 + static_cast<int>(mine() % 40);
                    const std::string sid = "k" + std::to_string(k) + "c" + std::to_string(c);
                    for (int i = 0; i < n; ++i) batch.push_back(MakeRecord("level_start", 1704067200000 + serial++, sid));
                    {
                        std::lock_guard lock(mutex);
                        sent.push_back(batch);
                    }
                    auto r = client->Post("/eventv5", FormBody(batch), "application/x-www-form-urlencoded");
                    if (!r) return;  // the collector is gone
                    if (r->status == 200) {
                        std::lock_guard lock(mutex);
                        answered.insert(batch.begin(), batch.end());
                    }
                }
            });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200 + random() % 1300));
        kill(pid, SIGKILL);
        WaitExit(pid, 10);
        stop = true;
        for (std::thread& t : clients) t.join();
    }

    // The store as the next start finds it.
    std::string error;
    auto store = SqliteStore::Open(data + "/records.sqlite", error);
    ASSERT_TRUE(store) << error;
    std::set<std::string> stored;
    size_t rows = 0;
    for (const StoredRecord& r : store->LastRecords(DayRange{}, 100000000)) {
        stored.insert(r.text);
        ++rows;
    }
    EXPECT_EQ(rows, stored.size()) << "a record stored twice";
    // The summaries were written in the same transactions: they count what is stored, no more, no less.
    EXPECT_EQ(store->Counts({}), (TypeCounts{{"level_start", static_cast<int64_t>(rows)}})) << "seed " << seed;
    int lost = 0, torn = 0;
    for (const std::string& text : answered) lost += stored.count(text) ? 0 : 1;
    for (const auto& batch : sent) {
        size_t in = 0;
        for (const std::string& text : batch) in += stored.count(text);
        torn += in != 0 && in != batch.size() ? 1 : 0;
    }
    std::printf("collector kills: %d kills, %zu batches sent, %zu records answered 200, %zu stored, %d lost, %d torn "
                "(seed %u)\n",
                kills, sent.size(), answered.size(), stored.size(), lost, torn, seed);
    EXPECT_EQ(lost, 0) << "seed " << seed;
    EXPECT_EQ(torn, 0) << "seed " << seed;
    EXPECT_GT(answered.size(), 0u);
}

}  // namespace
