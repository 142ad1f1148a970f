#pragma once
// Builds the game's main scene: every controller, wired, in wake-up order.
namespace engine {
class Scene;
}

namespace glowshot {

class MainScene {
public:
    static void Build(engine::Scene& scene);
};

}  // namespace glowshot
