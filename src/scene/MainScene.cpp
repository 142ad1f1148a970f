/*
 * Assembles the main scene in code: it creates the objects, adds their components, and sets the
 * tuning values and the pointers between them. The public Build does this inside one callback
 * given to the scene, calling a helper each for the ship, the enemies and the effects. Numbers
 * come from SceneValues, and objects that are made repeatedly come in as templates. The sequence
 * of calls is part of the design, because controllers wake in the order they are created here.
 */
#include "scene/MainScene.h"

#include "engine/Scene.h"
#include "game/flow/GameManager.h"
#include "game/level/JSONManager.h"
#include "game/level/LevelManager.h"
#include "game/level/TurningObjectPool.h"
#include "engine/render/Animator.h"
#include "engine/render/Camera.h"
#include "engine/render/Effects.h"
#include "engine/render/MeshRenderer.h"
#include "game/shooting/BonusManager.h"
#include "game/shooting/BulletPool.h"
#include "game/shooting/CloseTextPool.h"
#include "game/shooting/EnemyManager.h"
#include "game/shooting/PlayerShootManager.h"
#include "presentation/AnimationManager.h"
#include "presentation/AudioManager.h"
#include "presentation/CameraShake.h"
#include "presentation/ColorManager.h"
#include "presentation/UIManager.h"
#include "scene/EnemyCurves.h"
#include "scene/GameSettings.h"
#include "scene/SceneLook.h"
#include "scene/SceneValues.h"
#include "scene/Screens.h"
#include "scene/ShipLook.h"
#include "scene/Sounds.h"
#include "scene/Templates.h"
#include "services/AdManager.h"
#include "services/AnalyticsManager.h"
#include "services/NetworkListener.h"
#include "device/Attribution.h"

