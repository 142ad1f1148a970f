/*
 * Assembles the ship and its lightning from simple meshes and gives both animators clips that
 * compute their look from the clock. A clip polls its trigger's count, remembers when it last
 * rose, and turns the time since then into progress from 0 to 1. Only the hull and the flash are
 * altered, and the other ship parts follow the hull as its children.
 */
#include "scene/ShipLook.h"

#include <cmath>
#include <memory>

#include "engine/render/Effects.h"
#include "engine/render/MeshRenderer.h"
#include "scene/SceneLook.h"

namespace glowshot::ShipLook {

using namespace engine;
namespace V = SceneValues;

namespace {

GameObject& Part(Scene& scene, const char* name, GameObject& parent, std::shared_ptr<Material> material, MeshShape shape,
                 Vector3 at) {
    GameObject& o = scene.CreateObject(name, &parent);
    // Each part gets a material of its own, so recolouring one leaves the others alone.
    o.AddComponent<MeshRenderer>(std::vector{std::move(material)}, shape);
    o.transform.SetLocalPosition(at);
    return o;
}

// Counts a trigger's firings without consuming them (the game's tests count them too).
struct TriggerWatch {
    int seen = 0;
    // Far in the past, so that nothing plays before the first firing: at time 0 Since gives 1000,
    // well beyond either effect's length.
    float firedAt = -1000;  // animator seconds
    // Several firings between two looks count as one, and a firing during a running effect
    // restarts it.
    void Look(const Animator& animator, const char* name, float now) {
        const int count = animator.TriggerCount(name);
        if (count > seen) firedAt = now;
        seen = count;
    }
    float Since(float now) const { return now - firedAt; }
};

}  // namespace

void Build(Scene& scene, GameObject& ship, Animator& shipAnim, GameObject& lightning, Animator& lightningAnim) {
    GameObject& hull = Part(scene, "Hull", ship, std::make_shared<Material>("Ship", MaterialKind::Opaque, V::shipColor),
                            MeshShape::Box(V::shipBodySize), Vector3(0));
    Part(scene, "Wings", hull, std::make_shared<Material>("ShipWing", MaterialKind::Opaque, V::shipWingColor),
         MeshShape::Box(V::shipWingSize), Vector3(0, -0.05f, -0.2f));
    Part(scene, "Cockpit", hull, std::make_shared<Material>("ShipCockpit", MaterialKind::Glass, V::shipCockpitColor),
         MeshShape::Sphere(V::shipCockpitRadius), Vector3(0, 0.25f, 0.2f));
    Part(scene, "EngineGlow", hull, std::make_shared<Material>("ShipEngine", MaterialKind::Glow, V::shipEngineColor),
         MeshShape::Sphere(V::shipEngineRadius), Vector3(0, 0, -V::shipBodySize.z / 2));

    auto levelUp = std::make_shared<TriggerWatch>();
    Ref<GameObject> hullRef(&hull);
    // The watch is held by shared pointer because the clip must keep its count from call to call,
    // even if the callable is copied.
    shipAnim.clip = [hullRef, levelUp, anim = Ref<Animator>(&shipAnim)](GameObject&, float, float now) {
        if (!hullRef || !anim) return;
        levelUp->Look(*anim, "LevelUp", now);
        const float k = std::min(levelUp->Since(now) / V::shipRollTime, 1.0f);
        // Half way through, k = 0.5 gives 360 * 0.75 = 270 degrees.
        const float roll = 360.0f * (1 - (1 - k) * (1 - k));  // eases out of one full roll
        const float shiver = anim->GetBool("Shooting") ? V::shipShiver * std::sin(now * 55.0f) : 0.0f;
        // Set outright from the clock, not added to the last pose, so nothing drifts; an offset
        // given to the hull in Build would be overwritten here.
        hullRef->transform.SetLocalPosition(Vector3(shiver, 0, 0));
        hullRef->transform.SetLocalEulerAngles(Vector3(0, 0, k < 1 ? roll : 0));
    };

    GameObject& flash = Part(scene, "LightningFlash", lightning,
                             std::make_shared<Material>("Lightning", MaterialKind::Glow, V::lightningColor),
                             MeshShape::Sphere(V::lightningRadius), Vector3(0));
    auto& flashRenderer = *flash.GetComponent<MeshRenderer>();
    // Hidden until the clip sees a first firing.
    flashRenderer.SetEnabled(false);
    auto& sparks = lightning.AddComponent<ParticleSystem>();
    sparks.duration = V::lightningTime;
    sparks.emitter = V::LightningSparks();
    auto bolt = std::make_shared<TriggerWatch>();
    lightningAnim.clip = [bolt, anim = Ref<Animator>(&lightningAnim), glow = Ref<MeshRenderer>(&flashRenderer),
                          spark = Ref<ParticleSystem>(&sparks)](GameObject&, float, float now) {
        if (!anim || !glow || !spark) return;
        // Look overwrites the count, so the old one is kept to start the sparks once per rise.
        const int before = bolt->seen;
        bolt->Look(*anim, "Lightning", now);
        if (bolt->seen > before) spark->Play();
        const float k = bolt->Since(now) / V::lightningTime;
        glow->SetEnabled(k < 1);
        if (k < 1) {
            Color c = V::lightningColor;
            // Fades from the constant's alpha each time, so the dimming doesn't compound: 0.55 at
            // the start, 0.275 after 0.15 s.
            c.a *= 1 - k;
            glow->material().SetColor(Material::kColor, c);
        }
    };
}

}  // namespace glowshot::ShipLook
