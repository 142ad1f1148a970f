/*
 * Stores records as framed entries in numbered generation files and reads them back after a
 * restart. Append opens the current generation on demand, Rotate closes it and moves the number
 * on, and RemoveUpTo deletes the files a save has made redundant. Replay belongs before the first
 * Append: it moves the number past the files it finds, so new entries never land behind an old
 * torn one. The mutex guards the descriptor and the grown flag, which SyncIfGrown shares with the
 * appending thread.
 */
#include "analytics/EventJournal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>

#include "analytics/LocalStore.h"

namespace Zentrofa::Analytics {

namespace fs = std::filesystem;

namespace {

constexpr size_t kHeader = 8;                    // bytes: length, then CRC-32 of the text, little-endian
constexpr uint32_t kLongestEntry = 256u << 20;   // bytes: a longer length is damage, not a record

// CRC-32 (the zlib polynomial), eight bytes a step: a few hundred
// nanoseconds for a record would be a tenth of its whole cost.
uint32_t Crc32(std::string_view bytes) {
    // Built once, on the first call. t[0] is the plain one-byte table; t[k] carries a byte's
    // effect over k further bytes, which lets eight lookups be combined in one step.
    static const auto tables = [] {
        std::array<std::array<uint32_t, 256>, 8> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; ++i) {
            for (int k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
        }
        return t;
    }();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t n = bytes.size();
    uint32_t c = 0xFFFFFFFFu;
    for (; n >= 8; p += 8, n -= 8) {
        // Assembled by shifts, so the host's byte order does not matter. The cast keeps a top byte
        // of 0x80 or more out of an int's sign bit.
        const uint32_t lo = c ^ (p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
        // p[0] has seven more bytes behind it in the block, hence tables[7]; p[7] has none, hence
        // tables[0].
        c = tables[7][lo & 0xFF] ^ tables[6][(lo >> 8) & 0xFF] ^ tables[5][(lo >> 16) & 0xFF] ^ tables[4][lo >> 24] ^
            tables[3][p[4]] ^ tables[2][p[5]] ^ tables[1][p[6]] ^ tables[0][p[7]];
    }
    for (; n > 0; ++p, --n) c = tables[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void PutU32(char* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t GetU32(std::string_view in, size_t at) {
    uint32_t v = 0;
    // Without the unsigned char step a byte above 0x7F would be sign-extended over the higher
    // bits. The caller must have checked that four bytes are left.
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return v;
}

}  // namespace

EventJournal::EventJournal(std::string eventLogPath) : base_(std::move(eventLogPath)) {}

void EventJournal::SetPath(std::string eventLogPath) {
    std::lock_guard lock(mutex_);
    // The next Append opens a file beside the new path; the generation number carries over.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    grown_ = false;
    base_ = std::move(eventLogPath);
}

EventJournal::~EventJournal() {
    if (fd_ >= 0) ::close(fd_);
}

void EventJournal::AppendEntry(std::string& out, std::string_view record) {
    char header[kHeader];
    PutU32(header, static_cast<uint32_t>(record.size()));
    PutU32(header + 4, Crc32(record));
    out.append(header, kHeader);
    out.append(record);
}

bool EventJournal::Append(std::string_view record, std::string& error) {
    // An empty path turns the journal off: nothing is written and the call succeeds.
    if (base_.empty()) return true;
    entry_.clear();
    AppendEntry(entry_, record);
    std::lock_guard lock(mutex_);
    const auto path = [&] { return base_ + ".j" + std::to_string(generation_); };
    if (fd_ < 0) {
        fd_ = ::open(path().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            error = "cannot open \"" + path() + "\": " + std::strerror(errno);
            return false;
        }
    }
    // One write: a killed process leaves the entry whole or torn, never mixed with the next.
    ssize_t n;
    do n = ::write(fd_, entry_.data(), entry_.size());
    while (n < 0 && errno == EINTR);
    // A short write counts as a failure and is not continued; the part that got out is cut off
    // below.
    if (n != static_cast<ssize_t>(entry_.size())) {
        error = "cannot append to \"" + path() + "\": " + (n < 0 ? std::strerror(errno) : "the disk is full");
        // A torn entry would hide every later one: cut it off again.
        if (n > 0) {
            // With 100 bytes in the file and 30 of the new entry written, end is 130 and the file
            // goes back to 100.
            const off_t end = ::lseek(fd_, 0, SEEK_END);
            if (end < n || ::ftruncate(fd_, end - n) != 0) error += "; the journal ends in a torn entry";
        }
        return false;
    }
    grown_ = true;
    return true;
}

uint64_t EventJournal::Rotate() {
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    grown_ = false;
    // Returns the number just closed: from generation 3 it returns 3, and the next Append opens
    // ".j4".
    return generation_++;
}

void EventJournal::SyncIfGrown() {
    int fd;
    {
        std::lock_guard lock(mutex_);
        if (!grown_ || fd_ < 0) return;
        // Cleared before the flush, so an append that arrives during it sets the flag again and
        // the next call flushes that entry too.
        grown_ = false;
        // The duplicate also stays open if Rotate closes fd_ in the meantime.
        fd = ::dup(fd_);  // flushed outside the lock: the main thread's next append never waits for the disk
    }
    if (fd < 0) return;
    ::fdatasync(fd);
    ::close(fd);
}

std::vector<std::pair<uint64_t, std::string>> EventJournal::Generations(const std::string& eventLogPath) {
    std::vector<std::pair<uint64_t, std::string>> found;
    const fs::path base(eventLogPath);
    const std::string prefix = base.filename().string() + ".j";
    std::error_code ec;
    // With the error code a folder that cannot be opened yields no generations instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator(base.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        uint64_t generation = 0;
        const char* first = name.data() + prefix.size();
        const char* last = name.data() + name.size();
        const auto [end, failure] = std::from_chars(first, last, generation);
        // The whole rest of the name must be a number: ".j12" counts, ".j12x" does not.
        if (failure == std::errc() && end == last) found.emplace_back(generation, entry.path().string());
    }
    // Sorted by number, so 10 follows 9; by name it would come before it.
    std::sort(found.begin(), found.end());
    return found;
}

bool EventJournal::Replay(std::vector<std::string>& into, std::string& error) {
    bool whole = true;
    for (const auto& [generation, path] : Generations(base_)) {
        // Done before the file is read, so the number of an unreadable generation is not used
        // again either.
        generation_ = std::max(generation_, generation + 1);
        std::vector<uint8_t> raw;
        if (LocalStore::ReadFile(path, raw, error) != LocalStore::Load::Ok) {
            whole = false;
            continue;
        }
        const std::string_view bytes(reinterpret_cast<const char*>(raw.data()), raw.size());
        size_t at = 0;
        bool damaged = false;
        while (at < bytes.size()) {
            const size_t left = bytes.size() - at;
            if (left < kHeader) break;  // torn inside the header
            const uint32_t length = GetU32(bytes, at), crc = GetU32(bytes, at + 4);
            if (length > kLongestEntry) {
                damaged = true;
                break;
            }
            // left is at least kHeader here, so the subtraction cannot wrap; adding to length
            // instead is not needed.
            if (left - kHeader < length) break;  // torn: the write was cut short
            const std::string_view text(bytes.data() + at + kHeader, length);
            if (Crc32(text) != crc) {
                // For a length of 30, 38 bytes left means this is the last entry, taken as torn;
                // 50 left means others follow, so it is damage.
                damaged = left - kHeader > length;  // the last entry may be torn; one with more behind it is damage
                break;
            }
            into.emplace_back(text);
            at += kHeader + length;
        }
        if (damaged) {
            // at still points to the start of the bad entry, which is also the count of good bytes
            // before it.
            error = "the journal \"" + path + "\" is damaged after " + std::to_string(at) + " bytes";
            whole = false;
        }
    }
    return whole;
}

void EventJournal::RemoveUpTo(const std::string& eventLogPath, uint64_t generation) {
    for (const auto& [found, path] : Generations(eventLogPath)) {
        if (found <= generation) ::unlink(path.c_str());
    }
}

}  // namespace Zentrofa::Analytics
