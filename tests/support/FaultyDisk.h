/*
 * Puts a thin layer between SQLite and the default VFS, so tests can make storage fail on demand.
 * Opening a file creates a wrapper handle with the real handle stored right behind it; later calls
 * on that file either forward to the real one or, depending on the current mode, are refused with
 * an SQLite code and a remembered errno. The layer is in force from construction to destruction.
 */
#pragma once
// A disk that fails as real ones do, for SQLite: while it is the default VFS,
// every database opened goes through it. Full: writes and growing the shared
// memory fail for want of space (ENOSPC). ReadOnly: nothing can be created or
// opened for writing (EROFS); what exists can still be read. Healthy passes
// everything through. Restores the previous default when it goes; close what
// was opened through it first.
#include <sqlite3.h>

#include <cerrno>
#include <cstring>

namespace testing_support {

class FaultyDisk {
public:
    enum class Mode { Healthy, Full, ReadOnly };

    explicit FaultyDisk(Mode mode = Mode::Healthy) {
        real_ = sqlite3_vfs_find(nullptr);
        // Copying the whole struct keeps the real functions for whatever is not replaced below.
        vfs_ = *real_;
        vfs_.zName = "faulty-disk";
        // SQLite allocates this many bytes for each file handle, so it must cover the wrapper and
        // the real handle behind it. With a 16 byte File, the real handle starts at byte 16.
        vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
        // The way back from the static callbacks to this object. SQLite holds these addresses
        // while the VFS is registered, which is why the class cannot be copied.
        vfs_.pAppData = this;
        vfs_.xOpen = &Open;
        vfs_.xGetLastError = &LastError;
        mode_ = mode;
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~FaultyDisk() {
        sqlite3_vfs_unregister(&vfs_);
        // Registering a VFS that is already known just makes it the default again.
        sqlite3_vfs_register(real_, 1);
    }
    FaultyDisk(const FaultyDisk&) = delete;
    FaultyDisk& operator=(const FaultyDisk&) = delete;

    // Files already open follow the new mode too, because it is read again at each call.
    void Set(Mode mode) { mode_ = mode; }

private:
    struct File {
        // Must stay the first member, because SQLite sees the handle as a plain sqlite3_file.
        sqlite3_file base;
        FaultyDisk* disk;
        sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    };

    static FaultyDisk& Of(sqlite3_vfs* vfs) { return *static_cast<FaultyDisk*>(vfs->pAppData); }
    static File& Of(sqlite3_file* f) { return *reinterpret_cast<File*>(f); }
    static const sqlite3_io_methods* Real(sqlite3_file* f) { return Of(f).real()->pMethods; }
    // Remembers the errno so that LastError can report it, and hands the code back for the caller
    // to return.
    int Refuse(int code, int sysErrno) {
        lastErrno_ = sysErrno;
        return code;
    }

    static int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
        FaultyDisk& disk = Of(vfs);
        File& file = Of(f);
        file.disk = &disk;
        // SQLite calls xClose after a failed open if the methods are set, so they stay null until
        // the real open has succeeded.
        file.base.pMethods = nullptr;
        if (disk.mode_ == Mode::ReadOnly && (flags & SQLITE_OPEN_READWRITE)) {
            return disk.Refuse(SQLITE_CANTOPEN, EROFS);
        }
        // The real VFS gets its own struct, not the copy, whose pAppData now points to this
        // object.
        const int rc = disk.real_->xOpen(disk.real_, name, file.real(), flags, outFlags);
        if (rc != SQLITE_OK) return rc;
        file.base.pMethods = &kMethods;
        return SQLITE_OK;
    }
    static int LastError(sqlite3_vfs* vfs, int n, char* out) {
        FaultyDisk& disk = Of(vfs);
        // Until something has been refused, the real VFS answers; afterwards the latest refusal
        // does.
        if (disk.lastErrno_ == 0) return disk.real_->xGetLastError(disk.real_, n, out);
        if (n > 0 && out) std::strncpy(out, std::strerror(disk.lastErrno_), static_cast<size_t>(n - 1));
        return disk.lastErrno_;
    }

