#pragma once
// The AL sources and buffers behind one context: one AL source per audio
// source, one AL buffer per clip (uploaded on its first play and kept while
// the clip lives). Every call needs the owning context current.
#include <AL/al.h>

#include <memory>
#include <unordered_map>

#include "engine/audio/AudioFrame.h"

namespace engine::openal {

class OpenAlVoices {
public:
    OpenAlVoices() = default;
    ~OpenAlVoices();
    OpenAlVoices(const OpenAlVoices&) = delete;
    OpenAlVoices& operator=(const OpenAlVoices&) = delete;

    // Brings the voices in line with the frame: new play counts start their
    // clip from the beginning, sources missing from the frame are stopped and freed.
    void Sync(const AudioFrame& frame);

    int voiceCount() const { return static_cast<int>(voices_.size()); }
    int bufferCount() const { return static_cast<int>(buffers_.size()); }

private:
    struct Voice {
        ALuint source = 0;  // 0: the device had no source to spare; the voice stays mute
        std::shared_ptr<AudioClip> clip;  // attached; held so its buffer outlives the attachment
        ALuint buffer = 0;
        int playCount = 0;  // the source's count at the last start; a new source counts from 0
        float pitch = -1;   // last values handed to AL (-1: none yet)
        float volume = -1;
        unsigned seenAt = 0;  // last Sync that listed the source
    };
    struct Buffer {
        std::weak_ptr<AudioClip> clip;  // tells a live clip from a freed one at the same address
        ALuint buffer = 0;              // 0: the clip has nothing to play
    };

    void Update(Voice& voice, const AudioVoice& wanted);
    void Start(Voice& voice, const std::shared_ptr<AudioClip>& clip);
    ALuint BufferFor(const std::shared_ptr<AudioClip>& clip);
    void FreeUnseen();
    void FreeDeadBuffers();
    static void Free(Voice& voice);

    std::unordered_map<const void*, Voice> voices_;
    std::unordered_map<const AudioClip*, Buffer> buffers_;
    unsigned syncs_ = 0;
    bool detached_ = false;  // a clip left a voice this Sync: look for buffers nobody needs
};

}  // namespace engine::openal
