#pragma once
// The 3D part of a drawn frame, collected from the scene as plain data: the
// camera, every visible mesh with its material, particles, trails and world
// texts. A backend draws it; the null backend keeps it for tests.
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>

#include "engine/Math.h"

namespace engine {

enum class MeshKind { Box, Sphere, Cylinder, Torus };

// How a material is shaded: opaque and lit, see-through glass, an additive
// glow (lamps, halos, trails, particles) or flat colour.
enum class MaterialKind { Opaque, Glass, Glow, Unlit };

struct MeshDraw {
    glm::mat4 model{1.0f};  // object to world, sizes included
    MeshKind mesh = MeshKind::Box;
    MaterialKind material = MaterialKind::Opaque;
    Color color = Colors::white;
};

struct SceneFrame {
    glm::mat4 view{1.0f};
    glm::mat4 projection{1.0f};
    Vector3 cameraPosition{0, 0, 0};
    Color background{0.02f, 0.02f, 0.05f, 1};
    std::vector<MeshDraw> meshes;
};

}  // namespace engine
