#pragma once
// Draws ImGui's draw lists with OpenGL ES 3.0 (or WebGL 2), in two programs:
// one that samples the font atlas, for the draw commands whose texture is it,
// and one that only takes the vertex colour, for the shapes (their commands
// carry no texture). A software rasteriser pays for a texture sample on every
// pixel, and the screen's shapes cover most of the window.
#include <imgui.h>

#include <array>
#include <string>

namespace engine::gl {

class ImGuiListRenderer {
public:
    // The texture id of the shapes' draw commands: none.
    static inline const ImTextureID kNoTexture = nullptr;

    ImGuiListRenderer() = default;
    ~ImGuiListRenderer();
    ImGuiListRenderer(const ImGuiListRenderer&) = delete;
    ImGuiListRenderer& operator=(const ImGuiListRenderer&) = delete;

    // Needs a current GL context and the current ImGui context with its fonts
    // added: builds the atlas and uploads it. False with the reason in error.
    bool Init(std::string& error);
    // Into the drawable from (0, 0), which is the draw data's display size.
    void Render(const ImDrawData& data);
    // A new one-channel texture of width x height pixels holding the coverage
    // of what list draws there (its colours' alpha over one another): a
    // texture for the texts' commands, to be tinted where it is drawn.
    unsigned RenderToTexture(const ImDrawList& list, int width, int height);
    static void Release(unsigned texture);
    // The largest texture side the context makes, in pixels.
    int maxTextureSize() const { return maxTextureSize_; }

private:
    void RenderList(const ImDrawList& list, ImVec2 origin, float height);
    // Window (or texture) pixels to clip space, for both programs: scale xy, offset zw.
    void SetTransform(const std::array<float, 4>& transform);

    unsigned shapes_ = 0, texts_ = 0;          // programs
    int shapesTransform_ = -1, textsTransform_ = -1;
    int maxTextureSize_ = 2048;  // the least any GLES 3 context makes
    unsigned vao_ = 0, vertices_ = 0, indices_ = 0, font_ = 0, framebuffer_ = 0;
};

}  // namespace engine::gl
