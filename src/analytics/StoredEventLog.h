#pragma once
// What a start finds of the event log on disk: the saved file, then the
// journal generations it does not hold, their records and their upload
// turns replayed in order. An upload that was confirmed leaves its batch out;
// one that failed puts its batch behind what was logged while it ran; one
// cut off by the end of the process keeps its batch ahead of the rest.
#include <cstdint>
#include <string>
#include <vector>

#include "analytics/LocalStore.h"

namespace Zentrofa::Analytics {

class StoredEventLog {
public:
    struct Found {
        std::vector<std::string> records;       // every record not confirmed, in log order
        LocalStore::Load file = LocalStore::Load::Missing;
        std::string fileError;                  // why the file was missing or unreadable
        uint64_t fileLastGeneration = 0;        // the generations up to this one are in the file (0: none)
        uint64_t newestGeneration = 0;          // of those found, 0 if none
        std::vector<std::string> journalErrors; // one line for each generation that is damaged or unreadable
    };

    static Found Read(const std::string& eventLogPath);
};

}  // namespace Zentrofa::Analytics
