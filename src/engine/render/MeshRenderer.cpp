/*
 * Makes slot 0 a private copy the first time material() is called, adding a default material if
 * the array is empty.
 */
#include "engine/render/MeshRenderer.h"

namespace engine {

Material& MeshRenderer::material() {
    if (materials_.empty()) materials_.push_back(std::make_shared<Material>());
    if (!ownsFirst_) {
        materials_[0] = materials_[0]->Copy();
        ownsFirst_ = true;
    }
    return *materials_[0];
}

}  // namespace engine
