#include "engine/backends/gl/GlSceneRenderer.h"

#include <GLES3/gl3.h>
#include <glm/gtc/matrix_transform.hpp>
#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/Debug.h"
#include "engine/backends/gl/GlProgram.h"
#include "engine/render/Meshes.h"
#include "engine/ui/ScreenCover.h"

// Sections: shaders · GL helpers · State · Init · meshes · quads · texts · Draw · warm-up
//
// Cost on a software rasteriser is fill and vertex work, not draw calls: the
// meshes are low-poly and drawn instanced, one call per shape and material
// kind; particles, trails and texts are camera-facing quads built on the CPU
// into one stream. Every shader computes in highp: Mesa's software rasteriser
// runs mediump far slower than highp (the lit shader 24 against 6 ns a pixel
// at 1080 x 1920, two threads), and every GLES 3 device has highp fragments.

namespace engine::gl {

namespace {

// shaders ----------------------------------------------------------------------

constexpr const char* kMeshVs = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aModel0;
layout(location = 3) in vec4 aModel1;
layout(location = 4) in vec4 aModel2;
layout(location = 5) in vec4 aModel3;
layout(location = 6) in vec4 aColor;
uniform mat4 uViewProjection;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
void main() {
    mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
    vec4 world = model * vec4(aPosition, 1.0);
    vWorld = world.xyz;
    vNormal = mat3(model) * aNormal;
    vColor = aColor;
    gl_Position = uViewProjection * world;
}
)";

// One program per material kind (KIND: 0 opaque, 1 glass, 2 glow, 3 unlit,
// as MaterialKind counts them): a software rasteriser runs every branch of a
// shader for every fragment, so a kind chosen by a uniform would pay for all four.
// KIND 4 is the veil's ceiling (see kCeilingFs).
constexpr const char* kMeshFs = R"(
precision highp float;
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
uniform vec3 uCamera;
uniform vec4 uVeil;  // what lies over the view: its premultiplied colour, and 1 - its alpha
out vec4 outColor;
// Under the veil: a colour blended over what is drawn (clamped first, as the
// framebuffer would have kept it), or light added to it.
vec3 Veiled(vec3 c) { return clamp(c, 0.0, 1.0) * uVeil.a + uVeil.rgb; }
vec3 VeiledLight(vec3 c) { return c * uVeil.a; }
void main() {
#if KIND == 4
    outColor = vec4(vec3(uVeil.a) + uVeil.rgb, 1.0);
#elif KIND == 3
    outColor = vec4(Veiled(vColor.rgb), 1.0);
#else
    vec3 n = normalize(vNormal);
    vec3 v = normalize(uCamera - vWorld);
    float facing = clamp(dot(n, v), 0.0, 1.0);
#if KIND == 2
    // A soft halo, nothing at the rim, with a hot core that whitens as it brightens.
    float k = facing * facing * (vColor.a * 2.2);
    float core = smoothstep(0.82, 0.97, facing) * vColor.a * 1.6;
    outColor = vec4(VeiledLight(vColor.rgb * k + mix(vColor.rgb, vec3(1.0), 0.45) * core), 1.0);
#else
    vec3 light = normalize(vec3(-0.35, 0.6, -0.7));
    float diffuse = clamp(dot(n, light), 0.0, 1.0);
    // Powers by multiplication: cheaper than pow() on a software rasteriser.
    float edge = 1.0 - facing;
    float rim = edge * edge * edge;
    vec3 h = normalize(light + v);
    float spec = clamp(dot(n, h), 0.0, 1.0);
    spec *= spec;
    spec *= spec;
    spec *= spec;
    spec *= spec;
#if KIND == 1
    float fresnel = 0.25 + 0.75 * rim;
    outColor = vec4(Veiled(vColor.rgb * (0.55 + 0.6 * diffuse) + vec3(spec)), clamp(vColor.a * (0.55 + fresnel) + spec, 0.0, 1.0));
#else
    vec3 c = vColor.rgb * (0.22 + 0.7 * diffuse) + vec3(0.45, 0.55, 1.0) * rim * 0.5 + vec3(spec * 0.3);
    outColor = vec4(Veiled(c), 1.0);
#endif
#endif
#endif
}
)";

