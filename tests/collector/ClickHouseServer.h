#pragma once
// A ClickHouse server of the test's own: free ports, a small config and its
// data in a temporary folder, stopped with the test. Debian's init script
// does not start here, and a shared server would mix the tests' rows.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>

#include <httplib.h>

#include "ChildProcess.h"
#include "support/TempDir.h"

namespace collector_testing {

class ClickHouseServer {
public:
    // The server binary, or empty when ClickHouse is not installed.
    static std::string Binary() {
        for (const char* path : {"/usr/bin/clickhouse-server", "/usr/sbin/clickhouse-server", "/usr/bin/clickhouse"}) {
            if (access(path, X_OK) == 0) return path;
        }
        return {};
    }

    // `dataFolder`: where the server keeps its tables, kept after it stops (a benchmark's store); empty: a temporary one.
    explicit ClickHouseServer(const std::string& dataFolder = {}) {
        const std::string data = dataFolder.empty() ? folder_.path() + "/data" : dataFolder;
        http_ = FreePort();
        const int tcp = FreePort();
        const std::string config = folder_.File("config.xml");
        std::ofstream(config) << "<yandex>\n"
                                 "  <logger><level>warning</level><console>true</console></logger>\n"
                                 "  <http_port>" << http_ << "</http_port>\n"
                                 "  <tcp_port>" << tcp << "</tcp_port>\n"
                                 "  <listen_host>127.0.0.1</listen_host>\n"
                                 "  <path>" << data << "/</path>\n"
                                 "  <tmp_path>" << folder_.path() << "/tmp/</tmp_path>\n"
                                 "  <users_config>users.xml</users_config>\n"
                                 "  <default_profile>default</default_profile>\n"
                                 "  <default_database>default</default_database>\n"
                                 "  <mark_cache_size>67108864</mark_cache_size>\n"
                                 "</yandex>\n";
        std::ofstream(folder_.File("users.xml"))
            << "<yandex>\n  <profiles><default></default></profiles>\n"
               "  <users><default><password></password><networks><ip>127.0.0.1</ip></networks>"
               "<profile>default</profile><quota>default</quota></default></users>\n"
               "  <quotas><default></default></quotas>\n</yandex>\n";
        pid_ = Spawn({Binary(), "--config-file=" + config}, folder_.File("server.log"));
        // Up in about three seconds here; a loaded machine gets thirty.
        httplib::Client client("127.0.0.1", http_);
        client.set_connection_timeout(1);
        for (int i = 0; i < 300 && pid_ > 0; ++i) {
            if (auto r = client.Get("/ping"); r && r->status == 200) {
                ready_ = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ~ClickHouseServer() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        if (WaitExit(pid_, 15) < 0) kill(pid_, SIGKILL);
    }

    bool ready() const { return ready_; }
    int httpPort() const { return http_; }
    std::string StoreUrl(const std::string& database = "glowshot") const {
        return "clickhouse://127.0.0.1:" + std::to_string(http_) + "/" + database;
    }
    std::string log() const { return ReadAll(folder_.File("server.log")); }

private:
    static int FreePort() {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
        close(s);
        return ntohs(a.sin_port);
    }

    testing_support::TempDir folder_;
    int http_ = 0;
    pid_t pid_ = -1;
    bool ready_ = false;
};

}  // namespace collector_testing
