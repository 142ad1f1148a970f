// Cold start of `glowshot-analytics-demo --headless --seconds 0`, whole
// process from spawn to exit, against a C++ hello world spawned the same way,
// in interleaved rounds: a first launch (fresh data folder) and a later one
// (the folder kept from the launch before). A second argument names another
// build of the demo to time beside it the same way (one from before a change).
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Interleaved.h"

extern char** environ;

namespace {

// Seconds from spawn to exit; negative when the program failed.
double Launch(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    const auto start = bench::Clock::now();
    pid_t pid = 0;
    int status = 0;
    const bool ran = posix_spawn(&pid, args[0], &files, nullptr, args.data(), environ) == 0 && waitpid(pid, &status, 0) == pid;
    const double s = std::chrono::duration<double>(bench::Clock::now() - start).count();
    posix_spawn_file_actions_destroy(&files);
    return ran && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 41;
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "glowshot-bench-cold-start";
    const std::string fresh = (dir / "fresh").string(), kept = (dir / "kept").string();
    fs::remove_all(dir);
    const std::string other = argc > 2 ? argv[2] : "";
    auto withDir = [&](const std::string& d, const std::string& program = GLOWSHOT_DEMO_PATH) {
        return std::vector<std::string>{program, "--headless", "--seconds", "0", "--data-dir", d};
    };
    bool failed = false;
    auto checked = [&](double s) {
        if (s < 0) failed = true;
        return std::max(s, 0.0);
    };
    std::vector<std::vector<double>> all(5);
    std::vector<bench::Case> cases = {
        {"hello world", [&] { return all[0].emplace_back(checked(Launch({GLOWSHOT_HELLO_PATH}))); }},
        {"first launch", [&] {
             fs::remove_all(fresh);
             return all[1].emplace_back(checked(Launch(withDir(fresh))));
         }},
        {"later launch", [&] { return all[2].emplace_back(checked(Launch(withDir(kept)))); }},
    };
    if (!other.empty()) {
        cases.push_back({"other, first launch", [&] {
                             fs::remove_all(fresh);
                             return all[3].emplace_back(checked(Launch(withDir(fresh, other))));
                         }});
        cases.push_back({"other, later launch", [&] {
                             return all[4].emplace_back(checked(Launch(withDir((dir / "kept-other").string(), other))));
                         }});
        Launch(withDir((dir / "kept-other").string(), other));
    }
    Launch(withDir(kept));  // the kept folder's first launch, and warm file caches
    const auto m = bench::Interleaved(cases, rounds);
    fs::remove_all(dir);
    if (failed) {
        std::fprintf(stderr, "bench_cold_start: a launch failed\n");
        return 1;
    }
    std::printf("cold start, whole process (load %s), medians of %d interleaved rounds:\n", bench::LoadAverage().c_str(),
                rounds);
    const char* names[] = {"C++ hello world (the yardstick)", "analytics demo, first launch", "analytics demo, later launch",
                           "the other demo, first launch", "the other demo, later launch"};
    if (!other.empty()) std::printf("  (the other demo: %s)\n", other.c_str());
    for (size_t c = 0; c < cases.size(); ++c) {
        std::printf("  %-32s %6.1f ms (max %5.1f)", names[c], m[c] * 1e3, *std::max_element(all[c].begin(), all[c].end()) * 1e3);
        if (c > 0) std::printf(" (goal <= 35 ms), %.1f ms over the yardstick, %.0fx it", (m[c] - m[0]) * 1e3, m[c] / m[0]);
        std::printf("\n");
    }
    return 0;
}
