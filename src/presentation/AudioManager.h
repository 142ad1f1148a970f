#pragma once
// Named sounds. Still partial: it counts what was asked to play, by name; the
// clips, sources and the sound switch come with the sound work.
#include <map>
#include <string>

#include "game/EngineTypes.h"
#include "game/SingleInstance.h"

namespace glowshot {

class AudioManager : public SingleInstance<AudioManager> {
public:
    std::string lastPlayed;

    void Play(const std::string& soundName);
    int PlayedCount(const std::string& soundName) const;
    int TotalPlayed() const { return total; }

private:
    std::map<std::string, int, std::less<>> counts;
    int total = 0;
};

}  // namespace glowshot
