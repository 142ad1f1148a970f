#pragma once
// The generated low-poly shapes a mesh renderer draws, as vertex and index
// arrays for a backend to upload. Unit sizes: a box of side 1, a sphere and cylinder of diameter 1 (the
// cylinder 1 tall along y), a torus of ring radius 1 in the x-y plane. Faces
// wind so that the cross product of their edges points out of the shape.
#include <cstdint>
#include <vector>

#include "engine/Math.h"

namespace engine {

struct MeshVertex {
    Vector3 position;
    Vector3 normal;
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;
};

MeshData BoxMesh();
MeshData SphereMesh(int slices, int stacks);
MeshData CylinderMesh(int slices);
// tube: the tube's radius over the ring's radius.
MeshData TorusMesh(float tube, int ringSegments, int tubeSegments);

}  // namespace engine
