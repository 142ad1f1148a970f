#pragma once
// The screen canvas: the five panels, their texts, bars and buttons, wired
// to the UI manager, with the event system that clicks them by pointer
// position; and above it the ads SDK's own canvas (AdOverlay). Button
// objects carry unique names for headless clicks.
namespace engine {
class Scene;
}

namespace glowshot::Screens {

void Build(engine::Scene& scene);

}  // namespace glowshot::Screens
