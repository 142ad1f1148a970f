// The event-log file from damaged bytes: it loads, is missing, or fails with
// one error line, and a failed load hands back no records. The same bytes as
// a journal generation: the reading ends, every entry read lies within the
// bytes, and no record read is empty.
#include "FuzzSupport.h"
#include "analytics/EventJournal.h"
#include "analytics/LocalStore.h"

using Zentrofa::Analytics::EventJournal;
using Zentrofa::Analytics::LocalStore;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzing::WriteInput("zt_an_el", data, size);
    std::vector<std::string> records;
    std::string error;
    const auto load = LocalStore::LoadEventLog(path, records, error);
    fuzzing::Require(load != LocalStore::Load::Missing, "a file that is there was reported missing");
    if (load == LocalStore::Load::Failed) {
        fuzzing::Require(records.empty(), "a failed load handed back records");
        fuzzing::Require(!error.empty(), "a failed load gave no error line");
    }
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    EventJournal::ReadEntries(bytes, [&](EventJournal::Kind kind, std::string_view text) {
        fuzzing::Require(text.data() >= bytes.data() && text.data() + text.size() <= bytes.data() + bytes.size(),
                         "a journal entry was read from outside its bytes");
        fuzzing::Require(kind != EventJournal::Kind::Record || !text.empty(), "an empty record was read from a journal");
    });
    return 0;
}
