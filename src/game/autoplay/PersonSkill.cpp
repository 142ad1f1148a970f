#include "game/autoplay/PersonSkill.h"

namespace glowshot {

// One row per skill. Reaction delays are those of simple visual reaction
// tasks; the timing noise is the spread of a rhythmic tap; margins grow with
// how well a player knows their own spread.
const std::array<PersonSkill, 3>& PersonSkill::All() {
    static const std::array<PersonSkill, 3> skills = {{
        // novice: slow and unsteady, and not yet aware of it: the margin is under its own spread
        {"novice", 0.22f, 0.32f, 0.060f, 14.0f, 0.045f, 0.6f, 6.0f},
        // average: a steady hand that leaves itself one and a half spreads of room
        {"average", 0.18f, 0.26f, 0.040f, 14.0f, 0.060f, 1.0f, 8.0f},
        // expert: quick and precise, two spreads of room, waits for a real window
        {"expert", 0.15f, 0.21f, 0.025f, 13.0f, 0.050f, 1.4f, 15.0f},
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
