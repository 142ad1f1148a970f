#pragma once
// The colour scheme of each ring. Still partial: it owns the shared lamp
// materials and counts schemes drawn; the scheme itself (gradient or two
// alternating colours) comes with the play work.
#include <memory>

#include "engine/render/Material.h"
#include "game/EngineTypes.h"
#include "game/SingleInstance.h"

namespace glowshot {

class ColorManager : public SingleInstance<ColorManager> {
public:
    std::shared_ptr<Material> smallLetLampMaterial = std::make_shared<Material>("SmallLamp");
    std::shared_ptr<Material> glassMaterial = std::make_shared<Material>("Glass");
    int schemesGenerated = 0;

    void GenerateNewColors() { ++schemesGenerated; }
};

}  // namespace glowshot
