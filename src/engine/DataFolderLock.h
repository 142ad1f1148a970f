#pragma once
// An advisory lock on the persistent data folder, held while a program runs.
// Two programs on one folder would each keep the folder's files in memory and
// write them back over the other's, so the second one is refused. The lock is
// the kernel's (flock on a small file in the folder): it goes with the process,
// however that ends, and the file only says which process holds it.
#include <string>

namespace engine {

class DataFolderLock {
public:
    static constexpr const char* kFileName = "glowshot.lock";

    enum class Result {
        Held,           // this program has the folder
        HeldElsewhere,  // another program has it: stop
        NotLockable,    // the folder takes no lock file (read-only): nothing can be written to it anyway
    };

    DataFolderLock() = default;
    ~DataFolderLock() { Release(); }
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    // Takes the lock on that folder without waiting. For HeldElsewhere, `why`
    // is the one line to show; for NotLockable, the reason.
    Result Acquire(const std::string& folder, std::string& why);
    void Release();
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace engine
