#pragma once
// The seam a sound device plugs into: each frame the host loop hands it the
// scene's audio sources and it brings its voices in line with them.
#include <string>

#include "engine/audio/AudioFrame.h"

namespace engine {

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    // False with a one-line reason when no device can be opened: play goes on
    // silent, and Sync on a backend that did not open does nothing.
    virtual bool Open(std::string& info) = 0;
    // Whether Sync wants frames at all (a backend that plays nothing may skip collecting).
    virtual bool WantsFrames() const { return true; }
    virtual void Sync(const AudioFrame& frame) = 0;
};

}  // namespace engine
