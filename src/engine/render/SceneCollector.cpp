#include "engine/render/SceneCollector.h"

#include "engine/Scene.h"
#include "engine/backends/SceneFrame.h"

namespace engine {

void CollectScene(const Scene&, SceneFrame& out) { out.meshes.clear(); }

}  // namespace engine
