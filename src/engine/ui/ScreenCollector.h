#pragma once
// Gathers the screen this frame shows: the canvases' visible images and texts
// in draw order (canvas order, then the hierarchy under each), placed in
// window pixels, with the groups' opacity in their colour; and the last GUI
// pass, whose rectangles are window pixels already.
namespace engine {

class Scene;
struct ScreenFrame;

void CollectScreen(const Scene& scene, ScreenFrame& out);

}  // namespace engine
