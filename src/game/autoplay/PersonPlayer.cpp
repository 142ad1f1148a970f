#include "game/autoplay/PersonPlayer.h"

#include <algorithm>
#include <cmath>

#include "engine/Random.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/ui/UI.h"
#include "game/flow/GameManager.h"
#include "game/shooting/EnemyCenter.h"
#include "game/shooting/EnemyManager.h"
#include "game/shooting/PlayerShootManager.h"
#include "presentation/UIManager.h"

namespace glowshot {

using namespace engine;

namespace {
constexpr double kFrameSlack = 1e-6;  // game time adds up frame lengths in doubles

double FrameTime() { return Time::deltaTime() > 0 ? Time::deltaTime() : 1.0 / 60; }

// Frames from one shot to the next while the pointer is held: the ship adds up
// frame times in floats until they reach its rate.
int FramesToCoolDown(float rate, float frameTime) {
    float counter = 0;
    int frames = 0;
    do {
        counter += frameTime;
        ++frames;
    } while (counter < rate && frames < 1000);
    return frames;
}
}  // namespace

// ---- Seeing ----

void PersonPlayer::Forget() {
    plan_ = {};
    inPlay_ = false;
    looking_ = false;
    hub_ = nullptr;
    seenCount_ = 0;
}

void PersonPlayer::Observe() {
    const EnemyCenter* hub = EnemyManager::instance->currentEnemyCenter.get();
    if (hub != hub_) {
        hub_ = hub;
        seenCount_ = 0;
    }
    if (!hub) return;
    if (seenCount_ == kHistoryFrames) {
        std::move(seen_ + 1, seen_ + kHistoryFrames, seen_);
        --seenCount_;
    }
    seen_[seenCount_++] = hub->transform().eulerAngles().z;
    float turned = 0;
    for (int i = 1; i < seenCount_; ++i) turned += DeltaDegrees(seen_[i - 1], seen_[i]);
    perFrame_ = seenCount_ > 1 ? turned / static_cast<float>(seenCount_ - 1) : 0;
}

float PersonPlayer::PredictedHubAngle(int frames) const {
    return seen_[seenCount_ - 1] + perFrame_ * static_cast<float>(frames);
}

double PersonPlayer::WaitingSeconds() const {
    return looking_ ? Time::timePrecise() - lookingSince_ : 0;
}

// ---- Choosing a press ----

void PersonPlayer::StartLooking(double now) {
    looking_ = true;
    lookingSince_ = now;
    reaction_ = Random::Range(skill_.reactionLow, skill_.reactionHigh);
}

int PersonPlayer::FireFrame(int pressFrame) const { return std::max(std::max(pressFrame, 0), readyFrame_); }

// Whether a bullet fired `fireFrame` frames from now passes, by the speed it
// has read: the hub's angle after each frame in which the bullet is among the
// enemies, carried forward from the last one drawn.
bool PersonPlayer::ShotClear(int fireFrame) {
    if (fireFrame >= static_cast<int>(clear_.size())) clear_.resize(static_cast<size_t>(fireFrame) + 1, -1);
    signed char& known = clear_[static_cast<size_t>(fireFrame)];
    if (known < 0) {
        known = 1;
        for (int j = line_.firstFrame; j <= line_.lastFrame && known; ++j) {
            if (line_.Clearance(PredictedHubAngle(fireFrame + j + 1)) < skill_.clearanceDegrees) known = 0;
        }
    }
    return known != 0;
}

// Shot `shot` of a hold aimed at `pressFrame` passes for every press within
// the timing margin of the aim.
bool PersonPlayer::AimHolds(int pressFrame, int shot) {
    const int margin = static_cast<int>(std::lround(skill_.timingMargin / FrameTime()));
    for (int p = pressFrame - margin; p <= pressFrame + margin; ++p) {
        if (!ShotClear(FireFrame(p) + shot * intervalFrames_)) return false;
    }
    return true;
}

bool PersonPlayer::Decide(double now, int shotsLeft) {
    const double dt = FrameTime();
    const int earliest = static_cast<int>(std::ceil(reaction_ / dt - kFrameSlack));
    readyFrame_ = std::max(0, static_cast<int>(std::lround((lastShot_ - now) / dt)) + intervalFrames_);
    if (!line_.Look()) {  // nothing can block: hold to the ring's end
        Commit(now, earliest, shotsLeft);
        return true;
    }
    clear_.clear();
    const int holdShots = 1 + static_cast<int>(skill_.holdSeconds / (intervalFrames_ * dt) + kFrameSlack);
    for (int press = earliest; press <= earliest + kLookFrames; ++press) {
        if (!AimHolds(press, 0)) continue;
        int shots = 1;
        while (shots < std::min(shotsLeft, holdShots) && AimHolds(press, shots)) ++shots;
        Commit(now, press, shots);
        return true;
    }
    if (now - lookingSince_ < skill_.patienceSeconds) return false;
    // Out of patience: the press whose shot it expects to pass the widest.
    int best = earliest;
    float bestRoom = -1;
    for (int press = earliest; press <= earliest + kLookFrames; ++press) {
        float room = 180;
        for (int j = line_.firstFrame; j <= line_.lastFrame; ++j) {
            room = std::min(room, line_.Clearance(PredictedHubAngle(FireFrame(press) + j + 1)));
        }
        if (room > bestRoom) {
            bestRoom = room;
            best = press;
        }
    }
    ++impatientShots;
    Commit(now, best, 1);
    return true;
}

// ---- Pressing and releasing ----

void PersonPlayer::Commit(double now, int pressFrame, int shots) {
    const double dt = FrameTime();
    // Held from the press through the wait for the gun and the planned shots,
    // let go half way to the shot after the last.
    const double hold = (FireFrame(pressFrame) - pressFrame + (shots - 1) * intervalFrames_ + 0.5 * intervalFrames_) * dt;
    plan_.active = true;
    plan_.pressed = false;
    plan_.shots = shots;
    plan_.pressAt = std::max(now, now + pressFrame * dt + skill_.timingNoise * Gaussian());
    plan_.releaseAt = std::max(plan_.pressAt + dt, plan_.pressAt + hold + skill_.timingNoise * Gaussian());
    looking_ = false;
    ++decisions;
}

float PersonPlayer::Gaussian() {
    // Box-Muller over the run's seeded stream, written out so a seed draws the same everywhere.
    const double u1 = (static_cast<double>(Random::NextUInt()) + 0.5) / 4294967296.0;
    const double u2 = static_cast<double>(Random::NextUInt()) / 4294967296.0;
    return static_cast<float>(std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2));
}

