#include "engine/DataFolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>

namespace engine {

namespace {

// The process id the holder wrote, or empty.
std::string HolderOf(int fd) {
    char text[32] = {};
    const ssize_t n = pread(fd, text, sizeof(text) - 1, 0);
    if (n <= 0) return {};
    std::string pid(text, static_cast<size_t>(n));
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
    return pid.find_first_not_of("0123456789") == std::string::npos ? pid : std::string();
}

}  // namespace

DataFolderLock::Result DataFolderLock::Acquire(const std::string& folder, std::string& why) {
    Release();
    const std::string path = (std::filesystem::path(folder) / kFileName).string();
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // A folder that takes no new file may still hold the lock file: a read-only open locks too.
    if (fd < 0) fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = fmt::format("cannot lock the data folder {:?}: {}", folder, std::strerror(errno));
        return Result::NotLockable;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error != EWOULDBLOCK) {
            why = fmt::format("cannot lock the data folder {:?}: {}", folder, std::strerror(error));
            close(fd);
            return Result::NotLockable;
        }
        const std::string holder = HolderOf(fd);
        why = fmt::format("the data folder {:?} is in use by another program{}; quit it or give another --data-dir",
                          folder, holder.empty() ? "" : " (process " + holder + ")");
        close(fd);
        return Result::HeldElsewhere;
    }
    // Says who holds it, for the next program's line; a folder that cannot take the bytes loses only that.
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) == 0) (void)!pwrite(fd, pid.data(), pid.size(), 0);
    fd_ = fd;
    return Result::Held;
}

void DataFolderLock::Release() {
    if (fd_ < 0) return;
    close(fd_);  // the kernel lets go of the lock with the last descriptor
    fd_ = -1;
}

}  // namespace engine
