#pragma once
// The game's state as a few hashes, one per part, so a replay that drifts
// says what drifted: the ship, the bullets in flight, the rings' angles, the
// enemies' angles, the score and run, the lamps. Floats go in by their bits:
// any difference at all shows.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class Scene;
}

namespace glowshot {

struct StateHash {
    static constexpr std::array<const char*, 6> kParts = {"ship", "bullets", "rings", "enemies", "score", "lamps"};
    static constexpr int kEveryFrames = 60;  // frames between two checks of a recorded run

    // One hash per part, in kParts' order.
    static std::vector<uint64_t> Of(const engine::Scene& scene);
    // kParts as one comma list (a recording's header names its parts).
    static std::string PartNames();
    // The names of the parts whose hashes differ, as a comma list.
    static std::string Differing(const std::vector<uint64_t>& recorded, const std::vector<uint64_t>& now);
    // Where the run stands, in words: "score 120 at level 2".
    static std::string InWords();
    // The loaded level table's records: a recording from another table is refused.
    static uint64_t OfLevelTable();
};

}  // namespace glowshot
