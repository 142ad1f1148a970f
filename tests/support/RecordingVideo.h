#pragma once
// No window: keeps what it was asked to draw so tests can look at it.
#include "engine/VideoBackend.h"

namespace engine {

class RecordingVideo : public VideoBackend {
public:
    explicit RecordingVideo(bool recordFrames = true, int width = 540, int height = 960)
        : recordFrames_(recordFrames), width_(width), height_(height) {}

    bool Open(const WindowOptions& options, std::string&) override {
        width_ = options.width;
        height_ = options.height;
        return true;
    }
    void PollEvents(InputFrame&, WindowEvents& events) override { events = pendingEvents; pendingEvents = {}; }
    bool WantsFrames() const override { return recordFrames_; }
    void Draw(const RenderFrame& frame) override {
        lastFrame = frame;
        ++framesDrawn;
    }
    bool ReadPixels(Image&) override { return false; }
    void Present() override { ++framesPresented; }
    bool vsync() const override { return true; }
    int width() const override { return width_; }
    int height() const override { return height_; }

    WindowEvents pendingEvents;  // what the next poll reports (tests close or unfocus the "window")
    RenderFrame lastFrame;
    int framesDrawn = 0;
    int framesPresented = 0;

private:
    bool recordFrames_;
    int width_, height_;
};

}  // namespace engine
