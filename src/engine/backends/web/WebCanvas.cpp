#include "engine/backends/web/WebCanvas.h"

// Sections: the page's script · layout · events · the backend

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "engine/Debug.h"
#include "engine/DrawScaleChooser.h"
#include "engine/Screen.h"
#include "engine/backends/gl/GlFrameRenderer.h"
#include "engine/backends/web/WebPage.h"

namespace engine::web {

namespace {

constexpr const char* kCanvas = "#canvas";

// The page's script --------------------------------------------------------------

// Lays the canvas out as the largest portrait rectangle that fits the page,
// centred, its pixels the device's times drawScale (the browser scales them
// up to the device's); writes [cssLeft, cssTop, cssWidth,
// cssHeight, pixelWidth, pixelHeight] (CSS pixels ×1000 for the first four).
EM_JS(void, glowshot_canvas_layout, (int* out, double aspect, double drawScale), {
    var canvas = document.getElementById("canvas");
    var w = window.innerWidth, h = window.innerHeight;
    var cw = Math.min(w, h * aspect), ch = cw / aspect;
    var left = (w - cw) / 2, top = (h - ch) / 2;
    var ratio = (window.devicePixelRatio || 1) * drawScale;
    canvas.style.left = left + "px";
    canvas.style.top = top + "px";
    canvas.style.width = cw + "px";
    canvas.style.height = ch + "px";
    var pw = Math.max(1, Math.round(cw * ratio)), ph = Math.max(1, Math.round(ch * ratio));
    if (canvas.width !== pw) canvas.width = pw;
    if (canvas.height !== ph) canvas.height = ph;
    var i = out >> 2;
    HEAP32[i] = Math.round(left * 1000);
    HEAP32[i + 1] = Math.round(top * 1000);
    HEAP32[i + 2] = Math.round(cw * 1000);
    HEAP32[i + 3] = Math.round(ch * 1000);
    HEAP32[i + 4] = pw;
    HEAP32[i + 5] = ph;
});

// What the page saw that html5.h does not report: the back gesture (an entry
// of the page's own history that the gesture takes off again), the page going
// away (pagehide; a page restored from the back-forward cache starts afresh),
// a touch screen held sideways (the veil "#turn" asks for it upright: a
// portrait game letterboxed in a landscape phone is a sliver with tiny text;
// a desktop's window keeps the letterbox), and the first gesture that lets
// the page's audio start.
EM_JS(void, glowshot_page_listen, (), {
    var page = Module.glowshotPage = { back: 0, gone: false, sideways: false };
    var sideways = window.matchMedia ? matchMedia("(orientation: landscape) and (pointer: coarse)") : null;
    var turn = function() {
        page.sideways = !!sideways && sideways.matches;
        var veil = document.getElementById("turn");
        if (veil) veil.hidden = !page.sideways;
    };
    if (sideways && sideways.addEventListener) sideways.addEventListener("change", turn);
    else if (sideways && sideways.addListener) sideways.addListener(turn);
    turn();
    history.pushState({ glowshot: true }, "");
    window.addEventListener("popstate", function() {
        if (page.gone) return;
        page.back++;
        history.pushState({ glowshot: true }, "");
    });
    window.addEventListener("pagehide", function() {
        page.gone = true;
        _glowshot_web_frame_now();
    });
    window.addEventListener("pageshow", function(e) { if (e.persisted) location.reload(); });
    var unlock = function() {
        if (typeof AL !== "undefined" && AL.currentCtx && AL.currentCtx.audioCtx.state === "suspended") {
            AL.currentCtx.audioCtx.resume();
        }
    };
    ["touchend", "pointerup", "mousedown", "keydown"].forEach(function(name) {
        document.addEventListener(name, unlock, true);
    });
});

EM_JS(int, glowshot_page_take_back, (), {
    var page = Module.glowshotPage, n = page.back;
    page.back = 0;
    return n;
});

EM_JS(int, glowshot_page_gone, (), { return Module.glowshotPage.gone ? 1 : 0; });

EM_JS(int, glowshot_page_sideways, (), { return Module.glowshotPage.sideways ? 1 : 0; });

// The backend ---------------------------------------------------------------------

class WebCanvas : public VideoBackend {
public:
    ~WebCanvas() override {
        renderer_.reset();
        if (context_ > 0) emscripten_webgl_destroy_context(context_);
    }