constexpr const char* kQuadVs = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec3 aUv;
uniform mat4 uViewProjection;
out vec4 vColor;
out vec3 vUv;
void main() {
    vColor = aColor;
    vUv = aUv;
    gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

// Additive: soft round falloff (uv.z 0), a hard-edged flake (uv.z 1) or a broad halo (uv.z -1).
constexpr const char* kQuadFs = R"(#version 300 es
precision highp float;
in vec4 vColor;
in vec3 vUv;
uniform vec4 uVeil;  // as the meshes': light added under a veil is dimmed by it
out vec4 outColor;
void main() {
    float f = clamp(1.0 - dot(vUv.xy, vUv.xy), 0.0, 1.0);
    f = vUv.z > 0.5 ? 1.0 : (vUv.z < -0.5 ? f : f * f);
    outColor = vec4(vColor.rgb * (vColor.a * f * uVeil.a), 1.0);
}
)";

// Light added under a veil saturates where white under it would: drawn with
// the MIN blend over the light's own fragments, this brings what went past
// back to it, as if the veil had been blended over the finished view.
constexpr const char* kCeilingFs = R"(#version 300 es
precision highp float;
in vec4 vColor;
in vec3 vUv;
uniform vec4 uVeil;
out vec4 outColor;
void main() { outColor = vec4(vec3(uVeil.a) + uVeil.rgb, 1.0); }
)";

constexpr const char* kTextFs = R"(#version 300 es
precision highp float;
in vec4 vColor;
in vec3 vUv;
uniform sampler2D uFont;
uniform vec4 uVeil;  // as the meshes'
out vec4 outColor;
void main() {
    float a = texture(uFont, vUv.xy).r;
    outColor = vec4(vColor.rgb * uVeil.a + uVeil.rgb, vColor.a * a);
}
)";

// GL helpers -------------------------------------------------------------------

struct Instance {
    glm::mat4 model;
    Color color;
};

struct QuadVertex {
    Vector3 position;
    Color color;
    Vector3 uv;
};

struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indexCount = 0;
    float tube = 0;  // tori only
};

// Instances [first, first + count) of the frame's stream, drawn with one call.
struct InstanceGroup {
    MaterialKind kind;
    GpuMesh* mesh;
    size_t first, count;
};

constexpr int kSphereSlices = 10, kSphereStacks = 6;
constexpr int kCylinderSlices = 10;
constexpr int kTorusRing = 40, kTorusTube = 8;
constexpr float kFontPixels = 64;  // the baked glyphs' line height: sharp up to about that size on screen
constexpr int kFontAtlas = 512;

}  // namespace

// State --------------------------------------------------------------------------

struct GlSceneRenderer::State {
    struct MeshProgram {
        GLuint program = 0;
        GLint viewProjection = -1, camera = -1, veil = -1;
    };
    static constexpr int kCeiling = 4;
    MeshProgram meshPrograms[5];  // by MaterialKind, then the veil's ceiling
    GLuint quad = 0, text = 0, quadCeiling = 0;
    GLint quadCeilingViewProjection = -1, quadCeilingVeil = -1;
    GLint quadViewProjection = -1, textViewProjection = -1, textFont = -1, quadVeil = -1, textVeil = -1;
    GpuMesh box, sphere, cylinder;
    std::vector<GpuMesh> tori;
    GLuint instanceBuffer = 0;
    GLsizeiptr instanceCapacity = 0;
    GLuint quadVao = 0, quadBuffer = 0;
    GLsizeiptr quadCapacity = 0;
    GLuint fontTexture = 0;
    std::vector<stbtt_bakedchar> glyphs = std::vector<stbtt_bakedchar>(96);
    bool hasFont = false;
    // Reused every frame.
    std::vector<Instance> instances;
    std::vector<QuadVertex> quads;
    std::vector<QuadVertex> textQuads;
    std::vector<InstanceGroup> groups;
    std::vector<uint8_t> visible;  // per mesh draw of the frame: inside the view

