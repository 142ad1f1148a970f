/*
 * Ties an OpenAL device, its context and its voices into one lifetime. Start takes ownership of
 * the device, and teardown runs in reverse: the voices while their context is current, then the
 * context, then the device.
 */
#include "engine/backends/openal/OpenAlOutput.h"

namespace engine::openal {

OpenAlOutput::~OpenAlOutput() {
    if (MakeCurrent()) {
        voices_.reset();  // its sources and buffers belong to this context
        // A context must not be current when it is destroyed.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
    }
    if (device_) alcCloseDevice(device_);
}

bool OpenAlOutput::Start(ALCdevice* device, const ALCint* attributes, std::string& info) {
    context_ = alcCreateContext(device, attributes);
    if (!context_) {
        alcCloseDevice(device);
        info = "the sound device opened but refused a mixing context; playing silent";
        return false;
    }
    // Set only on success, so the destructor cannot close the device a second time.
    device_ = device;
    MakeCurrent();
    voices_ = std::make_unique<OpenAlVoices>();
    return true;
}

bool OpenAlOutput::MakeCurrent() {
    if (!context_) return false;
    if (alcGetCurrentContext() != context_) alcMakeContextCurrent(context_);
    return true;
}

void OpenAlOutput::Sync(const AudioFrame& frame) {
    if (MakeCurrent()) voices_->Sync(frame);
}

}  // namespace engine::openal
