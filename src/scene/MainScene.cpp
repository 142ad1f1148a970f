#include "scene/MainScene.h"

#include "engine/Scene.h"
#include "game/flow/GameManager.h"
#include "game/level/JSONManager.h"
#include "game/level/LevelManager.h"
#include "game/level/TurningObjectPool.h"
#include "game/shooting/BonusManager.h"
#include "game/shooting/EnemyManager.h"
#include "game/shooting/PlayerShootManager.h"
#include "presentation/AnimationManager.h"
#include "presentation/AudioManager.h"
#include "presentation/ColorManager.h"
#include "presentation/UIManager.h"
#include "scene/SceneValues.h"
#include "scene/Templates.h"
#include "services/AdManager.h"
#include "services/AnalyticsManager.h"

namespace glowshot {

using namespace engine;

namespace {
template <class T, class... Args>
T& Controller(Scene& scene, const char* name, Args&&... args) {
    return scene.CreateObject(name).AddComponent<T>(std::forward<Args>(args)...);
}
}  // namespace

void MainScene::Build(Scene& scene) {
    scene.Build([&] {
        // The colour scheme wakes first: the ring pool's templates take its shared materials.
        Controller<ColorManager>(scene, "ColorManager");
        Controller<GameManager>(scene, "GameManager");
        Controller<JSONManager>(scene, "JSONManager");
        auto& levels = Controller<LevelManager>(scene, "LevelManager");
        levels.passAnimationTime = SceneValues::passAnimationTime;
        Controller<TurningObjectPool>(scene, "TurningObjectPool", Templates::Ring());
        Controller<UIManager>(scene, "UIManager");
        Controller<PlayerShootManager>(scene, "PlayerShootManager");
        Controller<EnemyManager>(scene, "EnemyManager");
        Controller<BonusManager>(scene, "BonusManager");
        Controller<AnimationManager>(scene, "AnimationManager");
        Controller<AudioManager>(scene, "AudioManager");
        Controller<AdManager>(scene, "AdManager");
        Controller<AnalyticsManager>(scene, "AnalyticsManager");
    });
}

}  // namespace glowshot
