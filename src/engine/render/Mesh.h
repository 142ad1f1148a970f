#pragma once
// The generated shapes a mesh renderer draws and how their surfaces are shaded.
// Sizes are in the object's own units; the window backend builds the meshes.
#include "engine/Math.h"

namespace engine {

enum class MeshKind { Box, Sphere, Cylinder, Torus };

// How a material is shaded: opaque and lit, see-through glass, an additive
// glow (lamps, halos, small lamps) or flat colour.
enum class MaterialKind { Opaque, Glass, Glow, Unlit };

struct MeshShape {
    MeshKind kind = MeshKind::Box;
    Vector3 size{1, 1, 1};  // full extents: a box's sides, a sphere's or cylinder's diameters (cylinder height in y)
    float tube = 0;          // torus: the tube's radius; size.x is then the ring's radius (the torus lies in x-y)

    static MeshShape Box(Vector3 sides) { return {MeshKind::Box, sides, 0}; }
    static MeshShape Sphere(float radius) { return {MeshKind::Sphere, Vector3(2 * radius), 0}; }
    static MeshShape Ellipsoid(Vector3 radii) { return {MeshKind::Sphere, 2.0f * radii, 0}; }
    static MeshShape Cylinder(float radius, float height) {
        return {MeshKind::Cylinder, Vector3(2 * radius, height, 2 * radius), 0};
    }
    static MeshShape Torus(float radius, float tube) { return {MeshKind::Torus, Vector3(radius), tube}; }
};

}  // namespace engine
