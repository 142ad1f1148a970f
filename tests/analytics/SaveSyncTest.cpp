// What a save asks of the disk, seen from outside the process (strace): a
// rename is only durable once the folder that holds it is flushed, and what
// the journal and the preference store's log receive reaches the disk within
// their flush intervals and, at the latest, before the program ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "ProgramPath.h"
#include "support/TempDir.h"

namespace {

bool HaveStrace() { return std::system("command -v strace >/dev/null 2>&1") == 0; }

// The demo run under strace; the trace's path.
std::string TraceDemo(const testing_support::TempDir& data, const testing_support::TempDir& out, const std::string& calls,
                      const std::string& arguments, bool times = false) {
    const std::string trace = out.File("trace");
    // Leak checking cannot run under ptrace (sanitizer builds).
    const std::string command = "ASAN_OPTIONS=detect_leaks=0 strace -f -qq " + std::string(times ? "-ttt " : "") +
                                "-e trace=" + calls + " -o " + trace + " " +
                                testing_support::ProgramPath("glowshot-analytics-demo") + " --headless --data-dir " +
                                data.path() + " " + arguments + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return trace;
}

TEST(SaveSyncTest, TheDataFolderIsFlushedAfterTheRenameOfASave) {
    if (!HaveStrace()) GTEST_SKIP() << "no strace on this machine";
    testing_support::TempDir data, out;
    const std::string trace = TraceDemo(data, out, "openat,rename,renameat,renameat2,fsync", "--seconds 0");
    std::ifstream in(trace);
    const std::regex renamed("rename.*\"" + data.File("zt_an_el") + "\".*= 0");
    const std::regex folderOpened("openat\\(AT_FDCWD, \"" + data.path() + "/?\", [^)]*O_DIRECTORY[^)]*\\) = ([0-9]+)");
    bool afterRename = false;
    std::string folderFd;
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, renamed)) {
            afterRename = true;
            folderFd.clear();
        } else if (afterRename && std::regex_search(line, m, folderOpened)) {
            folderFd = m[1];
        } else if (afterRename && !folderFd.empty() &&
                   std::regex_search(line, std::regex("fsync\\(" + folderFd + "\\)\\s*= 0"))) {
            SUCCEED();
            return;
        }
    }
    ADD_FAILURE() << "no fsync of the data folder after the event log's rename; trace in " << trace;
}

// The writes to a file and the flushes of it, from a timed trace: every
// descriptor followed from its open (or dup) to its close.
class FileTimeline {
public:
    struct Events {
        std::vector<double> writes, syncs;
    };

    FileTimeline(const std::string& trace, const std::regex& file) {
        std::ifstream in(trace);
        std::map<std::string, std::string> unfinished;  // by thread: a call's first half
        static const std::regex call(R"re(^(\d+)\s+([0-9.]+) (\w+)\((\d+)?[^=]*(?:= (-?\d+))?)re");
        static const std::regex opened(R"re(^\d+\s+[0-9.]+ openat\(AT_FDCWD, "([^"]+)")re");
        for (std::string line; std::getline(in, line);) {
            const std::string thread = line.substr(0, line.find(' '));
            if (const size_t cut = line.find(" <unfinished ...>"); cut != std::string::npos) {
                unfinished[thread] = line.substr(0, cut);
                continue;
            }
            if (const size_t resumed = line.find(" resumed>"); resumed != std::string::npos) {
                line = unfinished[thread] + line.substr(resumed + 9);
            }
            std::smatch m;
            if (!std::regex_search(line, m, call)) continue;
            const double time = std::stod(m[2]);
            const std::string name = m[3], fd = m[4], result = m[5];
            last_ = std::max(last_, time);
            if (name == "openat" && !result.empty() && result[0] != '-') {
                std::smatch p;
                if (std::regex_search(line, p, opened)) paths_[result] = p[1];
            } else if (name == "dup" && !result.empty() && result[0] != '-') {
                paths_[result] = paths_[fd];
            } else if (name == "close") {
                paths_.erase(fd);
            } else if (name == "write" || name == "pwrite64" || name == "fdatasync" || name == "fsync") {
                const auto found = paths_.find(fd);
                if (found == paths_.end() || !std::regex_search(found->second, file)) continue;
                (name == "fdatasync" || name == "fsync" ? events_.syncs : events_.writes).push_back(time);
            }
        }
    }
    const Events& events() const { return events_; }
    double end() const { return last_; }  // the program's last call
    // The longest any write waited for a flush of its file (until the end when none came).
    double LongestUnflushed() const {
        double longest = 0;
        for (const double write : events_.writes) {
            double flushed = -1;
            for (const double sync : events_.syncs) {
                if (sync >= write) {
                    flushed = sync;
                    break;
                }
            }
            longest = std::max(longest, (flushed < 0 ? last_ + 1e9 : flushed) - write);
        }
        return longest;
    }

private:
    std::map<std::string, std::string> paths_;
    Events events_;
    double last_ = 0;
};

const char* const kTracedCalls = "openat,dup,close,write,pwrite64,fdatasync,fsync";

// The journal is flushed about once a second and the preference store's log
// about 0.1 s after a burst of writes; the bounds leave room for a loaded
// machine. Against a collector that is not there, the journal is written at
// the start and again at each failed upload, seconds later.
TEST(SaveSyncTest, TheJournalAndThePreferenceLogReachTheDiskWithinTheirIntervals) {
    if (!HaveStrace()) GTEST_SKIP() << "no strace on this machine";
    testing_support::TempDir data, out;
    const std::string trace = TraceDemo(
        data, out, kTracedCalls, "--seconds 9 --collector https://127.0.0.1:1 --press SetUserProperty --press 'AB Grubu'", true);
    const FileTimeline journal(trace, std::regex("/zt_an_el\\.j[0-9]+$"));
    const FileTimeline preferences(trace, std::regex("-wal$"));
    ASSERT_FALSE(journal.events().writes.empty()) << trace;
    ASSERT_FALSE(preferences.events().writes.empty()) << trace;
    ASSERT_GT(journal.events().writes.back() - journal.events().writes.front(), 2.0) << "writes well into the run";
    ASSERT_GT(journal.end() - journal.events().writes.front(), 6.0) << "the run went on long enough to see the flushes";
    EXPECT_LT(journal.LongestUnflushed(), 2.5) << "the journal waits for the end of the run; trace in " << trace;
    EXPECT_LT(preferences.LongestUnflushed(), 1.5) << "the log waits for the end of the run; trace in " << trace;
}

// Quitting at once, with every save of the event log failing: nothing but
// the journal holds the records, and it is flushed before the program ends.
TEST(SaveSyncTest, TheJournalAndThePreferenceLogAreFlushedAtShutdown) {
    if (!HaveStrace()) GTEST_SKIP() << "no strace on this machine";
    testing_support::TempDir data, out;
    std::filesystem::create_directory(data.File("zt_an_el.tmp"));
    const std::string trace = TraceDemo(data, out, kTracedCalls, "--seconds 0 --press 'AB Grubu'", true);
    const FileTimeline journal(trace, std::regex("/zt_an_el\\.j[0-9]+$"));
    const FileTimeline store(trace, std::regex("/prefs\\.sqlite(-wal)?$"));
    ASSERT_FALSE(journal.events().writes.empty()) << trace;
    ASSERT_FALSE(store.events().writes.empty()) << trace;
    EXPECT_LT(journal.LongestUnflushed(), 1e9) << "a journal write was never flushed; trace in " << trace;
    EXPECT_LT(store.LongestUnflushed(), 1e9) << "a preference write was never flushed; trace in " << trace;
}

}  // namespace
