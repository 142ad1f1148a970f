#include "game/autoplay/PersonSkill.h"

namespace glowshot {

// One row per skill: reaction (low, high), timing noise, speed error,
// clearance, least and comfortable room, hold, patience. Reaction delays are
// those of simple visual reaction tasks; the timing noise is the spread of a
// tap timed to a moving target; people read a speed to within about a tenth
// (its Weber fraction); the room grows with how well a player knows their own
// spread.
const std::array<PersonSkill, 3>& PersonSkill::All() {
    static const std::array<PersonSkill, 3> skills = {{
        // novice: slow and unsteady, and not yet aware of it: it leaves itself about one spread of room
        {"novice", 0.22f, 0.32f, 0.060f, 0.10f, 14.0f, 0.050f, 0.120f, 0.6f, 6.0f},
        // average: a steady hand that knows its spread and likes two of them either side
        {"average", 0.18f, 0.26f, 0.040f, 0.08f, 14.0f, 0.050f, 0.110f, 1.0f, 8.0f},
        // expert: quick and precise, holds long runs, and waits for a real window rather than guess
        {"expert", 0.15f, 0.21f, 0.025f, 0.06f, 13.0f, 0.040f, 0.090f, 1.4f, 15.0f},
    }};
    return skills;
}

std::optional<PersonSkill> PersonSkill::Named(std::string_view name) {
    for (const PersonSkill& s : All()) {
        if (name == s.name) return s;
    }
    return std::nullopt;
}

}  // namespace glowshot
