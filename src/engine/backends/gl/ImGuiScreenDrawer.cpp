#include "engine/backends/gl/ImGuiScreenDrawer.h"

// Sections: fonts · texts · GUI items · frame

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <filesystem>

#include "engine/backends/gl/ImGuiListRenderer.h"
#include "engine/backends/gl/ScreenShapes.h"

namespace engine::gl {

namespace {

// Pixel sizes the atlas holds; a text uses the nearest one at or above its
// size, so it is drawn scaled down (crisp), or the largest scaled up.
constexpr std::array<float, 5> kFontSizes{16, 28, 48, 80, 128};

constexpr Color kGuiButton{0.16f, 0.20f, 0.30f, 0.92f};
constexpr Color kGuiButtonEdge{0.45f, 0.75f, 1.0f, 1};
constexpr Color kGuiText{0.95f, 0.97f, 1.0f, 1};

}  // namespace

struct ImGuiScreenDrawer::State {
    ImGuiContext* context = nullptr;
    std::array<ImFont*, kFontSizes.size()> fonts{};
    ImGuiListRenderer renderer;

    ~State() {
        if (!context) return;
        ImGui::SetCurrentContext(context);
        ImGui::DestroyContext(context);
    }

    // Fonts ------------------------------------------------------------------

    ImFont* FontFor(float pixels) const {
        for (size_t i = 0; i < kFontSizes.size(); ++i) {
            if (kFontSizes[i] >= pixels) return fonts[i];
        }
        return fonts.back();
    }

    // Texts ------------------------------------------------------------------

    // Shapes are drawn without a texture; a text's commands sample the atlas.
    static void AddText(ImDrawList& list, ImFont* font, float pixels, ImVec2 at, ImU32 color, const std::string& text) {
        list.PushTextureID(font->ContainerAtlas->TexID);
        list.AddText(font, pixels, at, color, text.c_str());
        list.PopTextureID();
    }

    // One line in its rectangle: aligned, vertically centred, shrunk to fit its
    // width but not below minPixels (past that it runs over, still readable).
    void Text(ImDrawList& list, const std::string& text, const Rect& rect, float pixels, TextAlignment alignment,
              Color color, float glow, float minPixels = 0) const {
        if (pixels <= 0 || text.empty()) return;
        ImFont* font = FontFor(pixels);
        ImVec2 size = font->CalcTextSizeA(pixels, FLT_MAX, 0, text.c_str());
        if (size.x > rect.width && size.x > 0 && pixels > minPixels) {
            pixels = std::max(pixels * rect.width / size.x, std::min(minPixels, pixels));
            font = FontFor(pixels);
            size = font->CalcTextSizeA(pixels, FLT_MAX, 0, text.c_str());
        }
        float x = rect.x + (rect.width - size.x) / 2;
        if (alignment == TextAlignment::Left) x = rect.x;
        if (alignment == TextAlignment::Right) x = rect.x + rect.width - size.x;
        // Capitals sit high in the line box; a little lower centres them by eye.
        const float y = rect.y + (rect.height - size.y) / 2 + pixels * 0.04f;
        if (glow > 0) {
            // Six soft copies around the text: each copy is a full glyph fill, and a
            // software rasteriser pays for every one of them on the big titles.
            const float r = std::max(2.0f, pixels * 0.08f) * glow;
            Color c = color;
            c.a *= 0.22f * glow;
            const ImU32 col = ToImColor(c);
            for (int k = 0; k < 6; ++k) {
                const float a = static_cast<float>(k) * 3.14159265f / 3;
                AddText(list, font, pixels, ImVec2(x + std::cos(a) * r, y + std::sin(a) * r), col, text);
            }
        }
        AddText(list, font, pixels, ImVec2(x, y), ToImColor(color), text);
    }

    // GUI items ----------------------------------------------------------------