    static int Close(sqlite3_file* f) {
        const int rc = Real(f)->xClose(Of(f).real());
        return rc;
    }
    static int Read(sqlite3_file* f, void* b, int n, sqlite3_int64 at) { return Real(f)->xRead(Of(f).real(), b, n, at); }
    static int Write(sqlite3_file* f, const void* b, int n, sqlite3_int64 at) {
        FaultyDisk& disk = *Of(f).disk;
        // Only writes are stopped here; reads, syncs and truncation still go through on a full
        // disk.
        if (disk.mode_ == Mode::Full) return disk.Refuse(SQLITE_FULL, ENOSPC);
        return Real(f)->xWrite(Of(f).real(), b, n, at);
    }
    static int Truncate(sqlite3_file* f, sqlite3_int64 size) { return Real(f)->xTruncate(Of(f).real(), size); }
    static int Sync(sqlite3_file* f, int flags) { return Real(f)->xSync(Of(f).real(), flags); }
    static int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->xFileSize(Of(f).real(), size); }
    static int Lock(sqlite3_file* f, int level) { return Real(f)->xLock(Of(f).real(), level); }
    static int Unlock(sqlite3_file* f, int level) { return Real(f)->xUnlock(Of(f).real(), level); }
    static int CheckReservedLock(sqlite3_file* f, int* out) { return Real(f)->xCheckReservedLock(Of(f).real(), out); }
    static int FileControl(sqlite3_file* f, int op, void* arg) { return Real(f)->xFileControl(Of(f).real(), op, arg); }
    static int SectorSize(sqlite3_file* f) { return Real(f)->xSectorSize(Of(f).real()); }
    static int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->xDeviceCharacteristics(Of(f).real()); }
    static int ShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
        FaultyDisk& disk = *Of(f).disk;
        // Mapping the shared memory makes it first: on a full disk that fails.
        if (disk.mode_ == Mode::Full) return disk.Refuse(SQLITE_IOERR_SHMSIZE, ENOSPC);
        if (disk.mode_ == Mode::ReadOnly) return disk.Refuse(SQLITE_CANTOPEN, EROFS);
        return Real(f)->xShmMap(Of(f).real(), page, size, extend, out);
    }
    static int ShmLock(sqlite3_file* f, int offset, int n, int flags) { return Real(f)->xShmLock(Of(f).real(), offset, n, flags); }
    static void ShmBarrier(sqlite3_file* f) { Real(f)->xShmBarrier(Of(f).real()); }
    static int ShmUnmap(sqlite3_file* f, int deleteFlag) { return Real(f)->xShmUnmap(Of(f).real(), deleteFlag); }
    static int Fetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) { return Real(f)->xFetch(Of(f).real(), at, n, out); }
    static int Unfetch(sqlite3_file* f, sqlite3_int64 at, void* p) { return Real(f)->xUnfetch(Of(f).real(), at, p); }

    // The leading 3 is the interface version, which tells SQLite that the shared memory and fetch
    // methods exist. The entries are positional and must follow the order of the SQLite struct.
    // They forward without a check, so the real file has to offer the same methods.
    static constexpr sqlite3_io_methods kMethods = {
        3,         &Close,      &Read,       &Write,       &Truncate,  &Sync,     &FileSize,
        &Lock,     &Unlock,     &CheckReservedLock,        &FileControl,          &SectorSize,
        &DeviceCharacteristics, &ShmMap,     &ShmLock,     &ShmBarrier, &ShmUnmap, &Fetch, &Unfetch,
    };

    sqlite3_vfs* real_ = nullptr;
    sqlite3_vfs vfs_{};
    Mode mode_ = Mode::Healthy;
    int lastErrno_ = 0;
};

}  // namespace testing_support
