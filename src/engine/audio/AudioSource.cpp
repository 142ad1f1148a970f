/*
 * Tracks plays against game time, with no word from the sound device.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>

#include "engine/Time.h"

namespace engine {

void AudioSource::Awake() { live_.push_back(this); }

AudioSource::~AudioSource() { std::erase(live_, this); }

void AudioSource::Play() {
    ++playCount_;
    startedAt_ = Time::timePrecise();
}

bool AudioSource::isPlaying() const {
    // A negative startedAt_ means never played. Pitch 2 halves the playing time.
    if (!clip || startedAt_ < 0 || pitch <= 0) return false;
    return Time::timePrecise() < startedAt_ + clip->length() / pitch;
}

}  // namespace engine
