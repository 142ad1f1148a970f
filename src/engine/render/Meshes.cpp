/*
 * Generates the vertices, normals and triangle indices of the basic shapes. Curved surfaces come
 * from Grid, which bends a flat sheet of quads through a function of u and v; the box and the
 * cylinder's caps are put together by hand. Each shape ends with WindOutwards, so the builders
 * need not care about triangle order. Box, sphere and cylinder span -0.5 to 0.5 on each axis,
 * while the torus has a ring radius of 1.
 */
#include "engine/render/Meshes.h"

#include <cmath>

namespace engine {

namespace {
constexpr float kTau = 6.28318530718f;

// A grid of (columns + 1) × (rows + 1) vertices made by at(u, v), as quads.
template <class F>
MeshData Grid(int columns, int rows, F&& at) {
    MeshData m;
    // Both ends are included, so a closed shape has two vertices at its seam, one with u 0 and one
    // with u 1.
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= columns; ++c)
            m.vertices.push_back(at(static_cast<float>(c) / columns, static_cast<float>(r) / rows));
    const int stride = columns + 1;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // With 4 columns the stride is 5, so the quad at row 1, column 2 has corners 7, 8, 12
            // and 13 and gives triangles 7-8-13 and 7-13-12. Indices are 16-bit, so a grid must
            // not exceed 65536 vertices.
            const auto a = static_cast<uint16_t>(r * stride + c), b = static_cast<uint16_t>(a + 1);
            const auto d = static_cast<uint16_t>(a + stride), e = static_cast<uint16_t>(d + 1);
            m.indices.insert(m.indices.end(), {a, b, e, a, e, d});
        }
    }
    return m;
}

void Append(MeshData& to, const MeshData& from) {
    // Taken before the insert: with 10 vertices already there, the added mesh's index 2 becomes
    // 12.
    const auto base = static_cast<uint16_t>(to.vertices.size());
    to.vertices.insert(to.vertices.end(), from.vertices.begin(), from.vertices.end());
    for (uint16_t i : from.indices) to.indices.push_back(static_cast<uint16_t>(base + i));
}

// Makes every triangle's edge cross product point along its vertices' normals.
void WindOutwards(MeshData& m) {
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const MeshVertex &a = m.vertices[m.indices[t]], &b = m.vertices[m.indices[t + 1]], &c = m.vertices[m.indices[t + 2]];
        const Vector3 n = glm::cross(b.position - a.position, c.position - a.position);
        // Swapping two corners reverses the triangle. One without area, as at a sphere's pole, has
        // a zero product and stays as it is.
        if (glm::dot(n, a.normal + b.normal + c.normal) < 0) std::swap(m.indices[t + 1], m.indices[t + 2]);
    }
}
}  // namespace

MeshData BoxMesh() {
    MeshData m;
    const Vector3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int axis = 0; axis < 3; ++axis) {
        for (float sign : {-1.0f, 1.0f}) {
            const Vector3 n = axes[axis] * sign;
            const Vector3 u = axes[(axis + 1) % 3], v = axes[(axis + 2) % 3];
            const auto base = static_cast<uint16_t>(m.vertices.size());
            for (int k = 0; k < 4; ++k) {
                // Walks round the face: (-,-), (+,-), (+,+), (-,+). Each face has its own four
                // vertices, so its normals stay flat.
                const float su = (k == 1 || k == 2) ? 0.5f : -0.5f, sv = (k >= 2) ? 0.5f : -0.5f;
                m.vertices.push_back({n * 0.5f + u * su + v * sv, n});
            }
            m.indices.insert(m.indices.end(), {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2), base,
                                               static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3)});
        }
    }
    WindOutwards(m);
    return m;
}

MeshData SphereMesh(int slices, int stacks) {
    MeshData m = Grid(slices, stacks, [](float u, float v) {
        // theta goes once round the y axis; phi covers half a turn, from the bottom pole at v 0 to
        // the top pole at v 1.
        const float theta = u * kTau, phi = v * kTau / 2;
        const Vector3 n(std::sin(phi) * std::cos(theta), -std::cos(phi), std::sin(phi) * std::sin(theta));
        return MeshVertex{n * 0.5f, n};
    });
    WindOutwards(m);
    return m;
}

MeshData CylinderMesh(int slices) {
    MeshData m = Grid(slices, 1, [](float u, float v) {
        const float theta = u * kTau;
        const Vector3 n(std::cos(theta), 0, std::sin(theta));
        return MeshVertex{Vector3(n.x * 0.5f, v - 0.5f, n.z * 0.5f), n};
    });
    // The caps repeat the rim with vertical normals, since sharing the side's vertices would shade
    // the edge as round.
    for (float y : {-0.5f, 0.5f}) {
        MeshData cap;
        const Vector3 n(0, y > 0 ? 1.0f : -1.0f, 0);
        cap.vertices.push_back({Vector3(0, y, 0), n});
        // The rim's first point is repeated at the end, so the last triangle has a vertex to use:
        // 8 slices end with 0-8-9.
        for (int i = 0; i <= slices; ++i) {
            const float theta = static_cast<float>(i) / slices * kTau;
            cap.vertices.push_back({Vector3(0.5f * std::cos(theta), y, 0.5f * std::sin(theta)), n});
        }
        for (int i = 0; i < slices; ++i)
            cap.indices.insert(cap.indices.end(), {0, static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 2)});
        Append(m, cap);
    }
    WindOutwards(m);
    return m;
}

MeshData TorusMesh(float tube, int ringSegments, int tubeSegments) {
    MeshData m = Grid(ringSegments, tubeSegments, [tube](float u, float v) {
        const float theta = u * kTau, phi = v * kTau;
        // The centre of the tube on a ring of radius 1 in the x-y plane. With tube 0.1 the surface
        // runs from 0.9 to 1.1 from the middle.
        const Vector3 centre(std::cos(theta), std::sin(theta), 0);
        const Vector3 n = centre * std::cos(phi) + Vector3(0, 0, std::sin(phi));
        return MeshVertex{centre + n * tube, n};
    });
    WindOutwards(m);
    return m;
}

}  // namespace engine
