#pragma once
// Gathers the scene's audio sources for the audio backend.
namespace engine {

class Scene;
struct AudioFrame;

void CollectAudio(const Scene& scene, AudioFrame& out);

}  // namespace engine
