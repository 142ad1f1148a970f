#pragma once
// Builds the game's main scene: every controller, wired, in wake-up order.
namespace engine {
class Scene;
}

namespace glowshot {

struct GameSettings;

class MainScene {
public:
    static void Build(engine::Scene& scene);
    static void Build(engine::Scene& scene, const GameSettings& settings);
};

}  // namespace glowshot
