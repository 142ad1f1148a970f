#pragma once
// The bonus meter. Still partial: it only empties on the flow's calls; near
// misses and the bonus shot come with the play work.
#include "game/EngineTypes.h"
#include "game/SingleInstance.h"

namespace glowshot {

class BonusManager : public SingleInstance<BonusManager> {
public:
    int currentBonus = 0;
    bool bonusReady = false;
    int continues = 0;

    void StartValueses() {
        currentBonus = 0;
        bonusReady = false;
    }
    void ContinueGame() { ++continues; }
};

}  // namespace glowshot