    bool Open(const WindowOptions& options, std::string& error) override {
        fixedScale_ = options.drawScale;
        EmscriptenWebGLContextAttributes attributes;
        emscripten_webgl_init_context_attributes(&attributes);
        attributes.majorVersion = 2;  // WebGL 2 is OpenGL ES 3.0
        attributes.minorVersion = 0;
        attributes.alpha = EM_FALSE;
        attributes.depth = EM_TRUE;
        attributes.antialias = EM_FALSE;  // as the desktop's window: the same pixels, the same fill cost
        Layout();
        context_ = emscripten_webgl_create_context(kCanvas, &attributes);
        if (context_ <= 0) {
            error = "this browser gives no WebGL 2 context";
            return false;
        }
        emscripten_webgl_make_context_current(context_);
        renderer_ = std::make_unique<gl::GlFrameRenderer>();
        if (!renderer_->Init(options.timeParts, error)) return false;
        Listen();
        Debug::Log("Window: the browser's canvas, " + gl::GlFrameRenderer::Version());
        return true;
    }

    // The page's events arrive between frames; they are handed over here, in order.
    void PollEvents(InputFrame& input, WindowEvents& events) override {
        // Hidden or held sideways, the game is paused; the finger is let go as it pauses.
        const bool sideways = glowshot_page_sideways() != 0;
        if (sideways && !sideways_) ReleaseAll();
        sideways_ = sideways;
        if (const bool away = hidden_ || sideways_; away != away_) {
            away_ = away;
            (away ? pendingEvents_.focusLost : pendingEvents_.focusGained) = true;
        }
        ChooseScale();
        for (const PointerEvent& p : pointer_) {
            if (p.kind == PointerEvent::Down) input.PointerPressed(p.x, p.y);
            else if (p.kind == PointerEvent::Up) input.PointerReleased(p.x, p.y);
            else input.PointerAt(p.x, p.y);
        }
        pointer_.clear();
        if (cancel_ || glowshot_page_take_back() > 0) input.cancelDown = true;
        if (spaceUp_) input.spaceUp = true;
        cancel_ = spaceUp_ = false;
        if (glowshot_page_gone()) pendingEvents_.quit = true;
        if (emscripten_get_device_pixel_ratio() != ratio_) relayout_ = true;
        if (relayout_) {
            relayout_ = false;
            const int w = width_, h = height_;
            Layout();
            if (w != width_ || h != height_) pendingEvents_.resized = true;
        }
        events = pendingEvents_;
        pendingEvents_ = {};
    }

    void Draw(const RenderFrame& frame) override {
        renderer_->Draw(frame, width_, height_);
        WebPage::FrameDrawn();
    }

    void LastDrawTimes(double& sceneMs, double& uiMs) const override {
        sceneMs = renderer_->sceneMs();
        uiMs = renderer_->uiMs();
    }

    bool ReadPixels(Image& out) override { return renderer_->ReadPixels(width_, height_, out); }
    // The browser shows the canvas once the frame callback returns.
    void Present() override { workMs_ = emscripten_get_now() - frameStartMs_; }
    // The browser's frame callback waits for the display.
    bool vsync() const override { return true; }
    int width() const override { return width_; }
    int height() const override { return height_; }
    // A CSS pixel is the browser's density-independent pixel.
    float pixelsPerDp() const override { return scale_; }

private:
    // Layout -------------------------------------------------------------------------

