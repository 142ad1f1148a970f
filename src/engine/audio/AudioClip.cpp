/*
 * Synthesises a clip sample by sample: a gliding phase feeds the waveform, which is then shaped by
 * an envelope and a falling volume.
 */
#include "engine/audio/AudioClip.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace engine {

std::shared_ptr<AudioClip> AudioClip::Tone(std::string name, float fromHz, float toHz, float seconds, Wave wave,
                                           float gain) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::move(name);
    const int n = std::max(1, static_cast<int>(seconds * static_cast<float>(clip->sampleRate)));
    clip->samples.resize(static_cast<size_t>(n));
    double phase = 0;
    uint32_t noise = 0x12345678u;
    const int fade = std::max(1, clip->sampleRate / 200);  // 5 ms, against clicks
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n);
        // Phase counts cycles and is summed step by step, so the glide changes pitch without jumps
        // in the wave.
        phase += (fromHz + (toHz - fromHz) * t) / clip->sampleRate;
        float v;
        switch (wave) {
            case Wave::Sine: v = static_cast<float>(std::sin(6.283185307179586 * phase)); break;
            case Wave::Square: v = std::fmod(phase, 1.0) < 0.5 ? 1.0f : -1.0f; break;
            default:
                noise = noise * 1664525u + 1013904223u;
                // The top 24 bits, scaled to the range from -1 up to just below 1.
                v = static_cast<float>(noise >> 8) / 8388608.0f - 1.0f;
        }
        // At 22050 Hz the fade is 110 samples, so sample 55 plays at half level.
        const float envelope = std::min({1.0f, static_cast<float>(i) / fade, static_cast<float>(n - i) / fade});
        clip->samples[static_cast<size_t>(i)] = v * envelope * gain * (1 - 0.7f * t);
    }
    return clip;
}

}  // namespace engine
