/*
 * Assembles the game's object trees in code: a ring with its platform and lamps, a bullet, an
 * enemy hub, an enemy and a near-miss text. Each public function returns a Template that carries
 * one of the builders, and no object is created until that builder is run with a scene. Builders
 * create the objects first and then store pointers to them in the game components, which work on
 * those parts from then on. The ring's builder runs the lamp template itself and hangs one lamp in
 * each socket. Sizes, colours and timings are read through V, and two materials come from
 * ColorManager when it exists.
 */
#include "scene/Templates.h"
#include "engine/PortableMath.h"

#include <cmath>
#include <string>

#include "engine/Scene.h"
#include "engine/physics/Collider.h"
#include "engine/render/Animator.h"
#include "engine/render/Effects.h"
#include "engine/render/MeshRenderer.h"
#include "game/level/NewTargetObject.h"
#include "game/level/Platform.h"
#include "game/level/TurningObjectManager.h"
#include "game/shooting/Bullet.h"
#include "game/shooting/CloseTextPool.h"
#include "game/shooting/EnemyCenter.h"
#include "presentation/ColorManager.h"
#include "scene/SceneLook.h"
#include "scene/SceneValues.h"

namespace glowshot::Templates {

using namespace engine;
namespace V = SceneValues;

namespace {

// Lamps built while a ColorManager exists all hold its one glass material, so a change to that
// material shows on all of them. Without a manager, each call makes a separate material, so the
// manager has to exist before the lamps are built.
std::shared_ptr<Material> GlassMaterial() {
    return ColorManager::instance ? ColorManager::instance->glassMaterial : std::make_shared<Material>("Glass");
}

std::shared_ptr<Material> SmallLampMaterial() {
    return ColorManager::instance ? ColorManager::instance->smallLetLampMaterial
                                  : std::make_shared<Material>("SmallLamp");
}

// Adds a rendered child and leaves its transform as created; callers that need another place or
// rotation set it on the returned object.
GameObject& Part(Scene& scene, const char* name, GameObject& parent, std::vector<std::shared_ptr<Material>> materials,
                 MeshShape mesh) {
    GameObject& part = scene.CreateObject(name, &parent);
    part.AddComponent<MeshRenderer>(std::move(materials), mesh);
    return part;
}

// The glass carries two materials, a base made for this lamp and the one from GlassMaterial. Lit
// and unlit looks are separate children, so lighting a lamp means switching objects on and off.
GameObject& BuildLamp(Scene& scene) {
    GameObject& lamp = scene.CreateObject("Lamp");
    auto& target = lamp.AddComponent<NewTargetObject>();
    auto glassBase = std::make_shared<Material>("LampGlassBase", MaterialKind::Glass, V::lampGlassColor);
    target.mainGlass = &Part(scene, "MainGlass", lamp, {glassBase, GlassMaterial()}, MeshShape::Sphere(V::lampGlassRadius));
    target.mainGlow = &Part(scene, "MainGlow", lamp, {std::make_shared<Material>("Glow", MaterialKind::Glow)},
                            MeshShape::Sphere(V::lampGlowRadius));
    target.tungstenGlow = &Part(scene, "TungstenGlow", lamp,
                                {std::make_shared<Material>("TungstenLit", MaterialKind::Unlit, V::filamentLitColor)},
                                MeshShape::Cylinder(V::filamentRadius, V::filamentLength));
    target.tungstenDefault = &Part(scene, "TungstenDefault", lamp,
                                   {std::make_shared<Material>("Tungsten", MaterialKind::Opaque, V::filamentColor)},
                                   MeshShape::Cylinder(V::filamentRadius, V::filamentLength));
    // The lamp's up is its screw axis: the base sits along it, the filaments across it.
    GameObject& base = Part(scene, "Base", lamp, {std::make_shared<Material>("LampBase", MaterialKind::Opaque, V::lampBaseColor)},
                            MeshShape::Cylinder(V::lampBaseRadius, V::lampBaseLength));
    // At 0.9 of the glass radius the base's origin lies just inside the sphere, so the two overlap
    // and show no gap.
    base.transform.SetLocalPosition(Vector3(0, V::lampGlassRadius * 0.9f, 0));
    for (GameObject* filament : {target.tungstenGlow, target.tungstenDefault})
        filament->transform.SetLocalEulerAngles(Vector3(90, 0, 0));
    // A new lamp starts unlit: the glow and the lit filament are off, and the default filament
    // stays on.
    target.mainGlow->SetActive(false);
    target.tungstenGlow->SetActive(false);
    target.normalAlpha = V::lampNormalAlpha;
    target.effecAlpha = V::lampEffecAlpha;
    lamp.SetActive(false);  // lamps appear only when their ring screws them in
    return lamp;
}

// Returns the lamps in order of rising x, all hidden, so an index in the row is also a position
// from one end to the other.
std::vector<GameObject*> LampRow(Scene& scene, GameObject& platform, const char* name, int count, float y) {
    std::vector<GameObject*> row;
    for (int i = 0; i < count; ++i) {
        GameObject& lamp = Part(scene, name, platform, {SmallLampMaterial()}, MeshShape::Sphere(V::smallLampRadius));
        // Spreads the row over 7 units, from -3.5 to 3.5: eight lamps stand 1 apart, five stand
        // 1.75 apart. The max keeps a single lamp from dividing by zero and puts it at -3.5. Half
        // the depth towards negative z is the platform's face on the ship's side.
        lamp.transform.SetLocalPosition(
            Vector3(-3.5f + 7.0f * static_cast<float>(i) / std::max(count - 1, 1), y, -V::platformSize.z / 2));
        lamp.SetActive(false);
        row.push_back(&lamp);
    }
    return row;
}

GameObject& BuildRing(Scene& scene) {
    GameObject& ring = scene.CreateObject("TurningObject");
    // The torus has the same radius as the circle of sockets below, so the lamps sit on its tube.
    ring.AddComponent<MeshRenderer>(std::vector{std::make_shared<Material>("Ring", MaterialKind::Opaque, V::ringColor)},
                                    MeshShape::Torus(V::ringRadius, V::ringTube));
    auto& manager = ring.AddComponent<TurningObjectManager>();
    auto& animator = ring.AddComponent<Animator>();
    // The level-up turn: one extra spin about the ring's axis, easing out.
    animator.clip = [](GameObject& o, float from, float to) {
        // Maps elapsed seconds to the finished share of the spin and holds it at 1 once the time
        // is up. At 0.5 s of 1 s, k is 0.5 and the share is 0.75, so 270 of the 360 degrees are
        // already done.
        auto eased = [](float t) {
            const float k = std::min(t / V::levelUpTurnTime, 1.0f);
            return 1 - (1 - k) * (1 - k);
        };
        // Turns by the difference between two shares, so the steps add up to one full turn at any
        // frame rate and the ring keeps the angle it had before. Past the end both shares are 1
        // and nothing moves.
        o.transform.Rotate(Vector3(0, 0, 1), V::levelUpTurnDegrees * (eased(to) - eased(from)));
    };
    manager.anim = &animator;
    manager.turningSpeed = V::turningSpeed;
    manager.rotationTurnTimeTween = V::rotationTurnTimeTween;
    manager.rotateWithOutTween = V::rotateWithOutTween;

    GameObject& platformObject = Part(scene, "Platform", ring,
                                      {std::make_shared<Material>("Platform", MaterialKind::Opaque, V::platformColor)},
                                      MeshShape::Box(V::platformSize));
    platformObject.transform.SetLocalPosition(V::platformOffset);
    auto& platform = platformObject.AddComponent<Platform>();
    // The component gets the same offset that was just applied to the transform; change both
    // together.
    platform.offset = V::platformOffset;
    platform.lowerLamps = LampRow(scene, platformObject, "LowerLamp", V::platformLowerLamps, -0.6f);
    platform.centerLamps = LampRow(scene, platformObject, "CenterLamp", V::platformCenterLamps, 0.0f);
    platform.upperLamps = LampRow(scene, platformObject, "UpperLamp", V::platformUpperLamps, 0.6f);
    platform.gradientLabel = &Part(scene, "GradientLabel", platformObject,
                                   {std::make_shared<Material>("Label", MaterialKind::Unlit, V::gradientLabelColor)},
                                   MeshShape::Box(V::gradientLabelSize));
    platform.gradientLabel->transform.SetLocalPosition(V::gradientLabelPlace);
    manager.platform = &platform;

    // Lamp k sits so that turning the ring by 18° brings lamp k − 1 to the hit angle.
    const Template lampTemplate = Lamp();
    for (int k = 0; k < TurningObjectManager::kLampCount; ++k) {
        GameObject& socket = scene.CreateObject("Socket " + std::to_string(k), &ring);
        // With twenty lamps, the last one, 19, starts at -90 degrees, the ring's bottom. Lamp 18
        // starts at -108, about (-1.55, -4.76), and reaches the bottom after a turn of +18. Play
        // therefore runs from the highest index down.
        const float angle = glm::radians(V::hitAngle - 18.0f * static_cast<float>(TurningObjectManager::kLampCount - 1 - k));
        socket.transform.SetLocalPosition(Vector3(V::ringRadius * engine::portable::Cos(angle), V::ringRadius * engine::portable::Sin(angle), 0));
        GameObject& lamp = lampTemplate.build(scene);
        lamp.SetParent(&socket, false);
        // Depth and rotation are local to the socket, so they are set after the lamp has its
        // parent.
        lamp.transform.SetLocalPosition(Vector3(0, 0, V::lampUnscrewedDepth));
        lamp.transform.SetLocalEulerAngles(Vector3(90, 0, 0));  // screws in along the ring's axis, base first
        auto* target = lamp.GetComponent<NewTargetObject>();
        target->RecordCreation();
        // Entries follow the socket numbers, so childLambs[k] is the lamp in socket k, the order
        // the angles above are built on.
        manager.childLambs.push_back(target);
    }
    return ring;
}

// The drawn core, the contact sphere and the near-miss sphere have separate radii, so the look can
// change without changing what counts as a hit.
GameObject& BuildBullet(Scene& scene) {
    GameObject& bullet = scene.CreateObject("Bullet");
    bullet.tag = "Bullet";
    bullet.layer = V::bulletLayer;
    bullet.AddComponent<MeshRenderer>(std::vector{std::make_shared<Material>("Bullet", MaterialKind::Unlit, V::bulletCoreColor)},
                                      MeshShape::Sphere(V::bulletCoreRadius));
    bullet.AddComponent<SphereCollider>(V::bulletRadius);
    auto& trail = bullet.AddComponent<TrailRenderer>();
    trail.time = V::bulletTrailTime;
    trail.width = V::bulletTrailWidth;
    // The qualification is needed: inside this namespace plain Bullet names the template function.
    auto& b = bullet.AddComponent<glowshot::Bullet>();
    b.moveSpeed = V::bulletMoveSpeed;
    b.xPositionToCheck = V::xPositionToCheck;
    b.tr = &trail;
    GameObject& field = scene.CreateObject("BonusField", &bullet);
    // The layer is set on the child as well. The field encloses its own bullet, radius 1.1 around
    // 0.25, and sharing the layer keeps the two from being tested against each other.
    field.layer = V::bulletLayer;
    field.AddComponent<SphereCollider>(V::nearMissRadius);
    field.AddComponent<BulletBonusField>();
    return bullet;
}

GameObject& BuildEnemyHub(Scene& scene) {
    GameObject& hub = scene.CreateObject("EnemyCenter");
    hub.AddComponent<EnemyCenter>();
    return hub;
}

// The root stays on the axis and the body stands one radius above it, so turning the root about z
// carries the body round the lamps' circle. A quarter turn takes it from (0, 5) to (-5, 0), and a
// half turn puts it in front of the lamp in play.
GameObject& BuildEnemy(Scene& scene) {
    GameObject& enemy = scene.CreateObject("Enemy");
    enemy.tag = "Enemy";
    GameObject& body = Part(scene, "Body", enemy, {std::make_shared<Material>("Enemy", MaterialKind::Opaque, V::enemyColor)},
                            MeshShape::Box(V::enemySize));
    // The collider is on the body, so the body needs the tag too; the root's tag alone would not
    // be on the object that is touched.
    body.tag = "Enemy";
    body.transform.SetLocalPosition(Vector3(0, V::enemyRadius, 0));
    body.AddComponent<BoxCollider>(V::enemySize);
    return enemy;
}

GameObject& BuildCloseText(Scene& scene) {
    GameObject& root = scene.CreateObject("CloseText");
    auto& text = root.AddComponent<TextMesh>();
    text.text = "Close!";
    text.characterSize = V::closeTextSize;
    root.AddComponent<CloseTextScript>().text = &text;
    root.SetActive(false);  // a copy throws only when the pool shows it
    return root;
}

}  // namespace

Template Bullet() { return Template{"Bullet", kIdentity, BuildBullet}; }
Template EnemyHub() { return Template{"EnemyCenter", kIdentity, BuildEnemyHub}; }
Template Enemy() { return Template{"Enemy", kIdentity, BuildEnemy}; }
Template CloseText() { return Template{"CloseText", kIdentity, BuildCloseText}; }

Template Lamp() { return Template{"Lamp", kIdentity, BuildLamp}; }
Template Ring() { return Template{"TurningObject", kIdentity, BuildRing}; }

}  // namespace glowshot::Templates