    ~State() {
        for (const MeshProgram& m : meshPrograms)
            if (m.program) glDeleteProgram(m.program);
        for (GLuint p : {quad, text, quadCeiling})
            if (p) glDeleteProgram(p);
        for (GpuMesh* m : {&box, &sphere, &cylinder}) Release(*m);
        for (GpuMesh& m : tori) Release(m);
        if (instanceBuffer) glDeleteBuffers(1, &instanceBuffer);
        if (quadBuffer) glDeleteBuffers(1, &quadBuffer);
        if (quadVao) glDeleteVertexArrays(1, &quadVao);
        if (fontTexture) glDeleteTextures(1, &fontTexture);
    }
    static void Release(GpuMesh& m) {
        if (m.vao) glDeleteVertexArrays(1, &m.vao);
        if (m.vbo) glDeleteBuffers(1, &m.vbo);
        if (m.ibo) glDeleteBuffers(1, &m.ibo);
    }

    GpuMesh Upload(const MeshData& data) {
        GpuMesh m;
        glGenVertexArrays(1, &m.vao);
        glBindVertexArray(m.vao);
        glGenBuffers(1, &m.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
                     data.vertices.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(0));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(sizeof(Vector3)));
        glGenBuffers(1, &m.ibo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint16_t)),
                     data.indices.data(), GL_STATIC_DRAW);
        m.indexCount = static_cast<GLsizei>(data.indices.size());
        glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
        for (int i = 0; i < 5; ++i) {
            glEnableVertexAttribArray(static_cast<GLuint>(2 + i));
            glVertexAttribDivisor(static_cast<GLuint>(2 + i), 1);
        }
        glBindVertexArray(0);
        return m;
    }

    GpuMesh& Torus(float tube) {
        for (GpuMesh& t : tori)
            if (std::abs(t.tube - tube) < 1e-3f) return t;
        GpuMesh m = Upload(TorusMesh(tube, kTorusRing, kTorusTube));
        m.tube = tube;
        tori.push_back(m);
        return tori.back();
    }
};

GlSceneRenderer::GlSceneRenderer() = default;
GlSceneRenderer::~GlSceneRenderer() = default;

// Init -------------------------------------------------------------------------------

