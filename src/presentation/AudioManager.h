#pragma once
// Named sounds. Still partial: it records what was asked to play; the clips,
// sources and the sound switch come with the sound work.
#include <string>
#include <vector>

#include "game/EngineTypes.h"
#include "game/SingleInstance.h"

namespace glowshot {

class AudioManager : public SingleInstance<AudioManager> {
public:
    std::vector<std::string> played;

    void Play(const std::string& soundName) { played.push_back(soundName); }
    int PlayedCount(const std::string& soundName) const;
};

}  // namespace glowshot
