#include "engine/audio/AudioCollector.h"

#include "engine/Scene.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioFrame.h"

namespace engine {

void CollectAudio(const Scene& scene, AudioFrame& out) {
    // The vector keeps its room from frame to frame: no allocation once warm.
    out.voices.clear();
    for (const AudioSource* source : AudioSource::Live()) {
        if (&source->scene() != &scene) continue;
        out.voices.push_back({source, source->clip, source->pitch, source->volume, source->playCount()});
    }
}

}  // namespace engine
