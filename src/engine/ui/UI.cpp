/*
 * Places UI rectangles in their parents and runs button actions, directly or by object name. Both
 * ways of clicking pass through Live, so a button without an action refuses the click.
 */
#include "engine/ui/UI.h"

#include "engine/GameObject.h"
#include "engine/Scene.h"

namespace engine {

UIRect& UIRect::Place(glm::vec2 anchor, glm::vec2 size, Vector3 position) {
    anchorMin = anchorMax = anchor;
    sizeDelta = size;
    anchoredPosition = position;
    return *this;
}

UIRect& UIRect::Stretch(float inset) {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    pivot = {0.5f, 0.5f};
    // An inset of 10 gives -20, which the central pivot splits into 10 off each side.
    sizeDelta = {-2 * inset, -2 * inset};
    anchoredPosition = {0, 0, 0};
    return *this;
}

bool UIButton::Live() const { return gameObject->activeInHierarchy() && enabled() && onClick; }

bool UIButton::Click() {
    if (!Live()) return false;
    onClick();
    return true;
}

bool UIButton::Click(Scene& scene, const std::string& objectName) {
    GameObject* object = scene.Find(objectName);
    if (!object) return false;
    auto* button = object->GetComponent<UIButton>();
    if (!button || !button->Live()) return false;
    if (clickedByName) clickedByName(objectName, false);
    button->Click();
    if (clickedByName) clickedByName(objectName, true);
    return true;
}

}  // namespace engine
