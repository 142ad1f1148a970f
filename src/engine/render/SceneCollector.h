#pragma once
// Gathers what the 3D view shows this frame: the camera, the active mesh
// renderers with their materials, particles, trails and world texts.
namespace engine {

class Scene;
struct SceneFrame;

void CollectScene(const Scene& scene, SceneFrame& out);

}  // namespace engine
