#pragma once
// The player's ship. Still partial: it keeps the shot count and the flags the
// flow sets; input, firing and the ship's moves come with the play work.
#include "game/EngineTypes.h"
#include "game/SingleInstance.h"

namespace glowshot {

class PlayerShootManager : public SingleInstance<PlayerShootManager> {
public:
    int neededBullets = 0;
    bool atShootPosition = false;
    bool shootingAnim = false;
    int windParticlesPlayed = 0;
    int levelUpAnims = 0;

    void PlayerStartAnimForShootPos() { atShootPosition = true; }
    void PlayerSetBeforeAnimPos() { atShootPosition = false; }
    void StartValues(int bullets) {
        neededBullets = bullets;
        shootingAnim = false;
    }
    void StopAnim() { shootingAnim = false; }
    void PlayWindParticle() { ++windParticlesPlayed; }
    void LevelUpAnim() { ++levelUpAnims; }
};

}  // namespace glowshot
