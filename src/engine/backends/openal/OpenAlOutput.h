#pragma once
// One opened device with its context and the voices mixed on it. AL calls go
// to whichever context is current, so each call here makes this one current
// first: two outputs (a device and a test's loopback) can live side by side.
#include <AL/alc.h>

#include <memory>
#include <string>

#include "engine/audio/AudioFrame.h"
#include "engine/backends/openal/OpenAlVoices.h"

namespace engine::openal {

class OpenAlOutput {
public:
    OpenAlOutput() = default;
    ~OpenAlOutput();
    OpenAlOutput(const OpenAlOutput&) = delete;
    OpenAlOutput& operator=(const OpenAlOutput&) = delete;

    // Takes the device (closed again on failure) and makes its context.
    // attributes: zero-terminated ALC context attributes, or null.
    bool Start(ALCdevice* device, const ALCint* attributes, std::string& info);
    bool started() const { return context_ != nullptr; }
    void Sync(const AudioFrame& frame);

    ALCdevice* device() const { return device_; }
    // False when not started.
    bool MakeCurrent();
    const OpenAlVoices* voices() const { return voices_.get(); }

private:
    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
    std::unique_ptr<OpenAlVoices> voices_;
};

}  // namespace engine::openal
