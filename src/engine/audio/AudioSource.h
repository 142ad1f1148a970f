#pragma once
// Plays one clip. Playing a source that is still playing starts it again
// from the beginning. The null backend only records the plays.
#include <memory>

#include "engine/Component.h"
#include "engine/audio/AudioClip.h"

namespace engine {

class AudioSource : public Component {
public:
    std::shared_ptr<AudioClip> clip;
    float pitch = 1;
    float volume = 1;

    void Play();
    bool isPlaying() const;
    int playCount() const { return playCount_; }

private:
    int playCount_ = 0;
    double startedAt_ = -1;
};

}  // namespace engine