    void Layout() {
        int out[6] = {};
        glowshot_canvas_layout(out, Screen::kCanvasWidth / Screen::kCanvasHeight, drawScale());
        left_ = out[0] / 1000.0f;
        top_ = out[1] / 1000.0f;
        width_ = out[4];
        height_ = out[5];
        scale_ = out[2] > 0 ? width_ / (out[2] / 1000.0f) : 1;
        ratio_ = emscripten_get_device_pixel_ratio();
    }

    double drawScale() const { return fixedScale_ > 0 ? fixedScale_ : chooser_.scale(); }

    // The last frame's interval and work go to the chooser; a new scale lays the canvas out again.
    void ChooseScale() {
        const double now = emscripten_get_now();
        if (fixedScale_ == 0 && frameStartMs_ > 0 &&
            chooser_.Frame(now - frameStartMs_, workMs_, now / 1000)) {
            Debug::Log(fmt::format("Window: drawn at {:.3f} of the display's pixels", chooser_.scale()));
            relayout_ = true;
        }
        frameStartMs_ = now;
    }

    // Page coordinates (CSS pixels) to the canvas's pixels.
    float X(long clientX) const { return (static_cast<float>(clientX) - left_) * scale_; }
    float Y(long clientY) const { return (static_cast<float>(clientY) - top_) * scale_; }

    // Events -------------------------------------------------------------------------

