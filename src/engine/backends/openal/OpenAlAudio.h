#pragma once
// Sound through OpenAL Soft: one voice per audio source, with its pitch and
// volume. Only factories are public, so nothing that includes this header
// sees an OpenAL header.
#include <cstdint>
#include <memory>
#include <span>

#include "engine/AudioBackend.h"

namespace engine::openal {

// The system's default sound device. Where none can be opened, Open returns
// false with one line saying so, and Sync does nothing: the game plays silent.
std::unique_ptr<AudioBackend> CreateAudio();

// Mixes into memory instead of a device (OpenAL Soft's loopback): needs no
// sound card, so tests can listen to what the game plays.
class LoopbackAudio : public AudioBackend {
public:
    // The next out.size() samples of the mix: mono, 16 bit, at sampleRate().
    virtual void Render(std::span<int16_t> out) = 0;
    virtual int sampleRate() const = 0;
    // AL sources held, one per audio source still in the frame.
    virtual int voiceCount() const = 0;
};

std::unique_ptr<LoopbackAudio> CreateLoopbackAudio(int sampleRate = 44100);

}  // namespace engine::openal
