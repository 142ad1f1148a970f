#pragma once
// The bonus meter: near misses fill it; a full meter offers the bonus shot,
// which throws the enemies away and fires the remaining shots by itself.
#include "engine/EngineTypes.h"
#include "engine/SingleInstance.h"

namespace glowshot {

class BonusManager : public SingleInstance<BonusManager> {
public:
    int neededBonus = 8;  // at least 1
    int collectedBonus = 0;
    bool isBonusReady = false;
    int bonusShotsUsed = 0;

    void StartValueses();
    void GainBonus();
    void FillBonusBar();
    void UseBonus();
    void ContinueGame();
    void SpawnCloseText(Vector3 position);
};

}  // namespace glowshot