bool GlSceneRenderer::Init(std::string& error) {
    auto s = std::make_unique<State>();
    for (int kind = 0; kind <= State::kCeiling; ++kind) {
        State::MeshProgram& m = s->meshPrograms[kind];
        const std::string fs = "#version 300 es\n#define KIND " + std::to_string(kind) + "\n" + kMeshFs;
        m.program = BuildProgram(kMeshVs, fs.c_str(), error);
        if (!m.program) return false;
        m.viewProjection = glGetUniformLocation(m.program, "uViewProjection");
        m.camera = glGetUniformLocation(m.program, "uCamera");
        m.veil = glGetUniformLocation(m.program, "uVeil");
    }
    s->quad = BuildProgram(kQuadVs, kQuadFs, error);
    if (!s->quad) return false;
    s->text = BuildProgram(kQuadVs, kTextFs, error);
    if (!s->text) return false;
    s->quadCeiling = BuildProgram(kQuadVs, kCeilingFs, error);
    if (!s->quadCeiling) return false;
    s->quadCeilingViewProjection = glGetUniformLocation(s->quadCeiling, "uViewProjection");
    s->quadCeilingVeil = glGetUniformLocation(s->quadCeiling, "uVeil");
    s->quadViewProjection = glGetUniformLocation(s->quad, "uViewProjection");
    s->textViewProjection = glGetUniformLocation(s->text, "uViewProjection");
    s->textFont = glGetUniformLocation(s->text, "uFont");
    s->quadVeil = glGetUniformLocation(s->quad, "uVeil");
    s->textVeil = glGetUniformLocation(s->text, "uVeil");

    glGenBuffers(1, &s->instanceBuffer);
    s->box = s->Upload(BoxMesh());
    s->sphere = s->Upload(SphereMesh(kSphereSlices, kSphereStacks));
    s->cylinder = s->Upload(CylinderMesh(kCylinderSlices));

    glGenVertexArrays(1, &s->quadVao);
    glBindVertexArray(s->quadVao);
    glGenBuffers(1, &s->quadBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, s->quadBuffer);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), reinterpret_cast<void*>(sizeof(Vector3)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                          reinterpret_cast<void*>(sizeof(Vector3) + sizeof(Color)));
    glBindVertexArray(0);

    // World texts in DejaVu Sans Bold; without the font they are left out, with one line.
    const std::string fontPath = std::string(GLOWSHOT_FONT_DIR) + "/DejaVuSans-Bold.ttf";
    if (FILE* f = std::fopen(fontPath.c_str(), "rb")) {
        std::vector<unsigned char> ttf;
        unsigned char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) ttf.insert(ttf.end(), buffer, buffer + n);
        std::fclose(f);
        std::vector<unsigned char> atlas(static_cast<size_t>(kFontAtlas) * kFontAtlas);
        if (stbtt_BakeFontBitmap(ttf.data(), 0, kFontPixels, atlas.data(), kFontAtlas, kFontAtlas, 32, 96,
                                 s->glyphs.data()) > 0) {
            glGenTextures(1, &s->fontTexture);
            glBindTexture(GL_TEXTURE_2D, s->fontTexture);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kFontAtlas, kFontAtlas, 0, GL_RED, GL_UNSIGNED_BYTE, atlas.data());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            s->hasFont = true;
        }
    }
    if (!s->hasFont) Debug::LogWarning("World texts are not drawn: cannot read " + fontPath);

    if (glGetError() != GL_NO_ERROR) {
        error = "the 3D renderer's GL set-up failed";
        return false;
    }
    state_ = std::move(s);
    WarmUp();
    return true;
}

// meshes -----------------------------------------------------------------------------

namespace {

void Stream(GLuint buffer, GLsizeiptr& capacity, GLsizeiptr bytes, const void* data) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // Fresh storage every time: writing into storage the last draw still reads
    // would make the driver wait for that draw to finish.
    capacity = std::max<GLsizeiptr>(bytes, capacity);
    glBufferData(GL_ARRAY_BUFFER, capacity, nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, data);
}

void PointInstances(size_t first) {
    const auto base = static_cast<uintptr_t>(first * sizeof(Instance));
    for (int i = 0; i < 4; ++i)
        glVertexAttribPointer(static_cast<GLuint>(2 + i), 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              reinterpret_cast<void*>(base + sizeof(glm::vec4) * static_cast<uintptr_t>(i)));
    glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), reinterpret_cast<void*>(base + sizeof(glm::mat4)));
}

// One group's instances of its shape, with that program, from the frame's instance stream.
void DrawInstances(const InstanceGroup& g, GLuint program, GLuint instanceBuffer) {
    glUseProgram(program);
    glBindVertexArray(g.mesh->vao);
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
    PointInstances(g.first);
    glDrawElementsInstanced(GL_TRIANGLES, g.mesh->indexCount, GL_UNSIGNED_SHORT, nullptr, static_cast<GLsizei>(g.count));
}

}  // namespace

namespace {
// The order of the passes: solid surfaces first, then what shows through or adds light.
constexpr MaterialKind kPasses[] = {MaterialKind::Opaque, MaterialKind::Unlit, MaterialKind::Glass, MaterialKind::Glow};

void SetBlend(MaterialKind kind) {
    switch (kind) {
    case MaterialKind::Opaque:
    case MaterialKind::Unlit:
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        break;
    case MaterialKind::Glass:
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        break;
    case MaterialKind::Glow:
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        glDepthMask(GL_FALSE);
        break;
    }
}
}  // namespace

// The view's side planes in view space (left-handed, z forward), for culling
// whole shapes by a sphere around them: the rings waiting above the view and
// the finished ones below it cost vertex work for nothing.
struct ViewVolume {
    Vector3 planes[4];  // outward normals through the eye
    float nearZ = 0;

