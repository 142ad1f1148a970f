#pragma once
// The 3D part of a drawn frame, collected from the scene as plain data: the
// camera, every visible mesh with its material, particles, trails and world
// texts. A backend draws it; the null backend keeps it for tests. The vectors
// are reused from frame to frame, so collecting does not allocate once warm.
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>

#include "engine/Math.h"
#include "engine/render/Mesh.h"

namespace engine {

struct MeshDraw {
    glm::mat4 model{1.0f};  // object to world, the shape's size included
    MeshKind mesh = MeshKind::Box;
    float tube = 0;         // torus: the tube's radius over the ring's radius
    MaterialKind material = MaterialKind::Opaque;
    Color color = Colors::white;
    const void* object = nullptr;  // the game object drawn (identity only, for tests and screenshots)
};

// A round spark, or a streak when it has a tail.
struct ParticleDraw {
    Vector3 position;    // world
    Vector3 tail{0, 0, 0};  // world offset of the streak's far end; zero for a round particle
    float size = 0;      // world units across
    Color color;
    bool flake = false;  // hard-edged (confetti) rather than a soft spark
};

// A ribbon through trailPoints[first, first + count), oldest first.
struct TrailDraw {
    int first = 0, count = 0;
};

struct TrailPoint {
    Vector3 position;  // world
    float width = 0;   // world units
    Color color;
};

// A text in the world, facing the camera.
struct TextDraw {
    std::string text;
    Vector3 position;  // world, the text's centre
    Vector3 screen;    // window pixels (top-left origin) from the camera; z is the depth in front of it
    float size = 0;    // world units: the height of a line
    float pixelSize = 0;  // the same height in window pixels at that depth
    Color color;
};

struct SceneFrame {
    bool hasCamera = false;
    glm::mat4 view{1.0f};
    glm::mat4 projection{1.0f};
    Vector3 cameraPosition{0, 0, 0};
    Color background{0.02f, 0.015f, 0.06f, 1};
    float time = 0;  // game seconds, for shimmer that needs no state
    std::vector<MeshDraw> meshes;
    std::vector<ParticleDraw> particles;
    std::vector<TrailDraw> trails;
    std::vector<TrailPoint> trailPoints;
    std::vector<TextDraw> texts;
};

}  // namespace engine
