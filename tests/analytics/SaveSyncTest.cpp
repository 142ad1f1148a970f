// What a save asks of the disk, seen from outside the process (strace): a
// rename is only durable once the folder that holds it is flushed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>

#include "ProgramPath.h"
#include "support/TempDir.h"

namespace {

TEST(SaveSyncTest, TheDataFolderIsFlushedAfterTheRenameOfASave) {
    if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace on this machine";
    testing_support::TempDir data, out;
    const std::string trace = out.File("trace");
    // Leak checking cannot run under ptrace (sanitizer builds).
    const std::string command = "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e trace=openat,rename,renameat,renameat2,fsync -o " + trace + " " +
                                testing_support::ProgramPath("glowshot-analytics-demo") + " --headless --data-dir " +
                                data.path() + " --seconds 0 >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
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

}  // namespace