    explicit ViewVolume(const glm::mat4& projection, float nearPlane) : nearZ(nearPlane) {
        const float tx = 1 / projection[0][0], ty = 1 / projection[1][1];
        planes[0] = glm::normalize(Vector3(1, 0, -tx));
        planes[1] = glm::normalize(Vector3(-1, 0, -tx));
        planes[2] = glm::normalize(Vector3(0, 1, -ty));
        planes[3] = glm::normalize(Vector3(0, -1, -ty));
    }
    bool Sees(const glm::mat4& view, const MeshDraw& d) const {
        const Vector3 centre = Vector3(view * d.model[3]);
        float radius = std::max({glm::length(Vector3(d.model[0])), glm::length(Vector3(d.model[1])),
                                 glm::length(Vector3(d.model[2]))});
        radius *= d.mesh == MeshKind::Torus ? 1 + d.tube : 0.87f;  // a unit box's half diagonal
        if (centre.z + radius < nearZ) return false;
        for (const Vector3& n : planes)
            if (glm::dot(n, centre) > radius) return false;
        return true;
    }
};

// quads ------------------------------------------------------------------------------

namespace {

void PushQuad(std::vector<QuadVertex>& out, Vector3 a, Vector3 b, Vector3 c, Vector3 d, const Color& color, float flake,
              Vector3 uvA = {-1, -1, 0}, Vector3 uvB = {1, -1, 0}, Vector3 uvC = {1, 1, 0}, Vector3 uvD = {-1, 1, 0}) {
    uvA.z = uvB.z = uvC.z = uvD.z = flake;
    out.push_back({a, color, uvA});
    out.push_back({b, color, uvB});
    out.push_back({c, color, uvC});
    out.push_back({a, color, uvA});
    out.push_back({c, color, uvC});
    out.push_back({d, color, uvD});
}

// A round falloff's quad as the octagon around its circle: the corners it
// leaves out add no light, and they are a sixth of a halo's pixels.
void PushDisc(std::vector<QuadVertex>& out, Vector3 centre, Vector3 r, Vector3 u, const Color& color, float falloff) {
    constexpr int kSides = 8;
    const float reach = 1 / std::cos(3.14159265f / kSides);  // the sides touch the circle
    auto corner = [&](int k) {
        const float a = 3.14159265f * (2 * static_cast<float>(k) + 1) / kSides;
        const float x = std::cos(a) * reach, y = std::sin(a) * reach;
        return QuadVertex{centre + r * x + u * y, color, {x, y, falloff}};
    };
    const QuadVertex first = corner(0);
    for (int k = 1; k + 1 < kSides; ++k) {
        out.push_back(first);
        out.push_back(corner(k));
        out.push_back(corner(k + 1));
    }
}

void BuildParticles(const SceneFrame& f, Vector3 right, Vector3 up, std::vector<QuadVertex>& out) {
    for (const ParticleDraw& p : f.particles) {
        const float h = p.size * 0.5f;
        if (glm::dot(p.tail, p.tail) < 1e-6f) {
            const Vector3 r = right * h, u = up * h;
            if (p.flake) PushQuad(out, p.position - r - u, p.position + r - u, p.position + r + u, p.position - r + u, p.color, 1);
            else PushDisc(out, p.position, r, u, p.color, 0);
            continue;
        }
        // A streak from the particle back along its tail, as wide as the particle.
        const Vector3 toCamera = glm::normalize(f.cameraPosition - p.position);
        Vector3 side = glm::cross(p.tail, toCamera);
        const float len = glm::length(side);
        side = len > 1e-5f ? side / len * h : right * h;
        const Vector3 head = p.position - glm::normalize(p.tail) * h, end = p.position + p.tail;
        PushQuad(out, head - side, head + side, end + side, end - side, p.color, 0, {-1, -1, 0}, {1, -1, 0}, {1, 0.6f, 0},
                 {-1, 0.6f, 0});
    }
}

// A glowing sphere seen from anywhere is a soft disc with a hot core that
// whitens as its alpha rises (a lit lamp's pulse).
void BuildHalos(const SceneFrame& f, const std::vector<uint8_t>& visible, Vector3 right, Vector3 up,
                std::vector<QuadVertex>& out) {
    for (size_t i = 0; i < f.meshes.size(); ++i) {
        const MeshDraw& d = f.meshes[i];
        if (!visible[i] || d.material != MaterialKind::Glow || d.mesh != MeshKind::Sphere) continue;
        const float radius = 0.5f * std::max({glm::length(Vector3(d.model[0])), glm::length(Vector3(d.model[1])),
                                              glm::length(Vector3(d.model[2]))});
        // On the sphere's near side, so what the sphere surrounds does not cut the disc.
        const Vector3 centre = Vector3(d.model[3]) + glm::normalize(f.cameraPosition - Vector3(d.model[3])) * radius;
        const float a = std::clamp(d.color.a, 0.0f, 1.0f);
        const Color halo{d.color.r, d.color.g, d.color.b, a * 1.6f};
        const Color core{0.55f * d.color.r + 0.45f, 0.55f * d.color.g + 0.45f, 0.55f * d.color.b + 0.45f, a * 1.8f};
        struct Layer {
            float size;
            Color color;
            float falloff;
        };
        for (const Layer& layer : {Layer{radius * 1.2f, halo, -1}, Layer{radius * 0.4f, core, 0}}) {
            PushDisc(out, centre, right * layer.size, up * layer.size, layer.color, layer.falloff);
        }
    }
}

void BuildTrails(const SceneFrame& f, std::vector<QuadVertex>& out) {
    for (const TrailDraw& t : f.trails) {
        const TrailPoint* pts = f.trailPoints.data() + t.first;
        auto side = [&](int i) {
            const Vector3 along = pts[std::min(i + 1, t.count - 1)].position - pts[std::max(i - 1, 0)].position;
            Vector3 s = glm::cross(along, f.cameraPosition - pts[i].position);
            const float len = glm::length(s);
            return len > 1e-6f ? s / len * (pts[i].width * 0.5f) : Vector3(0);
        };
        Vector3 prevSide = side(0);
        for (int i = 0; i + 1 < t.count; ++i) {
            const Vector3 nextSide = side(i + 1);
            const TrailPoint &a = pts[i], &b = pts[i + 1];
            // Each segment takes its colour at both ends through two half-quads' vertices.
            out.push_back({a.position - prevSide, a.color, {-1, 0, 0}});
            out.push_back({a.position + prevSide, a.color, {1, 0, 0}});
            out.push_back({b.position + nextSide, b.color, {1, 0, 0}});
            out.push_back({a.position - prevSide, a.color, {-1, 0, 0}});
            out.push_back({b.position + nextSide, b.color, {1, 0, 0}});
            out.push_back({b.position - nextSide, b.color, {-1, 0, 0}});
            prevSide = nextSide;
        }
    }
}

}  // namespace

