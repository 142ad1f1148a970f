#pragma once
// The screen canvas: the five panels, their texts, bars and buttons, wired
// to the UI manager. Button objects carry unique names for headless clicks.
namespace engine {
class Scene;
}

namespace glowshot::Screens {

void Build(engine::Scene& scene);

}  // namespace glowshot::Screens
