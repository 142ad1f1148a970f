#pragma once
// The game's sound effects by name, each with its own audio source, and the
// one switch that silences them all, kept under "CanPlaySound".
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/EngineTypes.h"
#include "engine/SingleInstance.h"

namespace engine {
class AudioSource;
}

namespace glowshot {

struct Sound {
    std::string name;  // compared exactly
    std::shared_ptr<AudioClip> clip;
    float volume = 1;  // 0 to 1
    float pitch = 1;   // 0.1 to 3
    AudioSource* source = nullptr;
};

class AudioManager : public SingleInstance<AudioManager> {
public:
    static constexpr const char* kCanPlaySoundKey = "CanPlaySound";

    explicit AudioManager(std::vector<Sound> soundList = {}) : sounds(std::move(soundList)) {}

    std::vector<Sound> sounds;
    int canPlay = 1;  // 1: sounds play; 0: none does

    void Awake() override;
    void Play(const std::string& name);

    // Plays of the sound that answers to this name (the first entry so named).
    int PlayedCount(const std::string& name) const;
};

// The two icons of the menu's sound toggle.
class SpriteManager : public SingleInstance<SpriteManager> {
public:
    SpriteManager(std::string on, std::string off) : soundOn(std::move(on)), soundOff(std::move(off)) {}
    const std::string& getSoundOnSprite() const { return soundOn; }
    const std::string& getSoundOffSprite() const { return soundOff; }

private:
    std::string soundOn;
    std::string soundOff;
};

}  // namespace glowshot