// texts ------------------------------------------------------------------------------

namespace {

void BuildTexts(const SceneFrame& f, const std::vector<stbtt_bakedchar>& glyphs, Vector3 right, Vector3 up,
                std::vector<QuadVertex>& out) {
    for (const TextDraw& t : f.texts) {
        // Lay the line out in baked pixels, then scale it to its world height around its centre.
        float width = 0;
        for (unsigned char ch : t.text) {
            if (ch >= 32 && ch < 128) width += glyphs[static_cast<size_t>(ch - 32)].xadvance;
        }
        const float scale = t.size / kFontPixels;
        float x = -width / 2;
        const float baseline = kFontPixels * 0.35f;  // puts the capitals' middle on the text's position
        for (unsigned char ch : t.text) {
            if (ch < 32 || ch >= 128) continue;
            stbtt_aligned_quad q;
            float px = x, py = baseline;
            stbtt_GetBakedQuad(glyphs.data(), kFontAtlas, kFontAtlas, ch - 32, &px, &py, &q, 1);
            x = px;
            auto at = [&](float gx, float gy) { return t.position + right * (gx * scale) - up * (gy * scale); };
            PushQuad(out, at(q.x0, q.y1), at(q.x1, q.y1), at(q.x1, q.y0), at(q.x0, q.y0), t.color, 0, {q.s0, q.t1, 0},
                     {q.s1, q.t1, 0}, {q.s1, q.t0, 0}, {q.s0, q.t0, 0});
        }
    }
}

}  // namespace

