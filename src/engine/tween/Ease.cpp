/*
 * Shapes a tween's progress, either unchanged or along a power of two that starts slowly.
 */
#include "engine/tween/Ease.h"
#include "engine/PortableMath.h"

#include <cmath>

namespace engine {

float Evaluate(Ease ease, float t) {
    switch (ease) {
        case Ease::Linear: return t;
        // At t = 0 the formula alone gives 2^-10, about 0.001, so the start is set to 0.
        case Ease::InExpo: return t <= 0 ? 0.0f : portable::Pow(2.0f, 10.0f * (t - 1.0f));
    }
    return t;
}

}  // namespace engine
