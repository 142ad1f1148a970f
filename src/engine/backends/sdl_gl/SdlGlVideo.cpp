/*
 * Opens an SDL window with an OpenGL ES 3.0 context, collects its events as input, and draws each
 * frame as a 3D pass inside the viewport followed by a UI pass over the whole window. OpenWindow
 * checks for a usable display first and leaves SDL video running for Open, with videoUp recording
 * that state for both. Open builds window, context and renderers in that order, and the destructor
 * takes them down in reverse. ReadPixels belongs between Draw and Present, since a swap leaves the
 * back buffer undefined.
 */
#include "engine/backends/sdl_gl/SdlGlVideo.h"

#include <SDL.h>
#include <GLES3/gl3.h>
#include <stb_image_write.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "engine/Debug.h"
#include "engine/backends/sdl_gl/GlSceneRenderer.h"
#include "engine/backends/sdl_gl/ImGuiScreenDrawer.h"

namespace engine::sdl_gl {

namespace {

// A variable that is set but empty counts as unset.
bool EnvSet(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// SDL's video stays up from the display check to the window, which saves
// starting it twice.
bool videoUp = false;

// Repeated calls start video only once; after a failure the flag stays false, so the next call
// tries again.
bool StartVideo() {
    if (!videoUp) videoUp = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    return videoUp;
}

bool OffscreenRequested() {
    const char* v = std::getenv("SDL_VIDEODRIVER");
    return v && (std::strcmp(v, "offscreen") == 0);
}

class SdlGlVideo : public VideoBackend {
public:
    ~SdlGlVideo() override {
        // The renderers go while the context still exists, because ImGui's OpenGL shutdown makes
        // GL calls. Left to the members' own destruction, they would run after the context is
        // deleted. The null checks below matter because Open can stop halfway and leave the rest
        // unset.
        screen_.reset();
        scene_.reset();
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
        if (videoUp) SDL_QuitSubSystem(SDL_INIT_VIDEO);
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
        window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   options.width, options.height, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
        if (!window_) return Fail(error, "cannot open a window: ", SDL_GetError());
        context_ = SDL_GL_CreateContext(window_);
        if (!context_) return Fail(error, "no OpenGL ES 3.0 context: ", SDL_GetError());
        SDL_GL_MakeCurrent(window_, context_);
        // The swap interval applies to the current context, hence after MakeCurrent. A refusal is
        // not an error: the window just runs without vsync.
        vsync_ = SDL_GL_SetSwapInterval(1) == 0;
        // The real size in pixels is asked for, as the window may not get the size in the options.
        SDL_GL_GetDrawableSize(window_, &width_, &height_);
        timeParts_ = options.timeParts;
        scene_ = std::make_unique<GlSceneRenderer>();
        if (!scene_->Init(error)) return false;
        screen_ = std::make_unique<ImGuiScreenDrawer>();
        if (!screen_->Init(error)) return false;
        Debug::Log(std::string("Window: ") + SDL_GetCurrentVideoDriver() + ", " +
                   reinterpret_cast<const char*>(glGetString(GL_VERSION)) + (vsync_ ? "" : ", no vsync"));
        return true;
    }

    // Empties the queue into one frame's input. Flags are only raised here, so a press and release
    // in the same poll leave pointerDown and pointerUp both set, with pointerHeld false.
    void PollEvents(InputFrame& input, WindowEvents& events) override {
        SDL_Event e;
        while (SDL_PollEvent(&e)) Handle(e, input, events);
    }

    void Draw(const RenderFrame& frame) override {
        // Bars outside the canvas stay black; the canvas is the game's whole view.
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, width_, height_);
        glClearColor(0, 0, 0, 1);
        // A clear ignores the viewport but obeys the scissor, so the scissor test has to be off
        // for the bars to turn black.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const Rect& v = frame.viewport;
        const int vx = static_cast<int>(v.x + 0.5f), vw = static_cast<int>(v.width + 0.5f);
        const int vh = static_cast<int>(v.height + 0.5f);
        // In a window 800 high, a canvas at y 0 with height 600 starts at GL row 200, leaving the
        // lower 200 rows as a bar.
        const int vy = height_ - static_cast<int>(v.y + 0.5f) - vh;  // GL counts rows from the bottom
        glViewport(vx, vy, vw, vh);
        glEnable(GL_SCISSOR_TEST);
        // The viewport alone would not hold back a clear during the scene pass; the scissor keeps
        // that inside the canvas too.
        glScissor(vx, vy, vw, vh);
        const auto t0 = std::chrono::steady_clock::now();
        scene_->Draw(frame);
        // GL only queues commands, so without this wait the times cover submission and not the
        // rendering itself. It stalls the pipeline, so it runs only when timing is asked for.
        if (timeParts_) glFinish();
        const auto t1 = std::chrono::steady_clock::now();
        glDisable(GL_SCISSOR_TEST);
        // The UI pass uses window coordinates and clips the canvas items itself, while the
        // immediate-mode panels may lie over the bars.
        glViewport(0, 0, width_, height_);
        screen_->Draw(frame);
        if (timeParts_) glFinish();
        const auto t2 = std::chrono::steady_clock::now();
        sceneMs_ = std::chrono::duration<double, std::milli>(t1 - t0).count();
        uiMs_ = std::chrono::duration<double, std::milli>(t2 - t1).count();
    }

    // Gives the times of the latest Draw, or zeros before the first one.
    void LastDrawTimes(double& sceneMs, double& uiMs) const override {
        sceneMs = sceneMs_;
        uiMs = uiMs_;
    }

    bool ReadPixels(Image& out) override {
        out.width = width_;
        out.height = height_;
        // The cast comes first so that the whole product is computed in size_t and not in int.
        out.rgba.assign(static_cast<size_t>(width_) * height_ * 4, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
        // GL's first row is the bottom one.
        const size_t stride = static_cast<size_t>(width_) * 4;
        std::vector<uint8_t> row(stride);
        // Swaps rows from both ends towards the middle. With 5 rows, 0 trades with 4 and 1 with 3,
        // and row 2 is already in place.
        for (int y = 0; y < height_ / 2; ++y) {
            uint8_t* a = out.rgba.data() + stride * y;
            uint8_t* b = out.rgba.data() + stride * (height_ - 1 - y);
            std::memcpy(row.data(), a, stride);
            std::memcpy(a, b, stride);
            std::memcpy(b, row.data(), stride);
        }
        return glGetError() == GL_NO_ERROR;
    }

    void Present() override { SDL_GL_SwapWindow(window_); }
    // Reports false for the off-screen driver even if SDL accepted the interval, as there is no
    // screen refresh to wait for.
    bool vsync() const override { return vsync_ && !OffscreenRequested(); }
    int width() const override { return width_; }
    int height() const override { return height_; }

private:
    // Returns false so that a failing step can report and leave in one statement.
    static bool Fail(std::string& error, const char* what, const char* why) {
        error = std::string(what) + why;
        return false;
    }

    void Handle(const SDL_Event& e, InputFrame& input, WindowEvents& events) {
        switch (e.type) {
        case SDL_QUIT: events.quit = true; break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) PointerDown(input, float(e.button.x), float(e.button.y));
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT) PointerUp(input, float(e.button.x), float(e.button.y));
            break;
        case SDL_MOUSEMOTION: PointerAt(input, float(e.motion.x), float(e.motion.y)); break;
        case SDL_FINGERDOWN:
            // The first finger down becomes the pointer and others are ignored until it lifts. A
            // second finger already resting on the screen does not take over; that needs a new
            // touch.
            if (finger_ < 0) {
                finger_ = static_cast<long long>(e.tfinger.fingerId);
                // SDL gives touch positions as fractions of the window, so they are scaled to
                // pixels: 0.5 across a width of 800 is 400.
                PointerDown(input, e.tfinger.x * width_, e.tfinger.y * height_);
            }
            break;
        case SDL_FINGERMOTION:
            if (finger_ == static_cast<long long>(e.tfinger.fingerId)) PointerAt(input, e.tfinger.x * width_, e.tfinger.y * height_);
            break;
        case SDL_FINGERUP:
            if (finger_ == static_cast<long long>(e.tfinger.fingerId)) {
                finger_ = -1;
                PointerUp(input, e.tfinger.x * width_, e.tfinger.y * height_);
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
                // Draw, ReadPixels and the touch scaling all use this size, so it is refreshed as
                // soon as the event is handled.
                SDL_GL_GetDrawableSize(window_, &width_, &height_);
                events.resized = true;
                break;
            default: break;
            }
            break;
        default: break;
        }
    }