// Draw -------------------------------------------------------------------------------

void GlSceneRenderer::Draw(const RenderFrame& frame, const Color& veil) {
    State& s = *state_;
    const SceneFrame& f = frame.scene;
    const Color bg = ColorOver(veil, Color{f.background.r, f.background.g, f.background.b, 1});
    const float veilAlpha = std::clamp(veil.a, 0.0f, 1.0f);
    const float veilUniform[4] = {veil.r * veilAlpha, veil.g * veilAlpha, veil.b * veilAlpha, 1 - veilAlpha};
    glClearColor(bg.r, bg.g, bg.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    if (!f.hasCamera) return;

    const glm::mat4 viewProjection = f.projection * f.view;
    // The camera's right and up in world space, for quads that face it.
    const Vector3 right(f.view[0][0], f.view[1][0], f.view[2][0]);
    const Vector3 up(f.view[0][1], f.view[1][1], f.view[2][1]);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);  // outward-wound faces turn clockwise on screen in a left-handed view

    // Only what the view can see: a sphere around each shape against its sides.
    // The near plane is taken as the eye's, which keeps the test conservative.
    const ViewVolume volume(f.projection, 0);
    s.visible.resize(f.meshes.size());
    for (size_t i = 0; i < f.meshes.size(); ++i) s.visible[i] = volume.Sees(f.view, f.meshes[i]) ? 1 : 0;

    // One instance stream for the frame, grouped by pass and shape.
    std::vector<InstanceGroup>& groups = s.groups;
    groups.clear();
    s.instances.clear();
    for (MaterialKind kind : kPasses) {
        auto collect = [&](MeshKind shape, GpuMesh* mesh, float tube) {
            const size_t first = s.instances.size();
            for (size_t i = 0; i < f.meshes.size(); ++i) {
                const MeshDraw& d = f.meshes[i];
                if (!s.visible[i] || d.material != kind || d.mesh != shape) continue;
                if (shape == MeshKind::Torus && std::abs(d.tube - tube) >= 1e-3f) continue;
                s.instances.push_back({d.model, d.color});
            }
            if (s.instances.size() > first) groups.push_back({kind, mesh, first, s.instances.size() - first});
        };
        collect(MeshKind::Box, &s.box, 0);
        // Glowing spheres are drawn as halos that face the camera (below): the same look for a few vertices.
        if (kind != MaterialKind::Glow) collect(MeshKind::Sphere, &s.sphere, 0);
        collect(MeshKind::Cylinder, &s.cylinder, 0);
        for (const MeshDraw& d : f.meshes) {
            if (d.mesh == MeshKind::Torus && d.material == kind) s.Torus(d.tube);
        }
        for (GpuMesh& t : s.tori) collect(MeshKind::Torus, &t, t.tube);
    }
    if (!s.instances.empty()) {
        Stream(s.instanceBuffer, s.instanceCapacity, static_cast<GLsizeiptr>(s.instances.size() * sizeof(Instance)),
               s.instances.data());
        for (const State::MeshProgram& m : s.meshPrograms) {
            glUseProgram(m.program);
            glUniformMatrix4fv(m.viewProjection, 1, GL_FALSE, &viewProjection[0][0]);
            glUniform3f(m.camera, f.cameraPosition.x, f.cameraPosition.y, f.cameraPosition.z);
            glUniform4fv(m.veil, 1, veilUniform);
        }
        for (const InstanceGroup& g : groups) {
            SetBlend(g.kind);
            DrawInstances(g, s.meshPrograms[static_cast<int>(g.kind)].program, s.instanceBuffer);
        }
    }

    // Particles and trails add light; they test depth but do not write it.
    glDisable(GL_CULL_FACE);
    s.quads.clear();
    BuildHalos(f, s.visible, right, up, s.quads);
    BuildTrails(f, s.quads);
    BuildParticles(f, right, up, s.quads);
    if (!s.quads.empty()) {
        SetBlend(MaterialKind::Glow);
        glUseProgram(s.quad);
        glUniformMatrix4fv(s.quadViewProjection, 1, GL_FALSE, &viewProjection[0][0]);
        glUniform4fv(s.quadVeil, 1, veilUniform);
        glBindVertexArray(s.quadVao);
        Stream(s.quadBuffer, s.quadCapacity, static_cast<GLsizeiptr>(s.quads.size() * sizeof(QuadVertex)), s.quads.data());
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(s.quads.size()));
    }
    if (veilAlpha > 0) {
        // Everything is at most the veil's ceiling, but where added light went past it.
        glBlendEquation(GL_MIN);
        for (const InstanceGroup& g : groups) {
            if (g.kind != MaterialKind::Glow) continue;
            DrawInstances(g, s.meshPrograms[State::kCeiling].program, s.instanceBuffer);
        }
        if (!s.quads.empty()) {
            glUseProgram(s.quadCeiling);
            glUniformMatrix4fv(s.quadCeilingViewProjection, 1, GL_FALSE, &viewProjection[0][0]);
            glUniform4fv(s.quadCeilingVeil, 1, veilUniform);
            glBindVertexArray(s.quadVao);
            glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(s.quads.size()));
        }
        glBlendEquation(GL_FUNC_ADD);
    }

    // Texts face the camera and stay readable in front of everything.
    if (s.hasFont && !f.texts.empty()) {
        s.textQuads.clear();
        BuildTexts(f, s.glyphs, right, up, s.textQuads);
        glDisable(GL_DEPTH_TEST);
        SetBlend(MaterialKind::Glass);
        glUseProgram(s.text);
        glUniformMatrix4fv(s.textViewProjection, 1, GL_FALSE, &viewProjection[0][0]);
        glUniform4fv(s.textVeil, 1, veilUniform);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, s.fontTexture);
        glUniform1i(s.textFont, 0);
        glBindVertexArray(s.quadVao);
        Stream(s.quadBuffer, s.quadCapacity, static_cast<GLsizeiptr>(s.textQuads.size() * sizeof(QuadVertex)),
               s.textQuads.data());
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(s.textQuads.size()));
    }

    // Leave the state the screen drawer expects.
    glBindVertexArray(0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glUseProgram(0);
}

