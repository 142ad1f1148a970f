/*
 * Turns ImGui draw lists into GL draw calls, either on the window or into a one-channel texture.
 * Both routes set the pixel-to-clip transform and then share one loop that uploads a list's
 * vertices and indices and picks a program for each command by whether it carries a texture id.
 * Set-up must succeed first, since it creates the programs, the vertex layout and the font texture
 * the loop relies on. The loop leaves blending, scissoring, the vertex array and the program
 * switched off.
 */
#include "engine/backends/gl/ImGuiListRenderer.h"

#include <GLES3/gl3.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/backends/gl/GlProgram.h"

namespace engine::gl {

namespace {

// Both programs link this shader, so attribute locations 0 to 2 match the single vertex array that
// Init describes.
constexpr const char* kVs = R"(#version 300 es
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec4 uTransform;  // window pixels to clip space: scale xy, offset zw
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = vec4(aPosition * uTransform.xy + uTransform.zw, 0.0, 1.0);
}
)";

// highp, as the scene's shaders: mediump costs a software rasteriser more, not less.
constexpr const char* kShapesFs = R"(#version 300 es
precision highp float;
in vec2 vUv;
in vec4 vColor;
out vec4 outColor;
void main() { outColor = vColor; }
)";

// The atlas holds coverage only: one channel.
constexpr const char* kTextsFs = R"(#version 300 es
precision highp float;
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uFont;
out vec4 outColor;
void main() { outColor = vec4(vColor.rgb, vColor.a * texture(uFont, vUv).r); }
)";

// A one-channel texture, filtered and clamped, bound; pixels may be null (to be drawn into).
GLuint CoverageTexture(int width, int height, const unsigned char* pixels) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The default minifying filter expects mipmaps; with level 0 alone the texture would be
    // incomplete and sample as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // With the default alignment of 4, a row 5 pixels wide would be read as 8 bytes and the image
    // would shear.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);  // rows of one byte a pixel
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    return texture;
}

}  // namespace

// Runs after a partly failed Init too, so names still zero are skipped. Textures from
// RenderToTexture belong to its caller and go through Release.
ImGuiListRenderer::~ImGuiListRenderer() {
    for (GLuint p : {shapes_, texts_})
        if (p) glDeleteProgram(p);
    for (GLuint b : {vertices_, indices_})
        if (b) glDeleteBuffers(1, &b);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
    if (font_) glDeleteTextures(1, &font_);
}

bool ImGuiListRenderer::Init(std::string& error) {
    shapes_ = BuildProgram(kVs, kShapesFs, error);
    if (!shapes_) return false;
    texts_ = BuildProgram(kVs, kTextsFs, error);
    if (!texts_) return false;
    shapesTransform_ = glGetUniformLocation(shapes_, "uTransform");
    textsTransform_ = glGetUniformLocation(texts_, "uTransform");
    glUseProgram(texts_);
    glUniform1i(glGetUniformLocation(texts_, "uFont"), 0);  // the texts sample unit 0
    glUseProgram(0);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);

    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenBuffers(1, &vertices_);
    glGenBuffers(1, &indices_);
    glBindBuffer(GL_ARRAY_BUFFER, vertices_);
    // The vertex array remembers this binding, so RenderList can upload indices without binding
    // the buffer again; the GL_ARRAY_BUFFER binding is not remembered.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), reinterpret_cast<void*>(offsetof(ImDrawVert, pos)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), reinterpret_cast<void*>(offsetof(ImDrawVert, uv)));
    glEnableVertexAttribArray(2);
    // GL_TRUE maps each colour byte from 0..255 to 0..1.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert),
                          reinterpret_cast<void*>(offsetof(ImDrawVert, col)));
    glBindVertexArray(0);

    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
    font_ = CoverageTexture(width, height, pixels);
    // Text commands carry this id. Left null, it would equal kNoTexture and glyphs would be drawn
    // as solid shapes.
    atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(font_)));
    if (glGetError() != GL_NO_ERROR) {
        error = "the screen drawer's GL set-up failed";
        return false;
    }
    return true;
}

