/*
 * Opens an SDL window with an OpenGL ES 3.0 context, turns SDL events into pointer and key input,
 * and hands frames to a GlFrameRenderer. OpenWindow first asks NoDisplayReason, which may already
 * start SDL's video; Open then finds it running through the shared videoUp flag. Open must succeed
 * before drawing, since Draw and ReadPixels use the renderer and the drawable size it sets up.
 * PollEvents keeps that size current as the window changes, so the next Draw follows it.
 */
#include "engine/backends/sdl/SdlVideo.h"

#include <SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/Debug.h"
#include "engine/backends/gl/GlFrameRenderer.h"

namespace engine::sdl {

namespace {

// A variable set to an empty string counts as unset.
bool EnvSet(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// SDL's video stays up from the display check to the window, which saves
// starting it twice.
bool videoUp = false;

// Only the display system the environment names is tried: with DISPLAY alone,
// SDL would go on to Wayland, whose library prints a line of its own about
// XDG_RUNTIME_DIR before ours. SDL_VIDEODRIVER, when set, still decides.
void ChooseDriver() {
    const bool x11 = EnvSet("DISPLAY"), wayland = EnvSet("WAYLAND_DISPLAY");
    // With both or neither set there is no single candidate, so the choice stays with SDL.
    if (x11 != wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 ? "x11" : "wayland");
}

// Does nothing once video is up; after a failure videoUp stays false, so the next call tries
// again.
bool StartVideo() {
    if (!videoUp) {
        ChooseDriver();
        videoUp = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }
    return videoUp;
}

// The asked size, shrunk to the display's usable area (its shape kept) when
// it would not fit: a window mostly off-screen cannot be played.
void FitToDisplay(int& width, int& height) {
    SDL_Rect usable;
    // Without usable bounds for display 0 the asked size stands.
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return;
    if (width <= usable.w && height <= usable.h) return;
    // The smaller ratio makes both sides fit: 1000x2000 on a usable 1600x1000 gives min(1.6, 0.5)
    // = 0.5, so 500x1000. The floor of 1 keeps a very thin shape from truncating to zero.
    const double scale = std::min(static_cast<double>(usable.w) / width, static_cast<double>(usable.h) / height);
    const int fitW = std::max(1, static_cast<int>(width * scale)), fitH = std::max(1, static_cast<int>(height * scale));
    Debug::Log(fmt::format("Window: {}x{} does not fit the display's {}x{}; opened at {}x{}", width, height, usable.w,
                           usable.h, fitW, fitH));
    width = fitW;
    height = fitH;
}

bool OffscreenRequested() {
    const char* v = std::getenv("SDL_VIDEODRIVER");
    return v && (std::strcmp(v, "offscreen") == 0);
}

class SdlVideo : public VideoBackend {
public:
    // Also runs after an Open that failed halfway, hence the null checks. The renderer goes first,
    // while its GL context still exists, then the context, then the window it was made for.
    ~SdlVideo() override {
        renderer_.reset();
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
        if (videoUp) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // Lets a later StartVideo initialise SDL again instead of trusting a subsystem that is
        // gone.
        videoUp = false;
        SDL_Quit();  // also ends SDL's D-Bus connection
    }

    bool Open(const WindowOptions& options, std::string& error) override {
        SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");  // touches arrive once, as fingers
        SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
        if (!StartVideo()) return Fail(error, "cannot start SDL video: ", SDL_GetError());
        // SDL reads these attributes when it creates the window and the context, so they have to
        // be set before both.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        int width = options.width, height = options.height;
        FitToDisplay(width, height);
        window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
        if (!window_) return Fail(error, "cannot open a window: ", SDL_GetError());
        context_ = SDL_GL_CreateContext(window_);
        if (!context_) return Fail(error, "no OpenGL ES 3.0 context: ", SDL_GetError());
        SDL_GL_MakeCurrent(window_, context_);
        // A refused swap interval is not an error: the window opens anyway and vsync() reports
        // false.
        vsync_ = SDL_GL_SetSwapInterval(1) == 0;
        // Drawing and reading back work in drawable pixels, which can differ from the window size
        // asked for.
        SDL_GL_GetDrawableSize(window_, &width_, &height_);
        renderer_ = std::make_unique<gl::GlFrameRenderer>();
        if (!renderer_->Init(options.timeParts, error)) return false;
        Debug::Log(std::string("Window: ") + SDL_GetCurrentVideoDriver() + ", " + gl::GlFrameRenderer::Version() +
                   (vsync_ ? "" : ", no vsync"));
        return true;
    }

    void PollEvents(InputFrame& input, WindowEvents& events) override {
        SDL_Event e;
        while (SDL_PollEvent(&e)) Handle(e, input, events);
    }

    void Draw(const RenderFrame& frame) override { renderer_->Draw(frame, width_, height_); }

    void LastDrawTimes(double& sceneMs, double& uiMs) const override {
        sceneMs = renderer_->sceneMs();
        uiMs = renderer_->uiMs();
    }

    bool ReadPixels(Image& out) override { return renderer_->ReadPixels(width_, height_, out); }

    void Present() override { SDL_GL_SwapWindow(window_); }
    // The off-screen driver has no display to wait for, so it reports no vsync even if the swap
    // interval was accepted.
    bool vsync() const override { return vsync_ && !OffscreenRequested(); }
    int width() const override { return width_; }
    int height() const override { return height_; }

private:
    static bool Fail(std::string& error, const char* what, const char* why) {
        error = std::string(what) + why;
        return false;
    }

    // Only sets flags and forwards pointer calls, so several events of one kind in a poll merge
    // into one flag.
    void Handle(const SDL_Event& e, InputFrame& input, WindowEvents& events) {
        switch (e.type) {
        case SDL_QUIT: events.quit = true; break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) input.PointerPressed(float(e.button.x), float(e.button.y));
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT) input.PointerReleased(float(e.button.x), float(e.button.y));
            break;
        case SDL_MOUSEMOTION: input.PointerAt(float(e.motion.x), float(e.motion.y)); break;
        case SDL_FINGERDOWN:
            // The first finger down becomes the pointer; others are ignored until it lifts. SDL
            // gives touch positions as fractions of the window, so x = 0.5 at a width of 800 is
            // pixel 400.
            if (finger_ < 0) {
                finger_ = static_cast<long long>(e.tfinger.fingerId);
                input.PointerPressed(e.tfinger.x * width_, e.tfinger.y * height_);
            }
            break;
        case SDL_FINGERMOTION:
            if (finger_ == static_cast<long long>(e.tfinger.fingerId)) input.PointerAt(e.tfinger.x * width_, e.tfinger.y * height_);
            break;
        case SDL_FINGERUP:
            if (finger_ == static_cast<long long>(e.tfinger.fingerId)) {
                finger_ = -1;
                input.PointerReleased(e.tfinger.x * width_, e.tfinger.y * height_);
            }
            break;
        case SDL_KEYDOWN:
            // Key repeats are skipped, so holding the key cancels once.
            if (!e.key.repeat && (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK)) input.cancelDown = true;
            break;
        case SDL_KEYUP:
            if (e.key.keysym.sym == SDLK_SPACE) input.spaceUp = true;
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_FOCUS_LOST:
            case SDL_WINDOWEVENT_MINIMIZED: events.focusLost = true; break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
            case SDL_WINDOWEVENT_RESTORED: events.focusGained = true; break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                SDL_GL_GetDrawableSize(window_, &width_, &height_);
                events.resized = true;
                break;
            default: break;
            }
            break;
        default: break;
        }
    }

    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    bool vsync_ = false;
    int width_ = 0, height_ = 0;
    long long finger_ = -1;  // the touch that is the pointer
    std::unique_ptr<gl::GlFrameRenderer> renderer_;
};

