/*
 * Rebuilds the unconfirmed records by running the journal over the saved file. Two lists carry the
 * state: batch, the records of an upload under way, and log, those waiting behind it. Both outlive
 * each generation, so an upload started in one journal can be confirmed or failed by a later one.
 * Records are moved between the lists, not copied, and end up joined with batch first.
 */
#include "analytics/StoredEventLog.h"

#include <iterator>

#include "analytics/EventJournal.h"

namespace Zentrofa::Analytics {

StoredEventLog::Found StoredEventLog::Read(const std::string& eventLogPath) {
    Found found;
    EventLogFile file;
    // A failed load is only noted in the result; the journals are still replayed.
    found.file = LocalStore::LoadEventLog(eventLogPath, file, found.fileError);
    found.fileLastGeneration = file.lastGeneration;
    // The batch of an upload under way, and what was logged behind it.
    std::vector<std::string> batch(std::make_move_iterator(file.records.begin()),
                                   std::make_move_iterator(file.records.begin() + static_cast<std::ptrdiff_t>(file.inFlight)));
    std::vector<std::string> log(std::make_move_iterator(file.records.begin() + static_cast<std::ptrdiff_t>(file.inFlight)),
                                 std::make_move_iterator(file.records.end()));
    auto replay = [&](EventJournal::Kind kind, std::string_view text) {
        switch (kind) {
            // Copies the text, since the view points into raw, which lasts for one generation
            // only.
            case EventJournal::Kind::Record: log.emplace_back(text); break;
            case EventJournal::Kind::UploadStarted: {
                // The front of everything waiting goes out (a batch still under way was cut off and goes first).
                batch.insert(batch.end(), std::make_move_iterator(log.begin()), std::make_move_iterator(log.end()));
                log.clear();
                const std::optional<uint32_t> took = EventJournal::StartedRecords(text);
                // With batch [a], log [b, c, d] and a count of 2, the merged [a, b, c, d] splits
                // into batch [a, b] and log [c, d]. Without a count, or with one that covers
                // everything, all of it stays in the batch.
                if (took && *took < batch.size()) {
                    const auto rest = batch.begin() + static_cast<std::ptrdiff_t>(*took);
                    log.assign(std::make_move_iterator(rest), std::make_move_iterator(batch.end()));
                    batch.erase(rest, batch.end());
                }
                break;
            }
            case EventJournal::Kind::UploadConfirmed: batch.clear(); break;
            case EventJournal::Kind::UploadFailed:
                // Batch [a, b] and log [c, d] become log [c, d, a, b].
                log.insert(log.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
                batch.clear();
                break;
        }
    };
    for (const EventJournal::Generation& generation : EventJournal::Generations(eventLogPath)) {
        // Taken before the skip and the read, so generations already in the file and unreadable
        // ones count too. With 5 as the file's last and 4, 5 and 6 found, only 6 is replayed.
        found.newestGeneration = std::max(found.newestGeneration, generation.number);
        if (file.lastGeneration > 0 && generation.number <= file.lastGeneration) continue;  // the file holds it
        std::vector<uint8_t> raw;
        std::string error;
        if (LocalStore::ReadFile(generation.path, raw, error) != LocalStore::Load::Ok) {
            found.journalErrors.push_back(error);
            continue;
        }
        const std::string damage =
            EventJournal::ReadEntries(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()), replay);
        // Entries replayed before the damage was reported stay in the lists.
        if (!damage.empty()) found.journalErrors.push_back("the journal \"" + generation.path + "\" is damaged: " + damage);
    }
    found.records = std::move(batch);
    found.records.insert(found.records.end(), std::make_move_iterator(log.begin()), std::make_move_iterator(log.end()));
    return found;
}

}  // namespace Zentrofa::Analytics