    void Gui(ImDrawList& list, const GUI::Item& item) const {
        const ImVec2 min(item.rect.x, item.rect.y), max(item.rect.x + item.rect.width, item.rect.y + item.rect.height);
        const float pixels = std::clamp(item.rect.height * 0.55f, 10.0f, 40.0f);
        if (item.kind == GUI::Item::Kind::Button) {
            list.AddRectFilled(min, max, ToImColor(kGuiButton), 4);
            list.AddRect(min, max, ToImColor(kGuiButtonEdge), 4, 0, 1.5f);
            Text(list, item.text, Rect{item.rect.x + 4, item.rect.y, item.rect.width - 8, item.rect.height}, pixels,
                 TextAlignment::Center, kGuiText, 0, 12);
        } else {
            // A label may run past its rectangle, as the immediate-mode labels do not clip here.
            ImFont* font = FontFor(pixels);
            const float y = item.rect.y + (item.rect.height - pixels) / 2;
            AddText(list, font, pixels, ImVec2(item.rect.x, y), ToImColor(kGuiText), item.text);
        }
    }
};

ImGuiScreenDrawer::ImGuiScreenDrawer() = default;
ImGuiScreenDrawer::~ImGuiScreenDrawer() = default;

bool ImGuiScreenDrawer::Init(std::string& error) {
    auto state = std::make_unique<State>();
    state->context = ImGui::CreateContext();
    ImGui::SetCurrentContext(state->context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    // Thin strokes feather with their geometry, not with line images in the
    // atlas: shapes are drawn untextured.
    ImGui::GetStyle().AntiAliasedLinesUseTex = false;
    const std::string path = std::string(GLOWSHOT_FONT_DIR) + "/DejaVuSans-Bold.ttf";
    if (!std::filesystem::exists(path)) {
        error = "no screen font at " + path + " (the fonts-dejavu-core package)";
        return false;
    }
    ImFontConfig config;
    config.OversampleH = 1;  // sizes come from the atlas, not from horizontal oversampling
    config.OversampleV = 1;
    for (size_t i = 0; i < kFontSizes.size(); ++i) {
        state->fonts[i] = io.Fonts->AddFontFromFileTTF(path.c_str(), kFontSizes[i], &config);
        if (!state->fonts[i]) {
            error = "cannot read the screen font " + path;
            return false;
        }
    }
    if (!state->renderer.Init(error)) return false;
    state_ = std::move(state);
    return true;
}

// Frame ------------------------------------------------------------------------

void ImGuiScreenDrawer::Draw(const RenderFrame& frame, size_t firstItem) {
    if (!state_ || frame.width <= 0 || frame.height <= 0) return;
    ImGui::SetCurrentContext(state_->context);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(frame.width), static_cast<float>(frame.height));
    io.DisplayFramebufferScale = ImVec2(1, 1);
    io.DeltaTime = 1.0f / 60.0f;  // ImGui's own animations are not used
    ImGui::NewFrame();
    ImDrawList& list = *ImGui::GetForegroundDrawList();
    list.PushTextureID(ImGuiListRenderer::kNoTexture);
    // The canvas clips its UI, so nothing reaches the letterbox bars.
    const Rect& v = frame.viewport;
    list.PushClipRect(ImVec2(v.x, v.y), ImVec2(v.x + v.width, v.y + v.height), false);
    ScreenShapes shapes(list, v.width * 0.04f);
    for (size_t i = firstItem; i < frame.screen.items.size(); ++i) {
        const ScreenItem& item = frame.screen.items[i];
        if (item.kind == ScreenItem::Kind::Image) {
            shapes.DrawImage(item);
        } else {
            state_->Text(list, item.text, item.rect, item.fontSize, item.alignment, item.color, item.glow);
        }
    }
    list.PopClipRect();
    // The immediate-mode panels are window pixels, over everything.
    for (const GUI::Item& item : frame.screen.gui) state_->Gui(list, item);
    list.PopTextureID();
    ImGui::Render();
    state_->renderer.Render(*ImGui::GetDrawData());
}

}  // namespace engine::gl
