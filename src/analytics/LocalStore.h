#pragma once
// The two files of the package: the user properties (a map whose values come
// back with their kind) and the event log (a list of record texts), in CBOR.
// Saves go to a temporary file that is flushed and renamed over the old one.
// These calls do their disk work where they are called; the package hands
// its saves to a StoreWriter.
#include <string>
#include <vector>

#include "analytics/Value.h"

namespace Zentrofa::Analytics {

class LocalStore {
public:
    enum class Load { Ok, Missing, Failed };

    static Load LoadUserProperties(const std::string& path, ValueMap& into, std::string& error);
    static Load LoadEventLog(const std::string& path, std::vector<std::string>& into, std::string& error);
    static bool SaveUserProperties(const std::string& path, const ValueMap& properties, std::string& error);
    // The records in flight first, then the log: every record not yet confirmed.
    static bool SaveEventLog(const std::string& path, const std::vector<std::string>& inFlight,
                             const std::vector<std::string>& log, std::string& error);

    static std::vector<uint8_t> EncodeProperties(const ValueMap& properties);
    // The event-log file's bytes: one CBOR list of text strings, in-flight records first.
    static std::vector<uint8_t> EncodeEventLog(const std::vector<std::string>& inFlight,
                                               const std::vector<std::string>& log);
    // Temporary file, flushed, renamed over the old one, folder flushed.
    static bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);
    // Throws std::runtime_error (or the CBOR reader's error) when the bytes are not such a map.
    static ValueMap DecodeProperties(const std::vector<uint8_t>& bytes);
};

}  // namespace Zentrofa::Analytics