    static void PointerAt(InputFrame& input, float x, float y) {
        input.pointerPosition = Vector3(x, y, 0);
        input.pointerPositioned = true;
    }
    static void PointerDown(InputFrame& input, float x, float y) {
        // A touch may come with no motion before it, so the press also sets the position.
        PointerAt(input, x, y);
        input.pointerDown = true;
        input.pointerHeld = true;
    }
    static void PointerUp(InputFrame& input, float x, float y) {
        PointerAt(input, x, y);
        input.pointerUp = true;
        input.pointerHeld = false;
    }

    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    bool vsync_ = false;
    bool timeParts_ = false;
    double sceneMs_ = 0, uiMs_ = 0;
    int width_ = 0, height_ = 0;
    long long finger_ = -1;  // the touch that is the pointer
    std::unique_ptr<GlSceneRenderer> scene_;
    std::unique_ptr<ImGuiScreenDrawer> screen_;
};

// An empty string means a window can be opened. On that path, unless off-screen was requested, SDL
// video is left running for Open to reuse.
std::string NoDisplayReason() {
    if (OffscreenRequested()) return "";
    if (!EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY")) return "no display (DISPLAY and WAYLAND_DISPLAY are unset)";
    if (!StartVideo()) return std::string("no display: ") + SDL_GetError();
    const char* driver = SDL_GetCurrentVideoDriver();
    // SDL may start with a driver that shows nothing, so a successful start is not enough.
    if (driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) return "";
    // Undoes the start and the flag together, so a later StartVideo does not take video as
    // running.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    videoUp = false;
    return "no display (SDL offers only its off-screen driver)";
}

}  // namespace

std::unique_ptr<VideoBackend> OpenWindow(const WindowOptions& options, std::string& whyNot) {
    whyNot = NoDisplayReason();
    if (!whyNot.empty()) return nullptr;
    auto video = std::make_unique<SdlGlVideo>();
    // If Open fails, whyNot holds its reason and the destructor releases whatever was already
    // created.
    if (!video->Open(options, whyNot)) return nullptr;
    return video;
}

// Expects tightly packed RGBA with the top row first, as ReadPixels delivers it, and width *
// height * 4 bytes in the buffer.
bool SavePng(const Image& image, const std::string& path, std::string& error) {
    if (image.width <= 0 || image.height <= 0) {
        error = "nothing to write to " + path;
        return false;
    }
    if (!stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace engine::sdl_gl