// An empty result means a window can be tried. SDL's video is then left running for Open, except
// in the off-screen case, which returns before starting it.
std::string NoDisplayReason() {
    if (OffscreenRequested()) return "";
    if (!EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY")) return "no display (DISPLAY and WAYLAND_DISPLAY are unset)";
    if (!StartVideo()) {
        // Blames the X server only when X11 was the sole candidate; otherwise SDL's own error is
        // passed on.
        if (EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY") && !std::getenv("SDL_VIDEODRIVER")) {
            return fmt::format("no display (no X server answers on DISPLAY={:?})", std::getenv("DISPLAY"));
        }
        return std::string("no display: ") + SDL_GetError();
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) return "";
    // No SdlVideo will be made after this refusal, so its destructor cannot stop the video started
    // above.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    videoUp = false;
    return "no display (SDL offers only its off-screen driver)";
}

}  // namespace

std::unique_ptr<VideoBackend> OpenWindow(const WindowOptions& options, std::string& whyNot) {
    whyNot = NoDisplayReason();
    if (!whyNot.empty()) return nullptr;
    auto video = std::make_unique<SdlVideo>();
    // On failure the half-opened object is destroyed here, and whyNot already holds its own copy
    // of the reason.
    if (!video->Open(options, whyNot)) return nullptr;
    return video;
}

}  // namespace engine::sdl
