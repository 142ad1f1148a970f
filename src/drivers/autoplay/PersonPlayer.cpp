// Sections: watching the hub · choosing a shot · the look before a press · the release and its noise
#include "drivers/autoplay/PersonPlayer.h"
#include "engine/PortableMath.h"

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
int Frames(double seconds) { return static_cast<int>(std::lround(seconds / FrameTime())); }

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
    return seen_[seenCount_ - 1] + perFrame_ * misread_ * static_cast<float>(frames);
}

// Whether a bullet fired `fireFrame` frames from now passes, by the speed it
// read: the hub's angle after each frame in which the bullet is among the
// enemies, carried forward from the last one drawn.
bool PersonPlayer::ShotClear(int fireFrame) {
    if (fireFrame < 0) fireFrame = 0;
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

double PersonPlayer::WaitingSeconds() const {
    return looking_ ? Time::timePrecise() - lookingSince_ : 0;
}

// ---- Choosing a press ----

void PersonPlayer::StartLooking(double now) {
    looking_ = true;
    lookingSince_ = now;
    reaction_ = Random::Range(skill_.reactionLow, skill_.reactionHigh);
    misread_ = 1 + skill_.speedError * Gaussian();
}

// The gun fires at the press, or once it is ready while the press is held.
int PersonPlayer::FireFrame(int pressFrame) const { return std::max(std::max(pressFrame, 0), readyFrame_); }

// The room, in frames either side, within which a press aimed at
// `pressFrame` may land with its shot passing: -1 when the aimed press itself
// fails. Counted up to `enough`.
int PersonPlayer::Room(int pressFrame, int enough) {
    if (!ShotClear(FireFrame(pressFrame))) return -1;
    int room = 0;
    while (room < enough && ShotClear(FireFrame(pressFrame - room - 1)) && ShotClear(FireFrame(pressFrame + room + 1))) {
        ++room;
    }
    return room;
}

bool PersonPlayer::Decide(double now) {
    const int earliest = static_cast<int>(std::ceil(reaction_ / FrameTime() - kFrameSlack));
    const int comfort = Frames(skill_.comfortRoom);
    if (!line_.Look()) {  // nothing can block
        Commit(now, earliest, comfort);
        return true;
    }
    clear_.clear();
    const int latest = earliest + kLookFrames;
    // The first press with comfortable room; failing that the roomiest,
    // unless a roomier one is still to come.
    for (int p = earliest; p <= latest; ++p) {
        if (Room(p, comfort) >= comfort) {
            Commit(now, p, comfort);
            return true;
        }
    }
    int best = -1, bestRoom = -1;
    for (int p = earliest; p <= latest + 2 * comfort; ++p) {
        const int room = Room(p, comfort);
        if (room > bestRoom) {
            bestRoom = room;
            best = p;
        }
    }
    if (best <= latest && bestRoom >= Frames(skill_.leastRoom)) {
        Commit(now, best, bestRoom);
        return true;
    }
    if (now - lookingSince_ < skill_.patienceSeconds) return false;
    // Out of patience: the press whose shot it expects to pass the widest.
    best = earliest;
    float widest = -1;
    for (int p = earliest; p <= latest; ++p) {
        float clearance = 180;
        for (int j = line_.firstFrame; j <= line_.lastFrame; ++j) {
            clearance = std::min(clearance, line_.Clearance(PredictedHubAngle(FireFrame(p) + j + 1)));
        }
        if (clearance > widest) {
            widest = clearance;
            best = p;
        }
    }
    ++impatientShots;
    Commit(now, best, 0);
    return true;
}

void PersonPlayer::Commit(double now, int pressFrame, int room) {
    plan_ = {};
    plan_.active = true;
    plan_.pressFrame = pressFrame;
    plan_.room = room;
    plan_.pressAt = std::max(now, now + pressFrame * FrameTime() + skill_.timingNoise * Gaussian());
    decidedAt_ = now;
    looking_ = false;
    ++decisions;
}

// ---- Holding ----

// While the press is on (or about to be), the first shot it could still stop
// is one reaction and half a shot interval away: if that shot is not clear
// with the first shot's room, or would go past how long it likes to hold, it
// lets go half way to it. A press not yet begun whose own shot it no longer
// sees clear is given up, and it looks again.
void PersonPlayer::Watch(double now) {
    const int soonest = static_cast<int>(std::ceil(reaction_ / FrameTime() - kFrameSlack)) + intervalFrames_ / 2;
    int next = plan_.pressed ? readyFrame_ : FireFrame(plan_.pressFrame - Frames(now - decidedAt_));
    int ahead = plan_.fired;  // shots of this press fired, and those it can no longer stop
    for (; next < soonest; next += intervalFrames_) ++ahead;
    if (ahead - plan_.fired >= shotsLeft_) return;  // the ring's last shots: nothing left to stop
    const int holdShots = 1 + static_cast<int>(skill_.holdSeconds / (intervalFrames_ * FrameTime()) + kFrameSlack);
    if (ahead >= holdShots) {
        ReleaseAt(now, next - intervalFrames_ / 2.0);
        return;
    }
    if (!line_.Look()) return;
    clear_.clear();
    bool clear = true;
    for (int d = -plan_.room; d <= plan_.room && clear; ++d) clear = ShotClear(next + d);
    if (clear) return;
    if (ahead == 0) {
        const double since = lookingSince_;
        plan_ = {};
        looking_ = true;
        lookingSince_ = since;
        return;
    }
    ReleaseAt(now, next - intervalFrames_ / 2.0);
}

// ---- Pressing and releasing ----

void PersonPlayer::ReleaseAt(double now, double frames) {
    const double at = now + frames * FrameTime() + skill_.timingNoise * Gaussian();
    // Never in the frame of the press: a press and a release in one frame leave the gun firing.
    plan_.releaseAt = std::max({at, now, plan_.pressAt + FrameTime()});
}

float PersonPlayer::Gaussian() {
    // Box-Muller over the run's seeded stream, written out so a seed draws the same everywhere.
    const double u1 = (static_cast<double>(Random::NextUInt()) + 0.5) / 4294967296.0;
    const double u2 = static_cast<double>(Random::NextUInt()) / 4294967296.0;
    return static_cast<float>(std::sqrt(-2.0 * engine::portable::Log(u1)) * engine::portable::Cos(6.283185307179586 * u2));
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
        shotsLeft_ = ship.totalbullets;
        intervalFrames_ = FramesToCoolDown(ship.shootRate, static_cast<float>(FrameTime()));
        StartLooking(now);
    } else if (ship.totalbullets < shotsLeft_) {
        lastShot_ = lastFrame_;  // it fired in the frame before this one
        if (plan_.pressed) ++plan_.fired;
    }
    shotsLeft_ = ship.totalbullets;
    lastFrame_ = now;
    readyFrame_ = std::max(0, Frames(lastShot_ - now) + intervalFrames_);
    Observe();

    if (!plan_.active) {
        if (ship.canPowerShoot || ship.totalbullets < 1) return frame;
        // The bonus button shows exactly while the meter is full; a person presses it.
        const GameObject* bonusButton = UIManager::instance ? UIManager::instance->bonusButton : nullptr;
        if (bonusButton && bonusButton->activeInHierarchy() && UIButton::Click(*Scene::Current(), "BonusButton")) {
            ++bonusPresses;
            return frame;
        }
        if (!SeesTheSpeed() || !Decide(now)) return frame;
    }
    if (plan_.releaseAt < 0) Watch(now);
    if (!plan_.active) return frame;
    if (!plan_.pressed) {
        if (now < plan_.pressAt - kFrameSlack) return frame;
        plan_.pressed = true;
        frame.pointerDown = frame.pointerHeld = true;
        return frame;
    }
    if (plan_.releaseAt < 0 || now < plan_.releaseAt - kFrameSlack) {
        frame.pointerHeld = true;
        return frame;
    }
    frame.pointerUp = true;
    plan_ = {};
    StartLooking(now);
    return frame;
}

}  // namespace glowshot