// warm-up ----------------------------------------------------------------------------

// A driver builds the code for a shader under a blend and depth state on the
// first draw that uses them: on a software rasteriser that is several ms, which
// came as a hitch on the first frame under a veil (the continue offer). One
// frame at start with something of every kind, under a veil, builds them all;
// what it leaves in the framebuffer the first frame clears.
void GlSceneRenderer::WarmUp() {
    RenderFrame warm;
    SceneFrame& f = warm.scene;
    f.hasCamera = true;
    f.projection = glm::perspectiveLH_NO(1.0f, 1.0f, 0.3f, 200.0f);
    const Vector3 ahead(0, 0, 10);
    auto speck = [&](MeshKind mesh, MaterialKind material) {
        MeshDraw d;
        d.model = glm::translate(glm::mat4(1), ahead) * glm::scale(glm::mat4(1), Vector3(0.01f));
        d.mesh = mesh;
        d.material = material;
        f.meshes.push_back(d);
    };
    for (MaterialKind material : kPasses) speck(MeshKind::Box, material);
    speck(MeshKind::Sphere, MaterialKind::Glow);  // a halo
    f.particles.push_back({ahead, Vector3(0), 0.01f, Colors::white, false});
    f.texts.push_back({".", ahead, Vector3(0), 0.01f, 1, Colors::white});
    Draw(warm, Color{0, 0, 0, 0.5f});
}

}  // namespace engine::gl