void ImGuiListRenderer::Render(const ImDrawData& data) {
    const float width = data.DisplaySize.x, height = data.DisplaySize.y;
    if (width <= 0 || height <= 0) return;
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    // Y is negated because ImGui counts down from the top. For 800 x 600 at position (0, 0), pixel
    // (0, 0) lands at (-1, 1) and (400, 300) at (0, 0).
    SetTransform({2 / width, -2 / height, -1 - 2 * data.DisplayPos.x / width, 1 + 2 * data.DisplayPos.y / height});
    for (int n = 0; n < data.CmdListsCount; ++n) RenderList(*data.CmdLists[n], data.DisplayPos, height);
}

// The caller owns the result. The viewport is left at the texture's size and framebuffer 0 bound;
// Render sets its own viewport afterwards.
unsigned ImGuiListRenderer::RenderToTexture(const ImDrawList& list, int width, int height) {
    const GLuint texture = CoverageTexture(width, height, nullptr);
    if (!framebuffer_) glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    // Scissoring also limits glClear, and the new texture's contents are undefined until cleared.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glViewport(0, 0, width, height);
    // White drawn over nothing: the red channel composes the alphas as blending would.
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    SetTransform({2 / w, -2 / h, -1, 1});
    RenderList(list, ImVec2(0, 0), h);
    // Detached because the framebuffer is kept for reuse: a deleted texture still attached to it
    // would keep its storage.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return texture;
}

// Uniforms belong to a program and are set on the one in use, so each is selected in turn.
void ImGuiListRenderer::SetTransform(const std::array<float, 4>& transform) {
    glUseProgram(texts_);
    glUniform4fv(textsTransform_, 1, transform.data());
    glUseProgram(shapes_);
    glUniform4fv(shapesTransform_, 1, transform.data());
}

void ImGuiListRenderer::Release(unsigned texture) {
    const GLuint t = texture;
    if (t) glDeleteTextures(1, &t);
}

void ImGuiListRenderer::RenderList(const ImDrawList& list, ImVec2 origin, float height) {
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Alpha adds up as source + destination * (1 - source). White at alpha 0.5 drawn twice over
    // zero gives red 0.5, then 0.75, the same sum.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_SCISSOR_TEST);
    glUseProgram(shapes_);
    GLuint program = shapes_;
    glActiveTexture(GL_TEXTURE0);
    // Starts as none whatever unit 0 holds, so the first textured command binds its own texture.
    ImTextureID bound = kNoTexture;
    glBindVertexArray(vao_);
    // Fresh storage each list: the last draw may still read the old.
    glBindBuffer(GL_ARRAY_BUFFER, vertices_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.VtxBuffer.Size * sizeof(ImDrawVert)), list.VtxBuffer.Data,
                 GL_STREAM_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.IdxBuffer.Size * sizeof(ImDrawIdx)),
                 list.IdxBuffer.Data, GL_STREAM_DRAW);
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
        if (cmd.UserCallback || cmd.ElemCount == 0) continue;  // the screen adds no callbacks
        const ImVec2 min(cmd.ClipRect.x - origin.x, cmd.ClipRect.y - origin.y);
        const ImVec2 max(cmd.ClipRect.z - origin.x, cmd.ClipRect.w - origin.y);
        // Besides drawing nothing, a negative width or height would make glScissor fail and leave
        // the previous clip in force.
        if (max.x <= min.x || max.y <= min.y) continue;
        // GL measures the scissor box from the bottom: with height 600, a clip from y 100 to 150
        // starts at 450 and is 50 high.
        glScissor(static_cast<GLint>(min.x), static_cast<GLint>(height - max.y), static_cast<GLsizei>(max.x - min.x),
                  static_cast<GLsizei>(max.y - min.y));
        const GLuint wanted = cmd.TextureId == kNoTexture ? shapes_ : texts_;
        if (wanted != program) glUseProgram(program = wanted);
        // Shape commands leave the binding alone, so texts on either side of them can share one
        // bind.
        if (cmd.TextureId != kNoTexture && cmd.TextureId != bound) {
            bound = cmd.TextureId;
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<intptr_t>(bound)));
        }
        // IdxOffset counts indices while GL wants bytes: offset 6 with two-byte indices becomes
        // 12.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount),
                       sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(cmd.IdxOffset * sizeof(ImDrawIdx)));
    }
    glBindVertexArray(0);
    glUseProgram(0);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
}

}  // namespace engine::gl
