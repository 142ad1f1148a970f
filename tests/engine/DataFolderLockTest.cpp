/*
 * Checks that a data folder can be held by one DataFolderLock at a time, first between two locks
 * in one process, then between this process and a forked child. Acquire returns a Result and fills
 * a message for a refusal. The folder becomes free through Release or through the death of the
 * holding process.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "engine/DataFolderLock.h"
#include "support/TempDir.h"

using engine::DataFolderLock;
using Result = DataFolderLock::Result;

TEST(DataFolderLockTest, ASecondHolderIsRefusedWithOneLineNamingTheFolderAndTheFirst) {
    testing_support::TempDir dir;
    DataFolderLock first, second;
    std::string why;
    ASSERT_EQ(first.Acquire(dir.path(), why), Result::Held);
    EXPECT_EQ(second.Acquire(dir.path(), why), Result::HeldElsewhere);
    EXPECT_FALSE(second.held());
    EXPECT_NE(why.find(dir.path()), std::string::npos) << why;
    EXPECT_NE(why.find("process " + std::to_string(getpid())), std::string::npos) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << "one line";
    first.Release();
    EXPECT_EQ(second.Acquire(dir.path(), why), Result::Held) << "released: the next program may have it";
}

TEST(DataFolderLockTest, AProgramKilledWhileHoldingItLeavesTheFolderFree) {
    testing_support::TempDir dir;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The pipe exists before the fork, so both processes share it; the child reports through it
    // whether it got the lock.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        DataFolderLock lock;
        std::string why;
        const char held = lock.Acquire(dir.path(), why) == Result::Held ? 'y' : 'n';
        (void)!write(ready[1], &held, 1);
        pause();  // until killed
        _exit(0);
    }
    char held = 0;
    // Blocks until the child has tried to acquire, so the attempt below cannot get in first.
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, 'y');
    DataFolderLock lock;
    std::string why;
    EXPECT_EQ(lock.Acquire(dir.path(), why), Result::HeldElsewhere) << "another process has it";
    kill(child, SIGKILL);
    int status = 0;
    // kill only sends the signal; waitpid returns once the child has ended, so the last Acquire
    // cannot race with its exit.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(lock.Acquire(dir.path(), why), Result::Held) << "the kernel let go with the process";
    close(ready[0]);
    close(ready[1]);
}
