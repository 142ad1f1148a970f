#include "engine/ui/UI.h"

#include "engine/GameObject.h"
#include "engine/Scene.h"

namespace engine {

bool UIButton::Click(Scene& scene, const std::string& objectName) {
    GameObject* object = scene.Find(objectName);
    if (!object || !object->activeInHierarchy()) return false;
    auto* button = object->GetComponent<UIButton>();
    if (!button || !button->enabled() || !button->onClick) return false;
    button->onClick();
    return true;
}

}  // namespace engine
