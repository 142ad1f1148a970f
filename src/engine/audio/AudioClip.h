#pragma once
// Sound data, synthesised in code: mono float samples.
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct AudioClip {
    std::string name;
    int sampleRate = 22050;
    std::vector<float> samples;

    float length() const { return sampleRate > 0 ? static_cast<float>(samples.size()) / sampleRate : 0; }

    enum class Wave { Sine, Square, Noise };
    // A tone gliding from one frequency to another, with a short fade at both ends.
    static std::shared_ptr<AudioClip> Tone(std::string name, float fromHz, float toHz, float seconds, Wave wave,
                                           float gain = 0.5f);
};

}  // namespace engine
