#pragma once
// How well a person model plays: the three skills the balance tool measures.
#include <array>
#include <optional>
#include <string_view>

namespace glowshot {

struct PersonSkill {
    const char* name = "";
    float reactionLow = 0;       // seconds: each decision's reaction delay is drawn uniformly from low..high
    float reactionHigh = 0;
    float timingNoise = 0;       // seconds: σ of the normal error on every press and release
    float speedError = 0;        // σ of the relative error of each decision's reading of the group's speed
    float clearanceDegrees = 0;  // wants the bullet's path this far from an enemy's centre (contact at ~10.4)
    float leastRoom = 0;         // seconds: fires only where the window stays open this long either side of its press
    float comfortRoom = 0;       // seconds: room either side it is happy with, and keeps through a hold
    float holdSeconds = 0;       // holds through further shots only this far ahead of the first
    float patienceSeconds = 0;   // waits this long for a window, then takes the best chance it sees

    // The skills by name, easiest first.
    static const std::array<PersonSkill, 3>& All();
    static std::optional<PersonSkill> Named(std::string_view name);
};

}  // namespace glowshot
