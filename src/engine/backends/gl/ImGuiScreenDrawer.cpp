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
    bool madeThisFrame = false;  // a glowing text's texture was made in this frame
    // Hidden glowing texts and the frames each has waited unchanged.
    static constexpr int kSteadyFrames = 30;
    engine::FrameCache<GlowKey, int> steadyWaiting;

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
    static void AddText(ImDrawList& list, const ImFont* font, float pixels, ImVec2 at, ImU32 color, const std::string& text) {
        list.PushTextureID(font->ContainerAtlas->TexID);
        list.AddText(font, pixels, at, color, text.c_str());
        list.PopTextureID();
    }

    // A line of text placed in its rectangle: aligned, vertically centred, shrunk
    // to fit its width but not below minPixels (past that it runs over, still readable).
    struct PlacedText {
        ImFont* font;
        float pixels;
        ImVec2 at, size;
    };
    PlacedText Place(const std::string& text, const Rect& rect, float pixels, TextAlignment alignment,
                     float minPixels) const {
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
        return PlacedText{font, pixels, ImVec2(x, y), size};
    }

    void Text(ImDrawList& list, const std::string& text, const Rect& rect, float pixels, TextAlignment alignment,
              Color color, float glow, float minPixels = 0) {
        if (pixels <= 0 || text.empty()) return;
        const PlacedText placed = Place(text, rect, pixels, alignment, minPixels);
        if (glow > 0) {
            GlowingText(list, placed, color, glow, text);
            return;
        }
        AddText(list, placed.font, placed.pixels, placed.at, ToImColor(color), text);
    }

    static GlowKey KeyFor(const PlacedText& placed, Color color, float glow, const std::string& text) {
        const ImVec2 whole(std::floor(placed.at.x), std::floor(placed.at.y));
        return GlowKey{text, placed.font, placed.pixels, glow, std::clamp(color.a, 0.0f, 1.0f),
                       placed.at.x - whole.x, placed.at.y - whole.y};
    }

    // The text with six soft copies around it, from its texture: made on the
    // first frame that shows it so (or ahead, see Prepare), in white, and
    // tinted where it is drawn. One larger than a texture can be is drawn
    // copy by copy.
    void GlowingText(ImDrawList& list, const PlacedText& placed, Color color, float glow, const std::string& text) {
        const GlowKey key = KeyFor(placed, color, glow, text);
        const GlowTexture* t = glowTexts.Find(key);
        if (!t) t = MakeGlowTexture(key, placed.size);
        if (!t) {
            AddGlowCopies(list, placed.font, placed.pixels, placed.at, color, glow, text);
            return;
        }
        const ImVec2 min(std::floor(placed.at.x) - t->margin, std::floor(placed.at.y) - t->margin);
        const ImVec2 max(min.x + static_cast<float>(t->width), min.y + static_cast<float>(t->height));
        // GL's first row is the texture's bottom.
        list.AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(t->texture)), min, max, ImVec2(0, 1),
                      ImVec2(1, 0), ToImColor(Color{color.r, color.g, color.b, 1}));
    }

    // Null when the texture would be larger than the context makes.
    const GlowTexture* MakeGlowTexture(const GlowKey& key, ImVec2 size) {
        GlowTexture made = GlowTextureSize(key.pixels, ImVec2(key.fractionX, key.fractionY), size, key.glow);
        if (std::max(made.width, made.height) > renderer.maxTextureSize()) return nullptr;
        ImDrawList local(ImGui::GetDrawListSharedData());
        local._ResetForNewFrame();
        local.PushClipRect(ImVec2(0, 0), ImVec2(static_cast<float>(made.width), static_cast<float>(made.height)));
        AddGlowCopies(local, key.font, key.pixels, ImVec2(made.margin + key.fractionX, made.margin + key.fractionY),
                      Color{1, 1, 1, key.alpha}, key.glow, key.text);
        made.texture = renderer.RenderToTexture(local, made.width, made.height);
        madeThisFrame = true;
        return &glowTexts.Add(key, made);
    }

    // Glowing texts of hidden UI get their textures before they show: the
    // first frame of a panel made them all at once (4 ms for the continue
    // offer's at 1080 x 1920). One a frame, only on a frame that made none
    // for what it shows, and only for a text that has waited unchanged for
    // kSteadyFrames, so a hidden text that keeps changing costs nothing.
    void Prepare(const std::vector<ScreenItem>& waiting) {
        for (const ScreenItem& item : waiting) {
            if (item.fontSize <= 0 || item.text.empty() || item.glow <= 0) continue;
            const PlacedText placed = Place(item.text, item.rect, item.fontSize, item.alignment, 0);
            const GlowKey key = KeyFor(placed, item.color, item.glow, item.text);
            if (glowTexts.Find(key)) continue;
            int* frames = steadyWaiting.Find(key);
            if (!frames) frames = &steadyWaiting.Add(key, 0);
            if (++*frames >= kSteadyFrames && !madeThisFrame) MakeGlowTexture(key, placed.size);
        }
        steadyWaiting.EndFrame([](int&) {});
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
    static void AddGlowCopies(ImDrawList& list, const ImFont* font, float pixels, ImVec2 at, Color color, float glow,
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
    state_->madeThisFrame = false;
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
    state_->Prepare(frame.screen.waiting);
    list.PopTextureID();
    ImGui::Render();
    state_->renderer.Render(*ImGui::GetDrawData());
    state_->glowTexts.EndFrame([](GlowTexture& t) { ImGuiListRenderer::Release(t.texture); });
}

}  // namespace engine::gl
