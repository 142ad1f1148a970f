/*
 * Flattens a scene into the plain draw lists of a SceneFrame. CollectScene empties the lists,
 * stores the clock and the camera, then walks the live objects and hands each enabled component to
 * the helper for its type, which appends to the shared frame. Camera values come before the walk
 * because world texts are projected through the same camera. Draws keep the order of the scene's
 * objects, their components and their material slots; nothing is sorted or culled here.
 */
#include "engine/render/SceneCollector.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/Scene.h"
#include "engine/Screen.h"
#include "engine/Time.h"
#include "engine/render/SceneFrame.h"
#include "engine/render/Camera.h"
#include "engine/render/Effects.h"
#include "engine/render/MeshRenderer.h"

// Sections: colours · meshes · particles · trails · texts · CollectScene

namespace engine {

namespace {

// colours -------------------------------------------------------------------

Color Mix(const Color& a, const Color& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// meshes ---------------------------------------------------------------------

void AddMesh(const MeshRenderer& renderer, const glm::mat4& world, SceneFrame& out) {
    const MeshShape& shape = renderer.mesh;
    MeshDraw draw;
    draw.mesh = shape.kind;
    draw.object = renderer.gameObject;
    if (shape.kind == MeshKind::Torus) {
        // The floor keeps a zero radius from dividing by zero below. The model scales a unit ring,
        // so the tube is passed as a ratio: radius 2 with tube 0.5 gives 0.25, which the scale of
        // 2 brings back to 0.5.
        const float radius = std::max(shape.size.x, 1e-4f);
        draw.model = glm::scale(world, Vector3(radius));
        draw.tube = shape.tube / radius;
    } else {
        draw.model = glm::scale(world, shape.size);
    }
    // Turns true only after this call has pushed a glass draw, so back() below is this renderer's
    // own entry. An opaque slot between two glass slots resets it and keeps them separate; a null
    // slot leaves it as it was.
    bool glassBefore = false;
    for (const auto& material : renderer.sharedMaterials()) {
        if (!material) continue;
        const Color c = material->SurfaceColor();
        if (material->kind == MaterialKind::Glass && glassBefore) {
            // Glass over glass on the same surface is one layer of both: half the see-through drawing.
            Color& under = out.meshes.back().color;
            // The later slot lies over the earlier one. With both alphas 0.5, a is 0.75 and w is
            // 0.25, so the merged colour is two thirds the later slot's and one third the
            // earlier's.
            const float a = c.a + under.a * (1 - c.a);
            if (a > 0) {
                const float w = under.a * (1 - c.a);
                under = Color{(c.r * c.a + under.r * w) / a, (c.g * c.a + under.g * w) / a, (c.b * c.a + under.b * w) / a, a};
            }
            continue;
        }
        draw.material = material->kind;
        draw.color = c;
        out.meshes.push_back(draw);
        glassBefore = material->kind == MaterialKind::Glass;
    }
}

// particles ------------------------------------------------------------------

void AddParticles(const ParticleSystem& system, SceneFrame& out) {
    const ParticleEmitter& e = system.emitter;
    if (e.count <= 0 || system.startedAt() < 0) return;
    const auto age = static_cast<float>(Time::timePrecise() - system.startedAt());
    // A particle thrown at the very end of the duration can still live lifeMax longer: duration 1
    // and lifeMax 0.8 keep the effect going until 1.8 seconds.
    if (age < 0 || age > system.duration + e.lifeMax) return;
    const Vector3 origin = system.transform().position();
    Particle p;
    for (int i = 0; i < e.count; ++i) {
        if (!e.Evaluate(system.seed(), i, system.duration, age, origin, p)) continue;
        // The tail points against the motion: velocity (0, 4, 0) with stretch 0.05 gives (0, -0.2,
        // 0).
        out.particles.push_back(ParticleDraw{p.position, -p.velocity * e.stretch, p.size, p.color, e.flakes});
    }
}

// trails ---------------------------------------------------------------------

void AddTrail(const TrailRenderer& trail, SceneFrame& out) {
    const int n = trail.pointCount();
    if (n == 0) return;
    const double now = Time::timePrecise();
    const float life = std::max(trail.time, 1e-4f);
    TrailDraw draw{static_cast<int>(out.trailPoints.size()), 0};
    auto add = [&](Vector3 position, double at) {
        // 0 at the object, 1 where a point is forgotten.
        const float k = std::clamp(static_cast<float>(now - at) / life, 0.0f, 1.0f);
        out.trailPoints.push_back(
            TrailPoint{position, trail.width + (trail.endWidth - trail.width) * k, Mix(trail.startColor, trail.endColor, k)});
        ++draw.count;
    };
    for (int i = 0; i < n; ++i) add(trail.point(i).position, trail.point(i).time);
    const Vector3 head = trail.transform().position();
    // Recorded points can lag behind the object, so the ribbon is closed up to its current
    // position, with age zero and thus full width and start colour.
    if (glm::distance(head, trail.point(n - 1).position) > 1e-4f) add(head, now);
    if (draw.count >= 2) {
        out.trails.push_back(draw);
    } else {
        // A single point makes no ribbon; cutting back to first removes it, so the shared array
        // holds only points that some trail refers to.
        out.trailPoints.resize(static_cast<size_t>(draw.first));
    }
}

// texts ----------------------------------------------------------------------

void AddText(const TextMesh& text, const Camera* camera, SceneFrame& out) {
    if (text.text.empty() || text.color.a <= 0) return;
    TextDraw& draw = out.texts.emplace_back();
    draw.text = text.text;
    draw.position = text.transform().position();
    draw.size = text.characterSize;
    draw.color = text.color;
    if (camera) {
        draw.screen = camera->WorldToScreenPoint(draw.position);
        // Depth can be zero or negative at or behind the camera; the clamp keeps the division
        // below finite and positive, while draw.screen.z keeps the real depth.
        const float depth = std::max(draw.screen.z, camera->nearClipPlane);
        // Pixels per world unit at depth 1: a viewport 1000 high at 60 degrees gives about 866, so
        // a text of size 1 at depth 10 is about 87 pixels high.
        const float focal = 0.5f * Screen::viewport().height / std::tan(glm::radians(camera->fieldOfView) / 2);
        draw.pixelSize = text.characterSize * focal / depth;
    }
}

}  // namespace

// CollectScene -----------------------------------------------------------------

void CollectScene(const Scene& scene, SceneFrame& out) {
    out.meshes.clear();
    out.particles.clear();
    out.trails.clear();
    out.trailPoints.clear();
    out.texts.clear();
    out.time = Time::time();

    const Camera* camera = Camera::main();
    out.hasCamera = camera != nullptr;
    if (camera) {
        out.view = camera->viewMatrix();
        out.projection = camera->projectionMatrix();
        out.cameraPosition = camera->transform().position();
        out.background = camera->backgroundColor;
    }

    for (const auto& object : scene.objects()) {
        if (object->components().empty() || object->destroyPending() || !object->activeInHierarchy()) continue;
        for (const auto& component : object->components()) {
            if (!component->enabled()) continue;
            Component* c = component.get();
            if (auto* renderer = dynamic_cast<MeshRenderer*>(c)) {
                AddMesh(*renderer, object->transform.localToWorldMatrix(), out);
            } else if (auto* particles = dynamic_cast<ParticleSystem*>(c)) {
                AddParticles(*particles, out);
            } else if (auto* trail = dynamic_cast<TrailRenderer*>(c)) {
                AddTrail(*trail, out);
            } else if (auto* text = dynamic_cast<TextMesh*>(c)) {
                AddText(*text, camera, out);
            }
        }
    }
}

}  // namespace engine
