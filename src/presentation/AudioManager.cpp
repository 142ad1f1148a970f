#include "presentation/AudioManager.h"

namespace glowshot {

void AudioManager::Play(const std::string& soundName) {
    lastPlayed = soundName;
    ++counts[soundName];
    ++total;
}

int AudioManager::PlayedCount(const std::string& soundName) const {
    auto it = counts.find(soundName);
    return it == counts.end() ? 0 : it->second;
}

}  // namespace glowshot
