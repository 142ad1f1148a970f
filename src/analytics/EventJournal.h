#pragma once
// The append-only journal beside the event-log file: every record logged is
// one entry (length, checksum, text) written with one write(), so a killed
// process keeps every record whose write returned. Each whole save of the
// event log starts a new generation ("<event log>.j<n>"); once that save is
// on disk the generations it holds are removed. Loading replays the
// generations oldest first, ignoring a torn last entry.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Zentrofa::Analytics {

class EventJournal {
public:
    explicit EventJournal(std::string eventLogPath = {});
    ~EventJournal();
    EventJournal(const EventJournal&) = delete;
    EventJournal& operator=(const EventJournal&) = delete;

    // The event-log file the generations belong to.
    void SetPath(std::string eventLogPath);
    // Main thread. Opens the current generation at its first entry.
    bool Append(std::string_view record, std::string& error);
    // Main thread: closes the current generation and returns it; later
    // entries go to the next one. A save that holds everything logged so far
    // may then remove every generation up to the one returned.
    uint64_t Rotate();
    // Any thread: flushes the current generation to the disk if it grew.
    void SyncIfGrown();

    // Appends the complete entries of every generation, oldest first; the
    // next generation this journal writes follows the newest found. False,
    // with the reason, when an entry before the last one is damaged (the
    // entries up to it are kept).
    bool Replay(std::vector<std::string>& into, std::string& error);
    // Removes the generations up to and including the one given.
    static void RemoveUpTo(const std::string& eventLogPath, uint64_t generation);

    // One entry as the journal holds it.
    static void AppendEntry(std::string& out, std::string_view record);

private:
    static std::vector<std::pair<uint64_t, std::string>> Generations(const std::string& eventLogPath);

    std::string base_;
    uint64_t generation_ = 1;
    std::mutex mutex_;  // the descriptor, against the writer's flush
    int fd_ = -1;
    bool grown_ = false;
    std::string entry_;  // reused for each entry
};

}  // namespace Zentrofa::Analytics
