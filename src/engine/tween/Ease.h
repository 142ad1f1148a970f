#pragma once

namespace engine {

enum class Ease { Linear, InExpo };

// Eased progress for t in [0, 1].
float Evaluate(Ease ease, float t);

}  // namespace engine
