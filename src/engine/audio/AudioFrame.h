#pragma once
// The scene's audio sources as one frame hears them: a backend keeps one voice
// per source and restarts it whenever the source's play count moves on. A
// source missing from a frame is gone: its voice stops and is forgotten.
#include <memory>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace engine {

struct AudioVoice {
    const void* source = nullptr;  // identity of the audio source, stable while it lives
    std::shared_ptr<AudioClip> clip;
    float pitch = 1;
    float volume = 1;
    int playCount = 0;  // a new value means "play from the beginning"
};

struct AudioFrame {
    std::vector<AudioVoice> voices;
};

}  // namespace engine
