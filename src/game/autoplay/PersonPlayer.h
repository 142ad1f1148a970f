#pragma once
// A person at the controls, modelled: it sees only what the screen shows (the
// group's angle now and its speed over the last few frames), never the speed
// curve ahead. Each decision comes after a reaction delay; it aims at the
// first press time whose shot the group's current speed, carried forward,
// says will pass with room to spare, holds through the further shots only
// while every one of them is predicted clear, and taps otherwise. Presses and
// releases land with normally distributed timing errors. After waiting its
// patience for a window it takes the best chance it sees.
//
// Sections: Seeing · Choosing a press · Pressing and releasing
#include <vector>

#include "game/autoplay/AutoplayPlayer.h"
#include "game/autoplay/LineOfFire.h"
#include "game/autoplay/PersonSkill.h"

namespace glowshot {

class EnemyCenter;

class PersonPlayer : public AutoplayPlayer {
public:
    explicit PersonPlayer(PersonSkill skill) : skill_(skill) {}

    engine::InputFrame Sample() override;
    double WaitingSeconds() const override;

    // The press it has decided on, if any: game seconds of the press and the
    // release (with their timing errors drawn) and the shots it means to hold for.
    struct Plan {
        bool active = false;
        bool pressed = false;
        double pressAt = 0;
        double releaseAt = 0;
        int shots = 0;
    };
    const Plan& plan() const { return plan_; }
    const PersonSkill& skill() const { return skill_; }

    int decisions = 0;

private:
    // ---- Seeing ----
    void Forget();
    void Observe();
    bool SeesTheSpeed() const { return seenCount_ >= kMinFramesSeen; }
    // The hub's predicted turn after `frames` more frames' steps, from what was seen.
    float PredictedHubAngle(int frames) const;

    // ---- Choosing a press ----
    void StartLooking(double now);
    bool ShotClear(int fireFrame);
    int FireFrame(int pressFrame) const;
    bool AimHolds(int pressFrame, int shot);
    bool Decide(double now, int shotsLeft);
    void Commit(double now, int pressFrame, int shots);

    // ---- Pressing and releasing ----
    float Gaussian();

    static constexpr int kHistoryFrames = 6;   // the speed is read over the last tenth of a second
    static constexpr int kMinFramesSeen = 3;   // a group must be seen moving for a few frames first
    static constexpr int kLookFrames = 6;      // commits once the press is at most a reaction and this many frames away

    PersonSkill skill_;
    LineOfFire line_;
    bool lineBlocks_ = false;  // the group has enemies that can meet a bullet
    Plan plan_;

    const EnemyCenter* hub_ = nullptr;
    float seen_[kHistoryFrames] = {};  // the hub's angle as drawn, unwrapped, newest last
    int seenCount_ = 0;
    float perFrame_ = 0;  // the speed it reads, degrees a frame

    bool inPlay_ = false;
    bool looking_ = false;
    double lookingSince_ = 0;
    float reaction_ = 0;      // seconds: this decision's reaction delay
    double lastShot_ = 0;     // game time of the frame of the last shot (or when play began)
    double lastFrame_ = 0;
    int shotsLeft_ = 0;
    int intervalFrames_ = 12;  // frames from one shot to the next while held
    int readyFrame_ = 0;       // frames from now until the gun can fire
    std::vector<signed char> clear_;  // per fire frame from now: -1 unknown, 0 blocked, 1 clear
};

}  // namespace glowshot