    void Listen() {
        emscripten_set_touchstart_callback(kCanvas, this, EM_TRUE, OnTouch);
        emscripten_set_touchmove_callback(kCanvas, this, EM_TRUE, OnTouch);
        emscripten_set_touchend_callback(kCanvas, this, EM_TRUE, OnTouch);
        emscripten_set_touchcancel_callback(kCanvas, this, EM_TRUE, OnTouch);
        emscripten_set_mousedown_callback(kCanvas, this, EM_TRUE, OnMouse);
        // Released or moved anywhere: a press that leaves the canvas still ends.
        emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, OnMouse);
        emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, OnMouse);
        emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, OnKey);
        emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, OnKey);
        emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, OnResize);
        emscripten_set_orientationchange_callback(this, EM_FALSE, OnOrientation);
        emscripten_set_visibilitychange_callback(this, EM_FALSE, OnVisibility);
        emscripten_set_beforeunload_callback(this, OnBeforeUnload);
        emscripten_set_webglcontextlost_callback(kCanvas, this, EM_FALSE, OnContextLost);
        glowshot_page_listen();
    }

    static EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* e, void* self) {
        auto& c = *static_cast<WebCanvas*>(self);
        for (int i = 0; i < e->numTouches; ++i) {
            const EmscriptenTouchPoint& t = e->touches[i];
            if (!t.isChanged) continue;
            const float x = c.X(t.clientX), y = c.Y(t.clientY);
            if (type == EMSCRIPTEN_EVENT_TOUCHSTART) {
                if (c.finger_ >= 0) continue;  // only the first finger is the one finger
                c.finger_ = t.identifier;
                c.Queue(PointerEvent::Down, x, y);
            } else if (t.identifier == c.finger_) {
                if (type == EMSCRIPTEN_EVENT_TOUCHMOVE) {
                    c.Queue(PointerEvent::Move, x, y);
                } else {
                    c.finger_ = -1;
                    c.Queue(PointerEvent::Up, x, y);
                }
            }
        }
        return EM_TRUE;  // no scrolling, zooming, or mouse events made up from the touch
    }

    static EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* e, void* self) {
        auto& c = *static_cast<WebCanvas*>(self);
        const float x = c.X(e->clientX), y = c.Y(e->clientY);
        if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) {
            if (c.mouseHeld_) c.Queue(PointerEvent::Move, x, y);
            return EM_FALSE;
        }
        if (e->button != 0) return EM_FALSE;  // the left button only
        if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) {
            c.mouseHeld_ = true;
            c.Queue(PointerEvent::Down, x, y);
            return EM_TRUE;
        }
        if (!c.mouseHeld_) return EM_FALSE;
        c.mouseHeld_ = false;
        c.Queue(PointerEvent::Up, x, y);
        return EM_FALSE;
    }

    static EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* e, void* self) {
        auto& c = *static_cast<WebCanvas*>(self);
        if (type == EMSCRIPTEN_EVENT_KEYDOWN && std::strcmp(e->key, "Escape") == 0) {
            if (!e->repeat) c.cancel_ = true;
            return EM_TRUE;
        }
        if (std::strcmp(e->code, "Space") == 0) {
            if (type == EMSCRIPTEN_EVENT_KEYUP) c.spaceUp_ = true;
            return EM_TRUE;  // no page scroll
        }
        return EM_FALSE;  // the browser"s own keys stay the browser"s
    }

    static EM_BOOL OnResize(int, const EmscriptenUiEvent*, void* self) {
        static_cast<WebCanvas*>(self)->relayout_ = true;
        return EM_FALSE;
    }

    static EM_BOOL OnOrientation(int, const EmscriptenOrientationChangeEvent*, void* self) {
        static_cast<WebCanvas*>(self)->relayout_ = true;
        return EM_FALSE;
    }

    // Hidden, the page gets no frame callbacks: the pause is sent in a frame run now.
    static EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void* self) {
        auto& c = *static_cast<WebCanvas*>(self);
        c.hidden_ = e->hidden;
        if (e->hidden) {
            c.ReleaseAll();
            WebPage::FrameNow();
        }
        return EM_FALSE;
    }

    static const char* OnBeforeUnload(int, const void*, void* self) {
        static_cast<WebCanvas*>(self)->pendingEvents_.quit = true;
        WebPage::FrameNow();
        return nullptr;  // no "leave this page?" question
    }

    static EM_BOOL OnContextLost(int, const void*, void*) {
        Debug::LogError("The browser took the canvas's WebGL context away; reload the page to draw again");
        return EM_FALSE;
    }

    void Queue(int kind, float x, float y) {
        pointer_.push_back({kind, x, y});
        last_ = pointer_.back();
    }

    // A finger or button held when the page went away is not held when it comes back.
    void ReleaseAll() {
        if (finger_ < 0 && !mouseHeld_) return;
        finger_ = -1;
        mouseHeld_ = false;
        Queue(PointerEvent::Up, last_.x, last_.y);
    }

    struct PointerEvent {
        enum { Down, Move, Up };
        int kind = Move;
        float x = 0, y = 0;  // canvas pixels
    };

    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context_ = 0;
    std::unique_ptr<gl::GlFrameRenderer> renderer_;
    std::vector<PointerEvent> pointer_;  // since the last poll, in order
    PointerEvent last_;
    bool cancel_ = false, spaceUp_ = false;
    WindowEvents pendingEvents_;
    long finger_ = -1;             // the touch that is the one finger
    bool mouseHeld_ = false;
    bool relayout_ = false;
    bool hidden_ = false, sideways_ = false;  // the page hidden; a touch screen held sideways
    bool away_ = false;                       // either: the game was told it pauses
    float left_ = 0, top_ = 0;     // the canvas in the page, CSS pixels
    float scale_ = 1;              // canvas pixels per CSS pixel
    double ratio_ = 1;             // the device pixel ratio laid out for
    int width_ = 0, height_ = 0;   // canvas pixels
    DrawScaleChooser chooser_;
    double fixedScale_ = 0;        // the page's own choice; 0: the chooser's
    double frameStartMs_ = 0, workMs_ = 0;  // the frame under way: its start; the last one's work
};

}  // namespace

std::unique_ptr<VideoBackend> OpenCanvas(const WindowOptions& options, std::string& whyNot) {
    auto canvas = std::make_unique<WebCanvas>();
    if (!canvas->Open(options, whyNot)) return nullptr;
    return canvas;
}

}  // namespace engine::web

// The page's pagehide listener: the frame that sends the quit notification, now.
extern "C" EMSCRIPTEN_KEEPALIVE void glowshot_web_frame_now() { engine::web::WebPage::FrameNow(); }
