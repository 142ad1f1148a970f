#pragma once
// Gathers the screen this frame shows: the canvas's visible images and texts
// in draw order, placed in window pixels, and the last GUI pass.
namespace engine {

class Scene;
struct ScreenFrame;

void CollectScreen(const Scene& scene, ScreenFrame& out);

}  // namespace engine
