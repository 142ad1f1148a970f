#pragma once
// Plays one clip. Playing a source that is still playing starts it again
// from the beginning. The null backend only records the plays.
#include <memory>
#include <vector>

#include "engine/Component.h"
#include "engine/audio/AudioClip.h"

namespace engine {

class AudioSource : public Component {
public:
    ~AudioSource() override;

    std::shared_ptr<AudioClip> clip;
    float pitch = 1;
    float volume = 1;

    void Awake() override;
    void Play();
    bool isPlaying() const;
    int playCount() const { return playCount_; }

    // Every awake source of every scene, so the audio collector need not
    // search the objects each frame.
    static const std::vector<AudioSource*>& Live() { return live_; }

private:
    static inline std::vector<AudioSource*> live_;

    int playCount_ = 0;
    double startedAt_ = -1;
};

}  // namespace engine
