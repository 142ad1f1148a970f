#pragma once
// The seam a window plugs into: open a window, turn its events into the frame's
// input and the application's notifications, draw a collected frame, read back
// its pixels and present it. The engine and the game see only this.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Input.h"
#include "engine/RenderFrame.h"

namespace engine {

struct WindowOptions {
    std::string title = "Glowshot";
    int width = 540;   // pixels: portrait, half the reference canvas
    int height = 960;
    bool timeParts = false;  // wait for the GPU after each part of a frame, so their times are real (profiling)
    double drawScale = 0;    // share of the display's pixels drawn, 0.5 to 1 a side; 0: chosen from the frames (the browser)
};

// What the window reported since the last poll, besides input.
struct WindowEvents {
    bool quit = false;         // the window was closed
    bool focusLost = false;    // focus lost or minimised: the application pauses
    bool focusGained = false;  // back again: it resumes
    bool resized = false;
};

// RGBA, 8 bits a channel, top row first.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

class VideoBackend {
public:
    virtual ~VideoBackend() = default;

    // False with a one-line reason when no window can be had.
    virtual bool Open(const WindowOptions& options, std::string& error) = 0;
    // Adds this poll's pointer, back-button and key events to input.
    virtual void PollEvents(InputFrame& input, WindowEvents& events) = 0;
    // Whether Draw wants frames at all (a null backend may skip collecting).
    virtual bool WantsFrames() const { return true; }
    virtual void Draw(const RenderFrame& frame) = 0;
    // Milliseconds the last Draw spent on the 3D view and on the screen UI.
    virtual void LastDrawTimes(double& sceneMs, double& uiMs) const {
        sceneMs = 0;
        uiMs = 0;
    }
    // What the last Draw put in the window, before it is presented.
    virtual bool ReadPixels(Image& out) = 0;
    virtual void Present() = 0;
    // True when Present waits for the display; otherwise the host loop paces itself.
    virtual bool vsync() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Window pixels per density-independent pixel (a CSS pixel in a browser):
    // what a phone's SDK sizes its views in.
    virtual float pixelsPerDp() const { return 1; }
};

}  // namespace engine
