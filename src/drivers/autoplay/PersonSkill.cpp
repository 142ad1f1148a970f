#include "drivers/autoplay/PersonSkill.h"

namespace glowshot {

// One row per skill: reaction (low, high), timing noise, speed error,
// clearance, least and comfortable room, hold, patience. Reaction delays are
// those of simple visual reaction tasks; the timing noise is the spread of a
// tap timed to a moving target; people read a speed to within about a tenth
// (its Weber fraction). Noise, clearance and room are fitted so the average
// skill dies per ring as a measured person-like player did on the table the
// game shipped before (about 1 % below 40 degrees a second, 14 % at 80-120,
// 29 % at 160-200, a first run of about eleven minutes with the continue).
const std::array<PersonSkill, 3>& PersonSkill::All() {
    static const std::array<PersonSkill, 3> skills = {{
        // novice: slow, unsteady and a poor judge of speed; shaves its shots close and lets go early
        {"novice", 0.22f, 0.32f, 0.065f, 0.10f, 12.0f, 0.070f, 0.110f, 0.8f, 6.0f},
        // average: a hand spread wider than the room it leaves itself, so it aims close to the enemies and trusts it
        {"average", 0.18f, 0.26f, 0.055f, 0.08f, 11.5f, 0.080f, 0.110f, 1.2f, 8.0f},
        // expert: quick and precise, holds long runs, and waits for a real window rather than guess
        {"expert", 0.15f, 0.21f, 0.030f, 0.06f, 12.0f, 0.050f, 0.090f, 1.4f, 15.0f},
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