InputFrame PersonPlayer::Sample() {
    InputFrame frame;
    if (!GameManager::instance || GameManager::instance->state != GameState::GamePlay) {
        Forget();  // play that resumes (a continue, the next ring) is looked at afresh
        return frame;
    }
    const double now = Time::timePrecise();
    const PlayerShootManager& ship = *PlayerShootManager::instance;
    if (!inPlay_) {
        inPlay_ = true;
        lastShot_ = now - FrameTime();  // the gun's cool-down starts with play
        intervalFrames_ = FramesToCoolDown(ship.shootRate, static_cast<float>(FrameTime()));
        StartLooking(now);
    } else if (ship.totalbullets < shotsLeft_) {
        lastShot_ = lastFrame_;  // it fired in the frame before this one
    }
    shotsLeft_ = ship.totalbullets;
    lastFrame_ = now;
    Observe();

    if (!plan_.active) {
        if (ship.canPowerShoot || ship.totalbullets < 1) return frame;
        // The bonus button shows exactly while the meter is full; a person presses it.
        const GameObject* bonusButton = UIManager::instance ? UIManager::instance->bonusButton : nullptr;
        if (bonusButton && bonusButton->activeInHierarchy() && UIButton::Click(*Scene::Current(), "BonusButton")) {
            ++bonusPresses;
            return frame;
        }
        if (!SeesTheSpeed() || !Decide(now, ship.totalbullets)) return frame;
    }
    if (!plan_.pressed) {
        if (now < plan_.pressAt - kFrameSlack) return frame;
        plan_.pressed = true;
        frame.pointerDown = frame.pointerHeld = true;
        return frame;
    }
    if (now < plan_.releaseAt - kFrameSlack) {
        frame.pointerHeld = true;
        return frame;
    }
    frame.pointerUp = true;
    plan_ = {};
    StartLooking(now);
    return frame;
}

}  // namespace glowshot
