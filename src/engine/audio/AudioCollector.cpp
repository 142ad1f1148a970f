#include "engine/audio/AudioCollector.h"

#include "engine/Scene.h"
#include "engine/audio/AudioSource.h"
#include "engine/backends/AudioFrame.h"

namespace engine {

void CollectAudio(const Scene& scene, AudioFrame& out) {
    out.voices.clear();
    for (const auto& object : scene.objects()) {
        for (const auto& component : object->components()) {
            if (auto* source = dynamic_cast<const AudioSource*>(component.get())) {
                out.voices.push_back({source, source->clip, source->pitch, source->volume, source->playCount()});
            }
        }
    }
}

}  // namespace engine
