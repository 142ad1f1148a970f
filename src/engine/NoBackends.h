#pragma once
// What the host loop holds when it is given no window or no sound: backends
// that open at once and do nothing, so the loop runs the same frame either
// way. The engine's only null backend; the tests' recording doubles are
// tests/support/RecordingVideo.h and RecordingAudio.h.
#include "engine/AudioBackend.h"
#include "engine/Screen.h"
#include "engine/VideoBackend.h"

namespace engine {

class NoVideo final : public VideoBackend {
public:
    bool Open(const WindowOptions&, std::string&) override { return true; }
    void PollEvents(InputFrame&, WindowEvents&) override {}
    bool WantsFrames() const override { return false; }
    void Draw(const RenderFrame&) override {}
    bool ReadPixels(Image&) override { return false; }
    void Present() override {}
    // Nothing waits for a display, so a paced loop paces itself.
    bool vsync() const override { return false; }
    // The screen as it is: whoever set it (a test, a tool) keeps it.
    int width() const override { return Screen::width(); }
    int height() const override { return Screen::height(); }
};

class NoAudio final : public AudioBackend {
public:
    bool Open(std::string&) override { return true; }
    bool WantsFrames() const override { return false; }
    void Sync(const AudioFrame&) override {}
};

}  // namespace engine
