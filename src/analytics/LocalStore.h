#pragma once
// The two files of the package: the user properties (a map whose values come
// back with their kind) and the event log (a list of record texts), in CBOR.
// Saves go to a temporary file that is flushed and renamed over the old one.
// These calls do their disk work where they are called; the package hands
// its saves to a StoreWriter.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analytics/Value.h"

namespace Zentrofa::Analytics {

// A file's bytes, grown without zero-filling and kept between saves, so the
// main thread's share of a large save is one copy into memory already mapped.
class FileBytes {
public:
    FileBytes() = default;
    explicit FileBytes(const std::vector<uint8_t>& bytes);
    // Room for n more bytes at the end; the pointer is where they go.
    uint8_t* Grow(size_t n);
    void Clear() { size_ = 0; }
    const uint8_t* data() const { return data_.get(); }
    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }

private:
    std::unique_ptr<uint8_t[]> data_;
    size_t size_ = 0, capacity_ = 0;
};

// The event-log file as saved: every record not yet confirmed, the first
// `inFlight` of them the batch of an upload that was under way, and the
// newest journal generation whose entries the file holds (it holds every
// older one too).
struct EventLogFile {
    uint64_t lastGeneration = 0;  // 0: none (a file of an earlier build names none)
    size_t inFlight = 0;
    std::vector<std::string> records;
};

class LocalStore {
public:
    enum class Load { Ok, Missing, Failed };

    // The whole file. Only a file that is not there is Missing; one that is
    // there and cannot be read is Failed, with the reason in error.
    static Load ReadFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
    static Load LoadUserProperties(const std::string& path, ValueMap& into, std::string& error);
    // Reads both layouts: [last generation, in flight, [records]] and an earlier build's bare list of records.
    static Load LoadEventLog(const std::string& path, EventLogFile& into, std::string& error);
    // The records alone.
    static Load LoadEventLog(const std::string& path, std::vector<std::string>& into, std::string& error);
    static bool SaveUserProperties(const std::string& path, const ValueMap& properties, std::string& error);
    // The records in flight first, then the log: every record not yet confirmed.
    static bool SaveEventLog(const std::string& path, const std::vector<std::string>& inFlight,
                             const std::vector<std::string>& log, std::string& error);

    static std::vector<uint8_t> EncodeProperties(const ValueMap& properties);
    // The event-log file's bytes in memory (CBOR): [last generation, in flight, [records as text]].
    static void EncodeEventLog(uint64_t lastGeneration, size_t inFlight, const std::vector<std::string_view>& records,
                               FileBytes& out);
    // The same file written straight from the records (no copy of them in
    // memory), atomically as WriteFile.
    static bool WriteEventLog(const std::string& path, uint64_t lastGeneration, size_t inFlight,
                              const std::vector<std::string_view>& records, std::string& error);
    // Temporary file, flushed, renamed over the old one, folder flushed.
    static bool WriteFile(const std::string& path, const FileBytes& bytes, std::string& error);
    // Throws std::runtime_error (or the CBOR reader's error) when the bytes are not such a map.
    static ValueMap DecodeProperties(const std::vector<uint8_t>& bytes);
};

}  // namespace Zentrofa::Analytics
