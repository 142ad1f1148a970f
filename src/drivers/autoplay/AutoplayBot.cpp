#include "drivers/autoplay/AutoplayBot.h"

#include "engine/Random.h"
#include "engine/Time.h"
#include "game/flow/GameManager.h"
#include "game/shooting/EnemyCenter.h"
#include "game/shooting/EnemyManager.h"
#include "game/shooting/PlayerShootManager.h"
#include "presentation/UIManager.h"
#include "engine/Scene.h"
#include "engine/ui/UI.h"

namespace glowshot {

using namespace engine;

bool AutoplayBot::FiresThisFrame() const {
    const PlayerShootManager& ship = *PlayerShootManager::instance;
    if (ship.totalbullets < 1 || ship.canPowerShoot) return false;
    return ship.isBulletReady || ship.shootCounter + Time::deltaTime() >= ship.shootRate;
}

bool AutoplayBot::ShotWouldPass() const {
    if (!line_.Look()) return true;
    const EnemyCenter& hub = *EnemyManager::instance->currentEnemyCenter;
    const float dt = line_.frameTime;
    const int first = line_.firstFrame - settings_.marginFrames;
    const int last = line_.lastFrame + settings_.marginFrames;
    // Unlike a person, the bot steps the hub's own speed curve into the future.
    float z = line_.hubAngle;
    for (int j = 0; j <= last; ++j) {
        z += hub.StepAt(Time::time() + static_cast<float>(j) * dt);
        if (j >= first && line_.Clearance(z) < settings_.clearanceDegrees) return false;
    }
    return true;
}

double AutoplayBot::WaitingSeconds() const {
    return judgedShot_ < 0 || !FiresThisFrame() ? 0 : Time::timePrecise() - waitingSince_;
}

InputFrame AutoplayBot::Sample() {
    InputFrame frame;
    if (!GameManager::instance || GameManager::instance->state != GameState::GamePlay) {
        // Play that resumes (a continue, the next ring) gets a fresh look, even at the same shot count.
        judgedShot_ = -1;
        return frame;
    }
    PlayerShootManager& ship = *PlayerShootManager::instance;
    // Look at the screen first: the button shows exactly while the meter is full, and
    // finding it by name each frame would search the whole scene.
    const GameObject* bonusButton = UIManager::instance ? UIManager::instance->bonusButton : nullptr;
    if (settings_.useBonus && !ship.canPowerShoot && bonusButton && bonusButton->activeInHierarchy() &&
        UIButton::Click(*Scene::Current(), "BonusButton")) {
        ++bonusPresses;
        return frame;
    }
    if (!FiresThisFrame()) return frame;
    if (judgedShot_ != ship.totalbullets) {
        judgedShot_ = ship.totalbullets;
        misjudge_ = Random::value() < settings_.mistakeChance;
        waitingSince_ = Time::timePrecise();
    }
    const bool clear = ShotWouldPass();
    const bool impatient = Time::timePrecise() - waitingSince_ >= settings_.patienceSeconds;
    const bool fire = clear || misjudge_ || impatient;
    if (!clear && fire) ++(misjudge_ ? mistakes : impatientShots);
    frame.pointerDown = fire && !ship.canFire;
    frame.pointerUp = !fire && ship.canFire;
    frame.pointerHeld = fire;
    return frame;
}

}  // namespace glowshot