namespace glowshot {

using namespace engine;

namespace {
// Creates a named object with a single component and forwards the remaining arguments to
// AddComponent. The reference it returns lets the caller set fields, but only after the
// component's constructor has run, so a constructor must not rely on them.
template <class T, class... Args>
T& Controller(Scene& scene, const char* name, Args&&... args) {
    return scene.CreateObject(name).AddComponent<T>(std::forward<Args>(args)...);
}
namespace V = SceneValues;

// The rifle point, lightning and wind are children of the ship, so their local positions are
// offsets from it and they move with it. The shooter holds plain pointers to these parts, which
// therefore have to live as long as it does.
void BuildShip(Scene& scene) {
    GameObject& ship = scene.CreateObject("Ship");
    ship.transform.SetPosition(V::animPosition);
    auto& shooter = ship.AddComponent<PlayerShootManager>();
    shooter.spaceShipAnim = &ship.AddComponent<Animator>();
    shooter.shootRate = V::shootRate;
    shooter.shootPosition = V::shootPosition;
    shooter.animPosition = V::animPosition;
    GameObject& rifle = scene.CreateObject("RiflePoint", &ship);
    rifle.transform.SetLocalPosition(V::riflePoint);
    shooter.riflePoint = &rifle.transform;
    GameObject& lightning = scene.CreateObject("Lightning", &ship);
    shooter.lightningAnim = &lightning.AddComponent<Animator>();
    // Comes after both animators exist, since it takes them by reference along with the objects
    // they sit on.
    ShipLook::Build(scene, ship, *shooter.spaceShipAnim, lightning, *shooter.lightningAnim);
    GameObject& wind = scene.CreateObject("Wind", &ship);
    wind.transform.SetLocalPosition(V::windPlace);
    auto& particles = wind.AddComponent<ParticleSystem>();
    particles.duration = V::windParticleTime;
    particles.emitter = V::WindStreaks();
    shooter.windParticleSystem = &particles;
}

void BuildEnemyManager(Scene& scene) {
    auto& enemies = Controller<EnemyManager>(scene, "EnemyManager");
    enemies.enemyCenterObjectPref = Templates::EnemyHub();
    enemies.enemyObjectPref = Templates::Enemy();
    enemies.enemyCenterSpawnPlace = V::enemyCenterSpawnPlace;
    // One curve for each entry of LevelGenerator::CurveDifficulties(), in the same order, so an
    // index into that list picks the matching curve here.
    enemies.animCurves = EnemyCurves::Build();
    enemies.enemyPartMoveTime = V::enemyPartMoveTime;
}

void BuildEffects(Scene& scene) {
    // The place is used twice: for the object and for the throw direction, which Confetti picks
    // from the sign of x. A source at positive x throws towards -0.5 and any other towards 0.5, so
    // each side aims at the middle.
    auto confetti = [&](const char* name, Vector3 at) {
        GameObject& o = scene.CreateObject(name);
        o.transform.SetPosition(at);
        auto& p = o.AddComponent<ParticleSystem>();
        p.duration = V::confettiTime;
        p.emitter = V::Confetti(at);
        return &p;
    };
    ParticleSystem* left = confetti("LevelUpConfettiL", V::confettiLeft);
    ParticleSystem* right = confetti("LevelUpConfettiR", V::confettiRight);
    // A recipe rather than an object: each run of the lambda makes a new burst. It captures
    // nothing, so it stays valid after this function has returned.
    Template hit{"HitEnemyEffect", kIdentity, [](Scene& s) -> GameObject& {
                     GameObject& burst = s.CreateObject("HitEnemyEffect");
                     auto& p = burst.AddComponent<ParticleSystem>();
                     p.duration = V::hitEffectTime;
                     p.emitter = V::HitBurst();
                     return burst;
                 }};
    scene.CreateObject("AnimationManager").AddComponent<AnimationManager>(hit, left, right);
    // The projectile effect on a released space key (a keyboard only).
    GameObject& projectile = scene.CreateObject("MainProjectile");
    auto& projectileParticles = projectile.AddComponent<ParticleSystem>();
    projectileParticles.duration = V::hitEffectTime;
    projectileParticles.emitter = V::Projectile();
    projectile.transform.SetPosition(V::projectilePlace);
    projectileParticles.playOnAwake = true;  // shows each time the key switches the projectile on
    // The projectile starts switched off, and the key component below reaches it through the
    // pointers it is given.
    projectile.SetActive(false);
    auto& onKey = scene.CreateObject("PlayAnimOnKeyUp").AddComponent<PlayAnimOnKeyUp>();
    onKey.mainProjectile = &projectile;
    onKey.mainParticleSystem = &projectileParticles;
}

}  // namespace

// Uses the built-in defaults and reads no settings file.
void MainScene::Build(Scene& scene) { Build(scene, GameSettings{}); }

// Only the ad units are taken from the settings here. The remaining fields reach their services
// through GameSettings::Apply, which this function does not call.
void MainScene::Build(Scene& scene, const GameSettings& settings) {
    // Bullets only ever care about enemies.
    scene.physics().IgnoreLayerCollision(V::bulletLayer, V::bulletLayer);
    // The callback captures scene and settings by reference, so it is valid only while this call
    // is running.
    scene.Build([&] {
        // The colour scheme wakes first: the ring pool's templates take its shared materials.
        auto& colors = Controller<ColorManager>(scene, "ColorManager");
        *colors.glassMaterial = Material("Glass", MaterialKind::Glass, V::glassColor);
        *colors.smallLetLampMaterial = Material("SmallLamp", MaterialKind::Glow, V::smallLampColor);
        Controller<GameManager>(scene, "GameManager");
        Controller<JSONManager>(scene, "JSONManager");
        auto& levels = Controller<LevelManager>(scene, "LevelManager");
        levels.passAnimationTime = V::passAnimationTime;
        Controller<TurningObjectPool>(scene, "TurningObjectPool", Templates::Ring());
        Screens::Build(scene);
        BuildShip(scene);
        Controller<BulletPool>(scene, "BulletPool", Templates::Bullet());
        BuildEnemyManager(scene);
        Controller<BonusManager>(scene, "BonusManager").neededBonus = V::neededBonus;
        Controller<CloseTextPool>(scene, "CloseTextPool", Templates::CloseText());
        GameObject& camera = scene.CreateObject("Camera");
        camera.transform.SetPosition(V::cameraPosition);
        camera.transform.SetEulerAngles(V::cameraRotation);
        camera.AddComponent<Camera>().fieldOfView = V::cameraFieldOfView;
        // Sits on the camera's own object, next to the Camera component.
        camera.AddComponent<CameraShake>();
        BuildEffects(scene);
        Controller<AudioManager>(scene, "AudioManager", Sounds::Build());
        Controller<SpriteManager>(scene, "SpriteManager", "sound-on", "sound-off");
        // The ad units go in through the constructor, while the interval is set once the component
        // exists.
        Controller<AdManager>(scene, "AdManager", settings.adUnits).interstitialInterval = V::interstitialInterval;
        Controller<AnalyticsManager>(scene, "AnalyticsManager");
        Controller<NetworkListener>(scene, "NetworkListener");
        // The attribution SDK's notification reaches the analytics events.
        device::Attribution::onAttribution = [] {
            // The callback is process-wide and can outlive this scene, so it looks the manager up
            // at the time of the call. With no manager alive the notification is dropped; a
            // captured pointer would dangle.
            if (AnalyticsManager::instance) AnalyticsManager::instance->LogAttribution();
        };
    });
}

}  // namespace glowshot
