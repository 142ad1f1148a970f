#include "engine/backends/gl/ImGuiScreenDrawer.h"

// Sections: fonts · texts · GUI items · frame

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <string>
#include <tuple>

#include "engine/FrameCache.h"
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

// A glowing text as it was drawn into its texture: the same text, font, size,
// glow and opacity at the same fraction of a pixel look the same anywhere.
struct GlowKey {
    std::string text;
    const ImFont* font;
    float pixels, glow, alpha, fractionX, fractionY;
    bool operator<(const GlowKey& o) const {
        return std::tie(text, font, pixels, glow, alpha, fractionX, fractionY) <
               std::tie(o.text, o.font, o.pixels, o.glow, o.alpha, o.fractionX, o.fractionY);
    }
};

struct GlowTexture {
    unsigned texture = 0;
    int width = 0, height = 0;  // pixels
    float margin = 0;           // pixels around the text's box, for its glow
};

}  // namespace

struct ImGuiScreenDrawer::State {
    ImGuiContext* context = nullptr;
    std::array<ImFont*, kFontSizes.size()> fonts{};
    ImGuiListRenderer renderer;
    // Glowing texts drawn once and reused while they stay the same: each is
    // seven copies of its glyphs, which a software rasteriser fills one by one.
    engine::FrameCache<GlowKey, GlowTexture> glowTexts;

    ~State() {
        glowTexts.Clear([](GlowTexture& t) { ImGuiListRenderer::Release(t.texture); });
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
              Color color, float glow, float minPixels = 0) {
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
            GlowingText(list, font, pixels, ImVec2(x, y), size, color, glow, text);
            return;
        }
        AddText(list, font, pixels, ImVec2(x, y), ToImColor(color), text);
    }

    // The text with six soft copies around it, from its texture: made on the
    // first frame that shows it so, in white, and tinted where it is drawn.
    // One larger than a texture can be is drawn copy by copy.
    void GlowingText(ImDrawList& list, ImFont* font, float pixels, ImVec2 at, ImVec2 size, Color color, float glow,
                     const std::string& text) {
        const float alpha = std::clamp(color.a, 0.0f, 1.0f);
        const ImVec2 whole(std::floor(at.x), std::floor(at.y));
        const GlowKey key{text, font, pixels, glow, alpha, at.x - whole.x, at.y - whole.y};
        const GlowTexture* t = glowTexts.Find(key);
        if (!t) {
            GlowTexture made = GlowTextureSize(pixels, ImVec2(key.fractionX, key.fractionY), size, glow);
            if (std::max(made.width, made.height) > renderer.maxTextureSize()) {
                AddGlowCopies(list, font, pixels, at, color, glow, text);
                return;
            }
            ImDrawList local(ImGui::GetDrawListSharedData());
            local._ResetForNewFrame();
            local.PushClipRect(ImVec2(0, 0), ImVec2(static_cast<float>(made.width), static_cast<float>(made.height)));
            AddGlowCopies(local, font, pixels, ImVec2(made.margin + key.fractionX, made.margin + key.fractionY),
                          Color{1, 1, 1, alpha}, glow, text);
            made.texture = renderer.RenderToTexture(local, made.width, made.height);
            t = &glowTexts.Add(key, made);
        }
        const ImVec2 min(whole.x - t->margin, whole.y - t->margin);
        const ImVec2 max(min.x + static_cast<float>(t->width), min.y + static_cast<float>(t->height));
        // GL's first row is the texture's bottom.
        list.AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(t->texture)), min, max, ImVec2(0, 1),
                      ImVec2(1, 0), ToImColor(Color{color.r, color.g, color.b, 1}));
    }

    static float GlowReach(float pixels, float glow) { return std::max(2.0f, pixels * 0.08f) * glow; }

    static GlowTexture GlowTextureSize(float pixels, ImVec2 fraction, ImVec2 size, float glow) {
        GlowTexture t;
        t.margin = std::ceil(GlowReach(pixels, glow)) + 2;  // glyphs may reach a little past their advance
        t.width = static_cast<int>(std::ceil(size.x + fraction.x + 2 * t.margin));
        t.height = static_cast<int>(std::ceil(size.y + fraction.y + 2 * t.margin));
        return t;
    }

    // Six soft copies around the text, then the text.
    static void AddGlowCopies(ImDrawList& list, ImFont* font, float pixels, ImVec2 at, Color color, float glow,
                              const std::string& text) {
        const float r = GlowReach(pixels, glow);
        Color soft = color;
        soft.a *= 0.22f * glow;
        for (int k = 0; k < 6; ++k) {
            const float a = static_cast<float>(k) * 3.14159265f / 3;
            AddText(list, font, pixels, ImVec2(at.x + std::cos(a) * r, at.y + std::sin(a) * r), ToImColor(soft), text);
        }
        AddText(list, font, pixels, at, ToImColor(color), text);
    }

    // GUI items ----------------------------------------------------------------

    void Gui(ImDrawList& list, const GUI::Item& item) {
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
    state_->glowTexts.EndFrame([](GlowTexture& t) { ImGuiListRenderer::Release(t.texture); });
}

}  // namespace engine::gl
