#pragma once
// Named shader properties as plain data; the window backend reads them.
#include <map>
#include <memory>
#include <string>

#include "engine/Math.h"
#include "engine/render/Mesh.h"

namespace engine {

class Material {
public:
    explicit Material(std::string name = "Material", MaterialKind kind = MaterialKind::Opaque, Color color = Colors::white)
        : name(std::move(name)), kind(kind) {
        SetColor(kColor, color);
    }

    static constexpr const char* kColor = "_Color";          // the base colour every kind reads
    static constexpr const char* kTint = "_Tint";            // glass: the lit tint …
    static constexpr const char* kGlassTint = "_GlassTint";  // … and how much of it shows, 0 to 1
    static constexpr const char* kTintColor = "_TintColor";  // glows: a tint over the base colour

    std::string name;
    MaterialKind kind = MaterialKind::Opaque;

    // The colour a surface of this material shows: "_Color", with glass's
    // "_Tint" blended in by "_GlassTint" and a glow's "_TintColor" in its place.
    Color SurfaceColor() const;

    void SetColor(const std::string& property, Color value) { colors_[property] = value; }
    Color GetColor(const std::string& property) const;
    void SetFloat(const std::string& property, float value) { floats_[property] = value; }
    float GetFloat(const std::string& property) const;
    bool HasColor(const std::string& property) const { return colors_.count(property) > 0; }
    bool HasFloat(const std::string& property) const { return floats_.count(property) > 0; }

    std::shared_ptr<Material> Copy() const { return std::make_shared<Material>(*this); }

private:
    std::map<std::string, Color> colors_;
    std::map<std::string, float> floats_;
};

}  // namespace engine
