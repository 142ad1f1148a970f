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

class LocalStore {
public:
    enum class Load { Ok, Missing, Failed };

    // The whole file. Only a file that is not there is Missing; one that is
    // there and cannot be read is Failed, with the reason in error.
    static Load ReadFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
    static Load LoadUserProperties(const std::string& path, ValueMap& into, std::string& error);
    static Load LoadEventLog(const std::string& path, std::vector<std::string>& into, std::string& error);
    static bool SaveUserProperties(const std::string& path, const ValueMap& properties, std::string& error);
    // The records in flight first, then the log: every record not yet confirmed.
    static bool SaveEventLog(const std::string& path, const std::vector<std::string>& inFlight,
                             const std::vector<std::string>& log, std::string& error);

    static std::vector<uint8_t> EncodeProperties(const ValueMap& properties);
    // The event-log file's bytes: one CBOR list of text strings, in-flight records first.
    static void EncodeEventLog(const std::vector<std::string>& inFlight, const std::vector<std::string>& log,
                               FileBytes& out);
    static void EncodeRecordList(const std::vector<std::string_view>& records, FileBytes& out);
    // Temporary file, flushed, renamed over the old one, folder flushed.
    static bool WriteFile(const std::string& path, const FileBytes& bytes, std::string& error);
    // Throws std::runtime_error (or the CBOR reader's error) when the bytes are not such a map.
    static ValueMap DecodeProperties(const std::vector<uint8_t>& bytes);
};

}  // namespace Zentrofa::Analytics
