#pragma once
// Plays with a foresight no person has: it holds the pointer only when the
// bullet it would fire now will cross the enemy plane in a gap, stepping the
// group's own speed curve frame by frame into the future. Now and then it
// fires without looking, at its mistake rate; PersonPlayer is the model of a
// person.
#include "drivers/autoplay/AutoplayPlayer.h"
#include "drivers/autoplay/LineOfFire.h"

namespace glowshot {

class AutoplayBot : public AutoplayPlayer {
public:
    struct Settings {
        float mistakeChance = 0.02f;   // per shot, the chance of firing without looking
        float clearanceDegrees = 12;   // an enemy this close to the bullet's line blocks it (contact at ~10.4)
        int marginFrames = 1;          // frames of doubt either side of the crossing
        float patienceSeconds = 4;     // after waiting this long for a gap, it takes its chance
        bool useBonus = true;          // press the bonus button as soon as it shows
    };

    AutoplayBot() : AutoplayBot(Settings{}) {}
    explicit AutoplayBot(Settings settings) : settings_(settings) {}

    engine::InputFrame Sample() override;
    double WaitingSeconds() const override;

    // Whether a bullet fired in the current frame would pass the enemies.
    bool ShotWouldPass() const;

    int mistakes = 0;

private:
    bool FiresThisFrame() const;

    Settings settings_;
    mutable LineOfFire line_;  // kept, so judging a shot allocates nothing
    int judgedShot_ = -1;  // shots left when this shot's judgement was drawn; -1 once play stops
    bool misjudge_ = false;
    double waitingSince_ = -1;  // game time the bot began to wait for a gap
};

}  // namespace glowshot
