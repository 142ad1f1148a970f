// Sections: the entry format (checksums, lengths, a torn end) · appending and rotating · reading generations back
#include "analytics/EventJournal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>

namespace Zentrofa::Analytics {

namespace fs = std::filesystem;

namespace {

constexpr size_t kHeader = 8;                        // bytes: the word, then the sum, little-endian
constexpr uint32_t kFormat = 0x10000000u;            // the word's top four bits in this format
constexpr uint32_t kLengthMask = 0x0FFFFFFFu;        // the rest: the payload's length
constexpr uint32_t kEarlierLongest = 256u << 20;     // bytes: an earlier build's longest entry
constexpr uint32_t kCountBytes = 4;                  // an upload's start: the records it took

// CRC-32 (the zlib polynomial), eight bytes a step: a few hundred
// nanoseconds for a record would be a tenth of its whole cost.
uint32_t Crc32(uint32_t crc, std::string_view bytes) {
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
    uint32_t c = ~crc;
    for (; n >= 8; p += 8, n -= 8) {
        const uint32_t lo = c ^ (p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
        c = tables[7][lo & 0xFF] ^ tables[6][(lo >> 8) & 0xFF] ^ tables[5][(lo >> 16) & 0xFF] ^ tables[4][lo >> 24] ^
            tables[3][p[4]] ^ tables[2][p[5]] ^ tables[1][p[6]] ^ tables[0][p[7]];
    }
    for (; n > 0; ++p, --n) c = tables[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return ~c;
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

// The sum covers the word too: a damaged length cannot pass for a short entry.
uint32_t EntrySum(uint32_t word, std::string_view payload) {
    char bytes[4];
    PutU32(bytes, word);
    return Crc32(Crc32(0, std::string_view(bytes, 4)), payload);
}

bool KnownKind(char kind) {
    using Kind = EventJournal::Kind;
    return kind == static_cast<char>(Kind::Record) || kind == static_cast<char>(Kind::UploadStarted) ||
           kind == static_cast<char>(Kind::UploadConfirmed) || kind == static_cast<char>(Kind::UploadFailed);
}

struct Decoded {
    enum Status { Whole, Cut, Bad };
    Decoded(Status s) : status(s) {}
    Decoded(Status s, EventJournal::Kind k, std::string_view t, size_t n) : status(s), kind(k), text(t), size(n) {}
    Status status;
    EventJournal::Kind kind = EventJournal::Kind::Record;
    std::string_view text;
    size_t size = 0;  // the whole entry's bytes
};

// The length an entry's word announces, in either format; 0 when it is no entry's word.
uint32_t AnnouncedLength(uint32_t word) {
    if ((word & ~kLengthMask) == kFormat) return word & kLengthMask;
    return word <= kEarlierLongest ? word : 0;
}

// The entry at `at`: whole, cut short by the end of the bytes, or none at all.
Decoded DecodeAt(std::string_view bytes, size_t at) {
    const size_t left = bytes.size() - at;
    if (left < kHeader) return Decoded::Cut;
    const uint32_t word = GetU32(bytes, at), sum = GetU32(bytes, at + 4);
    const uint32_t length = AnnouncedLength(word);
    if (length == 0) return Decoded::Bad;
    if (left - kHeader < length) return Decoded::Cut;
    const std::string_view payload = bytes.substr(at + kHeader, length);
    if ((word & ~kLengthMask) != kFormat) {  // an earlier build's record: the sum of the text alone
        if (Crc32(0, payload) != sum) return Decoded::Bad;
        return {Decoded::Whole, EventJournal::Kind::Record, payload, kHeader + length};
    }
    const char kind = payload[0];
    const bool record = kind == static_cast<char>(EventJournal::Kind::Record);
    const bool started = kind == static_cast<char>(EventJournal::Kind::UploadStarted);
    const bool sized = record ? length >= 2 : length == 1 || (started && length == 1 + kCountBytes);
    if (!KnownKind(kind) || !sized) return Decoded::Bad;
    if (EntrySum(word, payload) != sum) return Decoded::Bad;
    return {Decoded::Whole, static_cast<EventJournal::Kind>(kind), payload.substr(1), kHeader + length};
}

// The next offset after `from` where an entry of this format is whole. A
// record's text never holds a byte below 0x20 (the record writer escapes
// them), so inside a text the test of the word's top byte already fails.
size_t FindNextEntry(std::string_view bytes, size_t from) {
    for (size_t at = from; at + kHeader < bytes.size(); ++at) {
        if ((static_cast<unsigned char>(bytes[at + 3]) & 0xF0) != (kFormat >> 24)) continue;
        if (DecodeAt(bytes, at).status == Decoded::Whole) return at;
    }
    return std::string_view::npos;
}

// What is left from `at` is the last write cut short: too short for a
// header, zeros (a power cut leaves a file's new end zero-filled), or one
// entry whose word holds and whose length reaches past the last byte that is not zero.
bool TornEnd(std::string_view bytes, size_t at) {
    size_t end = bytes.size();
    while (end > at && bytes[end - 1] == 0) --end;
    if (end - at < kHeader) return true;
    const uint32_t length = AnnouncedLength(GetU32(bytes, at));
    return length != 0 && at + kHeader + length >= end;
}

}  // namespace

EventJournal::EventJournal(std::string eventLogPath) : base_(std::move(eventLogPath)) {}

EventJournal::~EventJournal() {
    if (fd_ >= 0) ::close(fd_);
    for (const int fd : closedUnsynced_) ::close(fd);
}

void EventJournal::SetPath(std::string eventLogPath) {
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) ::close(fd_);
    for (const int fd : closedUnsynced_) ::close(fd);
    closedUnsynced_.clear();
    fd_ = -1;
    grown_ = false;
    base_ = std::move(eventLogPath);
}

void EventJournal::SetGeneration(uint64_t next) {
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    generation_ = next;
}

void EventJournal::AppendEntry(std::string& out, std::string_view record) { AppendEntry(out, Kind::Record, record); }

void EventJournal::AppendEntry(std::string& out, Kind kind, std::string_view text) {
    const auto length = static_cast<uint32_t>(1 + text.size());
    const uint32_t word = kFormat | length;
    const char kindByte = static_cast<char>(kind);
    char header[kHeader] = {};
    PutU32(header, word);
    const size_t start = out.size();
    out.append(header, kHeader);  // the sum is written once the payload is in place
    out += kindByte;
    out.append(text);
    PutU32(out.data() + start + 4, EntrySum(word, std::string_view(out).substr(start + kHeader)));
}

bool EventJournal::Append(std::string_view record, std::string& error) {
    if (base_.empty()) return true;
    if (record.size() >= kLengthMask) {
        error = "a record of " + std::to_string(record.size()) + " bytes is too long for the journal";
        return false;
    }
    entry_.clear();
    AppendEntry(entry_, Kind::Record, record);
    return Write(error);
}

bool EventJournal::AppendMark(Kind mark, std::string& error) {
    if (base_.empty()) return true;
    entry_.clear();
    AppendEntry(entry_, mark);
    return Write(error);
}

bool EventJournal::AppendPartStarted(uint32_t records, std::string& error) {
    if (base_.empty()) return true;
    char count[kCountBytes];
    PutU32(count, records);
    entry_.clear();
    AppendEntry(entry_, Kind::UploadStarted, std::string_view(count, kCountBytes));
    return Write(error);
}

std::optional<uint32_t> EventJournal::StartedRecords(std::string_view text) {
    if (text.size() != kCountBytes) return std::nullopt;
    return GetU32(text, 0);
}

bool EventJournal::Write(std::string& error) {
    std::lock_guard lock(mutex_);
    if (generation_ == 0) {
        error = "the journal beside \"" + base_ + "\" has no generation numbers left";
        return false;
    }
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
    if (n != static_cast<ssize_t>(entry_.size())) {
        error = "cannot append to \"" + path() + "\": " + (n < 0 ? std::strerror(errno) : "the disk is full");
        // A torn entry in the middle costs a search for the next one: cut it off again.
        if (n > 0) {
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
    if (fd_ >= 0) {
        // Its last entries reach the disk with the next flush, whether or not the save that covers them does.
        if (grown_) closedUnsynced_.push_back(fd_);
        else ::close(fd_);
    }
    fd_ = -1;
    grown_ = false;
    if (generation_ == 0) return 0;  // off: no numbers left
    return generation_++;
}

void EventJournal::SyncIfGrown() {
    std::vector<int> closed;
    int fd = -1;
    {
        std::lock_guard lock(mutex_);
        closed.swap(closedUnsynced_);
        if (grown_ && fd_ >= 0) {
            grown_ = false;
            fd = ::dup(fd_);  // flushed outside the lock: the main thread's next append never waits for the disk
        }
    }
    for (const int c : closed) {
        ::fdatasync(c);
        ::close(c);
    }
    if (fd < 0) return;
    ::fdatasync(fd);
    ::close(fd);
}

std::vector<EventJournal::Generation> EventJournal::Generations(const std::string& eventLogPath) {
    std::vector<Generation> found;
    const fs::path base(eventLogPath);
    const std::string prefix = base.filename().string() + ".j";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(base.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        uint64_t generation = 0;
        const char* first = name.data() + prefix.size();
        const char* last = name.data() + name.size();
        const auto [end, failure] = std::from_chars(first, last, generation);
        if (failure == std::errc() && end == last) found.push_back({generation, entry.path().string()});
    }
    std::sort(found.begin(), found.end(), [](const Generation& a, const Generation& b) { return a.number < b.number; });
    return found;
}

std::string EventJournal::ReadEntries(std::string_view bytes, const std::function<void(Kind, std::string_view)>& entry) {
    size_t at = 0, skipped = 0, stretches = 0, first = 0;
    while (at < bytes.size()) {
        const Decoded d = DecodeAt(bytes, at);
        if (d.status == Decoded::Whole) {
            entry(d.kind, d.text);
            at += d.size;
            continue;
        }
        const size_t next = FindNextEntry(bytes, at + 1);
        if (next == std::string_view::npos) {
            if (!TornEnd(bytes, at)) {
                if (stretches++ == 0) first = at;
                skipped += bytes.size() - at;
            }
            break;
        }
        if (stretches++ == 0) first = at;
        skipped += next - at;
        at = next;
    }
    if (stretches == 0) return {};
    return fmt::format("{} bytes from byte {} on could not be read ({} {}); the entries around them are kept",
                       skipped, first, stretches, stretches == 1 ? "stretch" : "stretches");
}

void EventJournal::RemoveUpTo(const std::string& eventLogPath, uint64_t generation) {
    for (const Generation& found : Generations(eventLogPath)) {
        if (found.number <= generation) ::unlink(found.path.c_str());
    }
}

}  // namespace Zentrofa::Analytics
