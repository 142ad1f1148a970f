/*
 * Turns each frame's list of wanted voices into AL calls, sending only what changed. Sync finds or
 * creates a voice per source, lets Update push pitch and volume and start a new play, then frees
 * the voices the frame no longer lists. Clips are uploaded by BufferFor on first play and shared
 * between voices; a voice holds its clip, so a buffer whose clip has expired is attached to no
 * source and can be deleted. The detached_ flag limits that search to Syncs in which a clip left a
 * voice.
 */
#include "engine/backends/openal/OpenAlVoices.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

namespace engine::openal {

namespace {

constexpr float kMinPitch = 0.01f;  // AL refuses pitch 0 and below

ALuint NewSource() {
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR) return 0;
    // Heard at the listener, not placed in the world: no panning, no distance fall-off.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(source, AL_ROLLOFF_FACTOR, 0);
    return source;
}

// 0.25 becomes 8191.75 and rounds to 8192; the ends are symmetric, -32767 to 32767. NaN is caught
// first because it would pass both comparisons unclamped.
int16_t ToPcm16(float sample) {
    if (std::isnan(sample)) return 0;
    const float clamped = sample < -1 ? -1 : (sample > 1 ? 1 : sample);
    return static_cast<int16_t>(std::lrint(clamped * 32767.0f));
}

ALuint Upload(const AudioClip& clip) {
    // The byte count is passed on as an int, so a clip may hold at most 1073741823 samples. A
    // result of 0 means nothing to play.
    if (clip.samples.empty() || clip.sampleRate <= 0 || clip.samples.size() > INT_MAX / sizeof(int16_t)) return 0;
    std::vector<int16_t> pcm(clip.samples.size());
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = ToPcm16(clip.samples[i]);
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR) return 0;
    alBufferData(buffer, AL_FORMAT_MONO16, pcm.data(), static_cast<ALsizei>(pcm.size() * sizeof(int16_t)),
                 clip.sampleRate);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        return 0;
    }
    return buffer;
}

}  // namespace

OpenAlVoices::~OpenAlVoices() {
    // Sources go first: AL refuses to delete a buffer that is still attached to one.
    for (auto& [id, voice] : voices_) Free(voice);
    voices_.clear();
    for (auto& [clip, b] : buffers_) {
        if (b.buffer) alDeleteBuffers(1, &b.buffer);
    }
}

void OpenAlVoices::Sync(const AudioFrame& frame) {
    ++syncs_;
    for (const AudioVoice& wanted : frame.voices) {
        auto [it, added] = voices_.try_emplace(wanted.source);
        Voice& voice = it->second;
        if (added) voice.source = NewSource();
        voice.seenAt = syncs_;
        if (voice.source) Update(voice, wanted);
    }
    // Every listed source is in the map by now, so extra entries are stale: if one of two sources
    // is replaced, the map holds 3 against 2.
    if (voices_.size() > frame.voices.size()) FreeUnseen();
    if (detached_) FreeDeadBuffers();
}

void OpenAlVoices::Update(Voice& voice, const AudioVoice& wanted) {
    // The wanted value is remembered, not the clamped one, so a steady pitch of 0 is sent once
    // rather than every frame.
    if (wanted.pitch != voice.pitch) {
        voice.pitch = wanted.pitch;
        alSourcef(voice.source, AL_PITCH, wanted.pitch > kMinPitch ? wanted.pitch : kMinPitch);
    }
    if (wanted.volume != voice.volume) {
        voice.volume = wanted.volume;
        alSourcef(voice.source, AL_GAIN, wanted.volume > 0 ? wanted.volume : 0);
    }
    // Any difference counts, and several plays between two Syncs give one start.
    if (wanted.playCount != voice.playCount) {
        voice.playCount = wanted.playCount;
        Start(voice, wanted.clip);
    }
}

void OpenAlVoices::Start(Voice& voice, const std::shared_ptr<AudioClip>& clip) {
    if (clip != voice.clip) {
        // A buffer can only change on a stopped source.
        alSourceStop(voice.source);
        detached_ = detached_ || voice.clip;
        voice.clip = clip;
        voice.buffer = clip ? BufferFor(clip) : 0;
        alSourcei(voice.source, AL_BUFFER, static_cast<ALint>(voice.buffer));
    }
    // Playing a source that is still playing starts it over from the beginning.
    if (voice.buffer) alSourcePlay(voice.source);
}

ALuint OpenAlVoices::BufferFor(const std::shared_ptr<AudioClip>& clip) {
    Buffer& cached = buffers_[clip.get()];
    // A failed upload is cached as 0 too and is not tried again while the clip lives.
    if (cached.clip.lock() == clip) return cached.buffer;
    // New, or a freed clip's address taken by another clip: nothing still holds the old buffer.
    if (cached.buffer) alDeleteBuffers(1, &cached.buffer);
    cached.clip = clip;
    cached.buffer = Upload(*clip);
    return cached.buffer;
}

void OpenAlVoices::FreeUnseen() {
    for (auto it = voices_.begin(); it != voices_.end();) {
        if (it->second.seenAt == syncs_) {
            ++it;
            continue;
        }
        Free(it->second);
        detached_ = true;
        it = voices_.erase(it);
    }
}

void OpenAlVoices::FreeDeadBuffers() {
    detached_ = false;
    for (auto it = buffers_.begin(); it != buffers_.end();) {
        if (!it->second.clip.expired()) {
            ++it;
            continue;
        }
        if (it->second.buffer) alDeleteBuffers(1, &it->second.buffer);
        it = buffers_.erase(it);
    }
}

void OpenAlVoices::Free(Voice& voice) {
    if (!voice.source) return;
    alSourceStop(voice.source);
    alSourcei(voice.source, AL_BUFFER, 0);
    alDeleteSources(1, &voice.source);
    voice.source = 0;
    voice.clip.reset();
}

}  // namespace engine::openal
