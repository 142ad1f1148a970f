#pragma once
// Named shader properties as plain data; the window backend reads them.
#include <map>
#include <memory>
#include <string>

#include "engine/Math.h"

namespace engine {

class Material {
public:
    explicit Material(std::string name = "Material") : name(std::move(name)) {}

    std::string name;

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
