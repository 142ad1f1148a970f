#pragma once
// The studio's cluster for one test: scripts/cluster in a temporary folder
// (three ZooKeeper nodes, four ClickHouse servers as two shards of two
// replicas, free ports), stopped with the test. The test may kill a node by
// its recorded id and start it again on its old ports.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "ChildProcess.h"
#include "support/TempDir.h"

namespace collector_testing {

class StudioCluster {
public:
    struct Node {
        std::string kind, name;  // "zk" or "ch"; "zk1", "ch-s1r2"
        int shard = 0, replica = 0;
        int port = 0;            // ZooKeeper's client port, a server's http port
    };

    // Why no cluster can run here, or empty.
    static std::string Missing() {
        if (access("/usr/share/java/zookeeper.jar", R_OK) != 0 || access("/usr/bin/java", X_OK) != 0) {
            return "ZooKeeper is not installed (apt-get install -y zookeeper)";
        }
        if (access("/usr/sbin/clickhouse-server", X_OK) != 0 && access("/usr/bin/clickhouse-server", X_OK) != 0) {
            return "clickhouse-server is not installed";
        }
        return {};
    }

    StudioCluster() {
        // Its ports are chosen free, then bound by seven processes a moment later: on a machine busy
        // with other tests one may be taken meanwhile, so a start that failed is tried afresh.
        for (int attempt = 0; attempt < 3 && !ready_; ++attempt) {
            if (attempt > 0) {
                Script("stop");
                std::error_code ec;
                std::filesystem::remove_all(dir(), ec);
            }
            ready_ = Script("start");
        }
        std::ifstream in(folder_.File("cluster/nodes"));
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            Node n;
            int a = 0, b = 0, c = 0;
            fields >> n.kind >> n.name >> a >> b >> c;
            if (n.kind == "zk") {
                n.port = b;
            } else {
                n.shard = a;
                n.replica = b;
                n.port = c;
            }
            nodes_.push_back(n);
        }
    }
    ~StudioCluster() { Script("stop"); }

    bool ready() const { return ready_ && nodes_.size() == 7; }
    const std::string& output() const { return output_; }  // the script's last answer
    std::string dir() const { return folder_.File("cluster"); }

    const Node& Server(int shard, int replica) const {
        for (const Node& n : nodes_) {
            if (n.kind == "ch" && n.shard == shard && n.replica == replica) return n;
        }
        throw std::logic_error("no such server");
    }
    std::vector<Node> ZooKeepers() const {
        std::vector<Node> out;
        for (const Node& n : nodes_) {
            if (n.kind == "zk") out.push_back(n);
        }
        return out;
    }
    // The --store address through one server (any of them takes the cluster's inserts and queries).
    std::string StoreUrl(const Node& server) const {
        return "clickhouse://127.0.0.1:" + std::to_string(server.port) + "/glowshot?cluster=studio";
    }

    // SIGKILL, by the id the script recorded; returns once the process is gone.
    void Kill(const Node& node) {
        const pid_t pid = std::stoi(ReadAll(dir() + "/" + node.name + "/pid"));
        kill(pid, SIGKILL);
        for (int i = 0; i < 500 && Alive(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Starts again whatever is not running; true once every node answers.
    bool Restart() { return Script("start"); }

    // The ZooKeeper node that leads the ensemble now, as status reports it.
    std::string Leader() {
        Script("status");
        std::istringstream lines(output_);
        for (std::string line; std::getline(lines, line);) {
            if (line.find("zookeeper leader") != std::string::npos) return line.substr(0, line.find(' '));
        }
        return {};
    }
    const Node& Named(const std::string& name) const {
        for (const Node& n : nodes_) {
            if (n.name == name) return n;
        }
        throw std::logic_error("no node " + name);
    }

    // One statement on one server; its answer, or "error: …".
    static std::string Query(const Node& server, const std::string& sql) {
        httplib::Client client("127.0.0.1", server.port);
        client.set_connection_timeout(2);
        client.set_read_timeout(60);
        auto r = client.Post("/", sql, "text/plain");
        if (!r) return "error: no answer";
        return r->status == 200 ? r->body : "error: " + r->body;
    }

private:
    static bool Alive(pid_t pid) {
        // A killed node is not this process's child; where nobody reaps it, it stays a zombie with no command line.
        return !ReadAll("/proc/" + std::to_string(pid) + "/cmdline").empty();
    }
    bool Script(const std::string& command) {
        const std::string log = folder_.File("script.log");
        std::remove(log.c_str());
        const pid_t pid = Spawn({GLOWSHOT_CLUSTER_SCRIPT, command, dir()}, log);
        const int status = pid > 0 ? WaitExit(pid, 120) : -1;
        output_ = ReadAll(log);
        return status == 0;
    }

    testing_support::TempDir folder_;
    std::vector<Node> nodes_;
    std::string output_;
    bool ready_ = false;
};

}  // namespace collector_testing
