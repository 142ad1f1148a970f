#pragma once
// The data folder on IndexedDB (Emscripten's IDBFS): read back into memory
// before the game starts, and written back in batches after the saves, at
// most a few times a second, so a reload or a closed tab keeps what was
// saved. Where the browser gives no storage (private mode, blocked), the
// game plays from memory and says once that progress will not be kept. One
// tab at a time has the folder; a second one is refused.
#include <string>

namespace engine::web {

class WebStorage {
public:
    static constexpr double kBatchSeconds = 0.25;  // seconds: saves this close together share one write-back

    // Mounts the folder and starts reading it back; ready() once done.
    static void Mount(const std::string& folder);
    static bool ready();
    // Ready, but another tab of this browser has the folder: this one must not play.
    static bool heldElsewhere();
    // Empty while the folder is kept; else why it is not (one line).
    static std::string problem();

    // Writes back what changed in the folder since the last write-back: at
    // once when now is set, else when the batch time has passed.
    static void WriteBack(bool now);
    // Write-backs finished so far (tests wait for one after a save).
    static int writeBacks();
};

}  // namespace engine::web
