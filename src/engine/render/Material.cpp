/*
 * Looks up named properties, with white and zero as fallbacks, and works out the one colour a
 * surface shows.
 */
#include "engine/render/Material.h"

#include <algorithm>

namespace engine {

Color Material::GetColor(const std::string& property) const {
    auto it = colors_.find(property);
    return it == colors_.end() ? Colors::white : it->second;
}

float Material::GetFloat(const std::string& property) const {
    auto it = floats_.find(property);
    return it == floats_.end() ? 0.0f : it->second;
}

Color Material::SurfaceColor() const {
    Color c = GetColor(kColor);
    if (kind == MaterialKind::Glass) {
        auto tint = floats_.find(kGlassTint);
        const float k = tint == floats_.end() ? 0.0f : std::clamp(tint->second, 0.0f, 1.0f);
        if (k > 0) {
            const Color t = GetColor(kTint);
            // Blends all four channels alike: red 0.2 towards a tint red of 1.0 with k 0.25 gives
            // 0.4.
            c = Color{c.r + (t.r - c.r) * k, c.g + (t.g - c.g) * k, c.b + (t.b - c.b) * k, c.a + (t.a - c.a) * k};
        }
    } else if (kind == MaterialKind::Glow) {
        auto tint = colors_.find(kTintColor);
        // The tint replaces the base colour outright, alpha included; without the property the
        // base stays.
        if (tint != colors_.end()) c = tint->second;
    }
    return c;
}

}  // namespace engine
