#include <gtest/gtest.h>

#include <functional>

#include "engine/render/Meshes.h"

using namespace engine;

namespace {

struct Bounds {
    Vector3 lo{1e9f}, hi{-1e9f};
};

Bounds BoundsOf(const MeshData& m) {
    Bounds b;
    for (const MeshVertex& v : m.vertices) {
        b.lo = glm::min(b.lo, v.position);
        b.hi = glm::max(b.hi, v.position);
    }
    return b;
}

}  // namespace

// Back faces are culled, so a face wound the wrong way shows the inside of a shape.
TEST(MeshesTest, EveryShapeHasItsUnitSizeAndEveryFaceWindsOutwards) {
    const struct {
        const char* name;
        MeshData mesh;
        Vector3 extent;  // full size along x, y, z
        std::function<Vector3(Vector3)> outward;  // a direction out of the shape at a point on it
    } cases[] = {
        {"box", BoxMesh(), {1, 1, 1}, [](Vector3 p) { return p; }},
        {"sphere", SphereMesh(10, 6), {1, 1, 1}, [](Vector3 p) { return p; }},
        {"cylinder", CylinderMesh(10), {1, 1, 1}, [](Vector3 p) { return p; }},
        {"torus", TorusMesh(0.25f, 40, 8), {2.5f, 2.5f, 0.5f},
         [](Vector3 p) { return p - glm::normalize(Vector3(p.x, p.y, 0)); }},
    };
    for (const auto& c : cases) {
        const Bounds b = BoundsOf(c.mesh);
        for (int axis = 0; axis < 3; ++axis) {
            // Ten sides round a circle off a little.
            EXPECT_NEAR(b.hi[axis] - b.lo[axis], c.extent[axis], 0.06f) << c.name << " axis " << axis;
            EXPECT_NEAR(b.hi[axis] + b.lo[axis], 0, 0.02f) << c.name << " is centred, axis " << axis;
        }
        ASSERT_EQ(c.mesh.indices.size() % 3, 0u) << c.name;
        int inward = 0, faces = 0;
        for (size_t t = 0; t < c.mesh.indices.size(); t += 3) {
            const Vector3 a = c.mesh.vertices[c.mesh.indices[t]].position;
            const Vector3 e1 = c.mesh.vertices[c.mesh.indices[t + 1]].position - a;
            const Vector3 e2 = c.mesh.vertices[c.mesh.indices[t + 2]].position - a;
            const Vector3 n = glm::cross(e1, e2);
            if (glm::length(n) < 1e-7f) continue;  // the sphere's poles
            ++faces;
            const Vector3 centroid = a + (e1 + e2) / 3.0f;
            if (glm::dot(n, c.outward(centroid)) <= 0) ++inward;
        }
        EXPECT_GT(faces, 0) << c.name;
        EXPECT_EQ(inward, 0) << c.name;
    }
}

TEST(MeshesTest, TheRoundShapesStayLowPolyForASoftwareRasteriser) {
    // Sixty lamps and three rings a frame: a few hundred vertices a shape at most.
    EXPECT_LE(SphereMesh(10, 6).vertices.size(), 80u);
    EXPECT_LE(TorusMesh(0.064f, 40, 8).vertices.size(), 400u);
    EXPECT_LE(CylinderMesh(10).vertices.size(), 50u);
}
