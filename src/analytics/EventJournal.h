#pragma once
// The append-only journal beside the event-log file. Every record logged is
// one entry, and so is every turn of an upload (started, confirmed, failed),
// each written with one write(), so a killed process keeps every entry whose
// write returned. Each whole save of the event log starts a new generation
// ("<event log>.j<n>"); the saved file names the newest generation it holds,
// and the generations up to that one are removed once it is on disk.
//
// An entry: a 32-bit word (0x1 in the top four bits, the payload's length in
// the rest), the CRC-32 of the word and the payload, then the payload: a kind
// byte and, for a record, its text; an upload's start that took only the
// front of the log adds how many records it took (32 bits, little-endian),
// and one without takes them all. A zero length, a zero-filled stretch or a
// bad sum is no entry. Entries written by earlier builds (the length alone,
// the CRC-32 of the text alone) are still read.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Zentrofa::Analytics {

class EventJournal {
public:
    enum class Kind : char { Record = 'r', UploadStarted = 's', UploadConfirmed = 'c', UploadFailed = 'f' };
    // Generations are numbered from 1; past this the numbers are started again.
    static constexpr uint64_t kLastGeneration = uint64_t{1} << 62;

    explicit EventJournal(std::string eventLogPath = {});
    ~EventJournal();
    EventJournal(const EventJournal&) = delete;
    EventJournal& operator=(const EventJournal&) = delete;

    // The event-log file the generations belong to.
    void SetPath(std::string eventLogPath);
    // Main thread. Opens the current generation at its first entry.
    bool Append(std::string_view record, std::string& error);
    bool AppendMark(Kind mark, std::string& error);
    // An upload that took only the first `records` of the log.
    bool AppendPartStarted(uint32_t records, std::string& error);
    // The records an UploadStarted entry's text says it took; none when it took the whole log.
    static std::optional<uint32_t> StartedRecords(std::string_view text);
    // Main thread: closes the current generation and returns it; later
    // entries go to the next one. A save that holds everything logged so far
    // may then remove every generation up to the one returned.
    uint64_t Rotate();
    // Where the next entry goes (after a load: past every generation found;
    // 0 when the numbers have run out and the journal is off).
    uint64_t generation() const { return generation_; }
    void SetGeneration(uint64_t next);
    // Any thread: flushes what was written since the last flush to the disk,
    // the generations closed since then included.
    void SyncIfGrown();

    // The generation files of an event log, oldest first.
    struct Generation {
        uint64_t number;
        std::string path;
    };
    static std::vector<Generation> Generations(const std::string& eventLogPath);
    // Calls `entry` for every whole entry of one generation's bytes, in order.
    // Past a damaged stretch it goes on at the next entry whose length and sum
    // hold. Returns an empty text, or what was damaged (a torn or zero-filled
    // end is not damage: it is the last write cut short).
    static std::string ReadEntries(std::string_view bytes, const std::function<void(Kind, std::string_view)>& entry);
    // Removes the generations up to and including the one given.
    static void RemoveUpTo(const std::string& eventLogPath, uint64_t generation);

    // One entry as the journal holds it.
    static void AppendEntry(std::string& out, std::string_view record);
    static void AppendEntry(std::string& out, Kind kind, std::string_view text = {});

private:
    bool Write(std::string& error);

    std::string base_;
    uint64_t generation_ = 1;
    std::mutex mutex_;  // the descriptors, against the writer's flush
    int fd_ = -1;
    bool grown_ = false;
    std::vector<int> closedUnsynced_;  // generations closed with writes not yet flushed
    std::string entry_;  // reused for each entry
};

}  // namespace Zentrofa::Analytics
