/*
 * Folds game state into 64-bit hashes by feeding the raw bytes of chosen values through one
 * running hash per part. Of reads the manager singletons, then walks the scene's objects;
 * Differing turns two such results back into part names. OfLevelTable hashes the loaded level data
 * on its own. Values go in by a fixed order, so moving or adding a field changes the hashes and
 * earlier recordings stop matching.
 */
#include "drivers/replay/StateHash.h"

#include <cstring>

#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "game/flow/GameManager.h"
#include "game/level/JSONManager.h"
#include "game/level/LevelManager.h"
#include "game/level/NewTargetObject.h"
#include "game/level/TurningObjectManager.h"
#include "game/shooting/BonusManager.h"
#include "game/shooting/Bullet.h"
#include "game/shooting/EnemyCenter.h"
#include "game/shooting/PlayerShootManager.h"

namespace glowshot {

using namespace engine;

namespace {

// FNV-1a over the bytes of plain values.
struct Fnv {
    uint64_t h = 1469598103934665603ULL;
    void Bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ULL;
    }
    template <class T>
    Fnv& operator<<(const T& value) {
        // The object's own bytes are hashed, so 0.0f and -0.0f count as different although they
        // compare equal.
        static_assert(std::is_trivially_copyable_v<T>);
        Bytes(&value, sizeof(T));
        return *this;
    }
    // Overload resolution prefers this non-template to the one above, so only a Transform's
    // position and rotation are hashed.
    Fnv& operator<<(const Transform& t) {
        return *this << t.position() << t.rotation();
    }
};

}  // namespace

std::vector<uint64_t> StateHash::Of(const Scene& scene) {
    Fnv ship, bullets, rings, enemies, score, lamps;
    // A manager that does not exist adds nothing, which leaves this hash at its start value.
    if (const PlayerShootManager* s = PlayerShootManager::instance.get()) {
        ship << s->totalbullets << s->shootCounter << s->isBulletReady << s->canFire << s->canPowerShoot
             << s->gameObject->transform;
    }
    if (const GameManager* gm = GameManager::instance.get()) {
        score << gm->state << gm->level << gm->GetScore() << gm->canContinue;
    }
    if (const BonusManager* b = BonusManager::instance.get()) score << b->collectedBonus << b->bonusShotsUsed;
    if (const LevelManager* lm = LevelManager::instance.get()) score << lm->currentLevelTurnObjectIndex;
    // In creation order, which is the same in every run of one build.
    for (const auto& object : scene.objects()) {
        // A bullet that is switched off drops out of its hash, which changes even if nothing
        // moved.
        if (!object->activeInHierarchy()) continue;
        if (object->GetComponent<Bullet>()) bullets << object->transform;
        if (const auto* ring = object->GetComponent<TurningObjectManager>()) {
            rings << object->transform;
            lamps << ring->remainingLambs;
            // A null entry hashes like an unlit lamp, so each entry still adds one value.
            for (const NewTargetObject* lamp : ring->childLambs) lamps << (lamp && lamp->isLit());
        }
        if (object->GetComponent<EnemyCenter>()) enemies << object->transform;
    }
    return {ship.h, bullets.h, rings.h, enemies.h, score.h, lamps.h};
}

std::string StateHash::PartNames() {
    std::string names;
    for (const char* part : kParts) names += (names.empty() ? "" : ",") + std::string(part);
    return names;
}

std::string StateHash::Differing(const std::vector<uint64_t>& recorded, const std::vector<uint64_t>& now) {
    std::string names;
    for (size_t i = 0; i < kParts.size(); ++i) {
        // An index past either list's end counts as different: five recorded hashes against six
        // name "lamps".
        const bool same = i < recorded.size() && i < now.size() && recorded[i] == now[i];
        if (!same) names += (names.empty() ? "" : ", ") + std::string(kParts[i]);
    }
    return names;
}

std::string StateHash::InWords() {
    const GameManager* gm = GameManager::instance.get();
    return gm ? "score " + std::to_string(gm->GetScore()) + " at level " + std::to_string(gm->level) : "no game";
}

uint64_t StateHash::OfLevelTable() {
    Fnv table;
    if (const JSONManager* levels = JSONManager::instance.get()) {
        for (int i = 0; i < levels->count(); ++i) {
            const Level& level = levels->GetLevelValues(i);
            table << level.difficulty << level.turnSpeed << level.animationCurveIndex;
            for (int slot : level.enemyPartDegrees) table << slot;
            // No slot count is hashed, so this separates one record's slots from the next record's
            // difficulty.
            table << -1;  // the record's end
        }
    }
    return table.h;
}

}  // namespace glowshot
