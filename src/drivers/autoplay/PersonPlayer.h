#pragma once
// A person at the controls, modelled. It sees only what the screen shows: the
// group's angle now and its speed over the last few frames, which it reads to
// within its skill's speed error, never the speed curve ahead. Carrying that
// speed forward it tells which shots would pass, and how much room in time a
// press has before its shot would be caught.
//
// Each decision comes a reaction delay before its press: it aims at the first
// press with comfortable room, or at the roomiest one if that has at least the
// least room it accepts. Once pressed it holds on, watching: a shot it can
// still stop (one reaction and half a shot interval away) that it no longer
// predicts clear with the same room makes it let go between shots, so a
// press whose next shot is not clear is a tap. Presses and releases land with
// normally distributed timing errors. After waiting its patience for a window
// it takes the best chance it sees.
//
// Sections: Seeing · Choosing a press · Holding · Pressing and releasing
#include <vector>

#include "drivers/autoplay/AutoplayPlayer.h"
#include "drivers/autoplay/LineOfFire.h"
#include "drivers/autoplay/PersonSkill.h"

namespace glowshot {

class EnemyCenter;

class PersonPlayer : public AutoplayPlayer {
public:
    explicit PersonPlayer(PersonSkill skill) : skill_(skill) {}

    engine::InputFrame Sample() override;
    double WaitingSeconds() const override;

    // The press it has decided on, if any: game seconds of the press (its
    // timing error drawn) and of the release once it has chosen one.
    struct Plan {
        bool active = false;
        bool pressed = false;
        double pressAt = 0;
        double releaseAt = -1;  // -1: holding on, watching the next shots
        int pressFrame = 0;     // the press it aimed at, in frames from the frame it decided in
        int room = 0;           // frames of room the first shot had, kept through the hold
        int fired = 0;          // shots fired in this press
    };
    const Plan& plan() const { return plan_; }
    const PersonSkill& skill() const { return skill_; }

    int decisions = 0;

private:
    // ---- Seeing ----
    void Forget();
    void Observe();
    bool SeesTheSpeed() const { return seenCount_ >= kMinFramesSeen; }
    // The hub's predicted turn after `frames` more frames' steps, by the speed it read.
    float PredictedHubAngle(int frames) const;
    bool ShotClear(int fireFrame);

    // ---- Choosing a press ----
    void StartLooking(double now);
    int FireFrame(int pressFrame) const;
    int Room(int pressFrame, int enough);
    bool Decide(double now);
    void Commit(double now, int pressFrame, int room);

    // ---- Holding ----
    void Watch(double now);

    // ---- Pressing and releasing ----
    float Gaussian();
    void ReleaseAt(double now, double frames);

    static constexpr int kHistoryFrames = 6;   // the speed is read over the last tenth of a second
    static constexpr int kMinFramesSeen = 3;   // a group must be seen moving for a few frames first
    static constexpr int kLookFrames = 6;      // commits once the press is at most a reaction and this many frames away

    PersonSkill skill_;
    LineOfFire line_;
    Plan plan_;

    const EnemyCenter* hub_ = nullptr;
    float seen_[kHistoryFrames] = {};  // the hub's angle as drawn, newest last
    int seenCount_ = 0;
    float perFrame_ = 0;  // the speed it saw, degrees a frame

    bool inPlay_ = false;
    bool looking_ = false;
    double lookingSince_ = 0;
    float reaction_ = 0;      // seconds: this decision's reaction delay
    float misread_ = 1;       // this decision's reading of the speed, over the speed it saw
    double lastShot_ = 0;     // game time of the frame of the last shot (or when play began)
    double lastFrame_ = 0;
    double decidedAt_ = 0;    // game time of the frame the press was decided in
    int shotsLeft_ = 0;
    int intervalFrames_ = 12;  // frames from one shot to the next while held
    int readyFrame_ = 0;       // frames from now until the gun can fire
    std::vector<signed char> clear_;  // per fire frame from now: -1 unknown, 0 blocked, 1 clear
};

}  // namespace glowshot
