#pragma once
// Draws its object's mesh with a materials array (slot 0, slot 1, …). The
// materials may be shared; material() gives the renderer its own copy of
// slot 0 on first access, as an editor-made renderer would.
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace engine {

class MeshRenderer : public Component {
public:
    MeshShape mesh;  // the generated shape and its size; each material slot draws it once

    explicit MeshRenderer(std::vector<std::shared_ptr<Material>> materials = {}, MeshShape shape = {})
        : mesh(shape), materials_(std::move(materials)) {}

    // The array, by value: change it and write it back with SetMaterials.
    std::vector<std::shared_ptr<Material>> materials() const { return materials_; }
    void SetMaterials(std::vector<std::shared_ptr<Material>> materials) { materials_ = std::move(materials); }
    const std::vector<std::shared_ptr<Material>>& sharedMaterials() const { return materials_; }

    Material& material();
    bool ownsMaterial() const { return ownsFirst_; }

private:
    std::vector<std::shared_ptr<Material>> materials_;
    bool ownsFirst_ = false;
};

}  // namespace engine
