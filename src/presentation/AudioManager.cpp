/*
 * Plays sound effects by name. Awake gives each listed sound its own audio source, so Play has
 * nothing to start before that. The on/off preference is read there once, into canPlay, which Play
 * then checks on each call.
 */
#include "presentation/AudioManager.h"

#include "engine/audio/AudioSource.h"

namespace glowshot {

void AudioManager::Awake() {
    // Any stored value but 1 means sound off.
    canPlay = PlayerPrefs::GetInt(kCanPlaySoundKey, 1) == 1 ? 1 : 0;
    SingleInstance::Awake();
    for (Sound& s : sounds) {
        s.source = &gameObject->AddComponent<AudioSource>();
        s.source->clip = s.clip;
        s.source->pitch = s.pitch;
        s.source->volume = s.volume;
    }
}

void AudioManager::Play(const std::string& name) {
    if (canPlay == 0) return;
    for (Sound& s : sounds) {
        // The first entry with the name wins, and an unknown name is ignored.
        if (s.name == name) {
            if (s.source) s.source->Play();
            return;
        }
    }
}

int AudioManager::PlayedCount(const std::string& name) const {
    for (const Sound& s : sounds) {
        if (s.name == name) return s.source ? s.source->playCount() : 0;
    }
    return 0;
}

}  // namespace glowshot
