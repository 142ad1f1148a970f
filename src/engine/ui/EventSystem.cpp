/*
 * Turns pointer input into at most one held button and a click on release. Update asks ButtonAt
 * for the button at the pointer and passes it to Press, which moves pressed_ and the buttons' own
 * pressed flags together.
 */
#include "engine/ui/EventSystem.h"

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/Screen.h"
#include "engine/ui/UI.h"
#include "engine/ui/UILayout.h"

namespace engine {

namespace {

bool TakesPointer(const GameObject& object) {
    const auto* image = object.GetComponent<UIImage>();
    if (image && image->enabled() && image->raycastTarget) return true;
    const auto* text = object.GetComponent<UIText>();
    return text && text->enabled() && text->raycastTarget;
}

}  // namespace

void EventSystem::Update() {
    const InputFrame& in = Input::frame();
    if (!in.pointerPositioned) {
        if (in.pointerUp) Press(nullptr);
        return;
    }
    // Down is handled before up, so a tap that starts and ends within one frame still clicks.
    if (in.pointerDown) Press(ButtonAt(in.pointerPosition));
    if (in.pointerUp) {
        UIButton* pressed = pressed_.get();
        const bool same = pressed && ButtonAt(in.pointerPosition) == pressed;
        // The press is cleared before Click, so the button's action already sees it released.
        Press(nullptr);
        if (same) pressed->Click();
    }
}

void EventSystem::OnDisable() { Press(nullptr); }

void EventSystem::Press(UIButton* button) {
    if (UIButton* old = pressed_.get()) old->pressed = false;
    pressed_ = button;
    if (button) button->pressed = true;
}

UIButton* EventSystem::ButtonAt(Vector3 screenPoint) const {
    const Vector3 p = Screen::ScreenToCanvas(screenPoint);
    if (p.x < 0 || p.y < 0 || p.x >= Screen::kCanvasWidth || p.y >= Screen::kCanvasHeight) return nullptr;  // the bars
    GameObject* top = nullptr;
    UILayout::ForEachShown(scene(), [&](const UINode& node) {
        // Later nodes overwrite earlier ones, which leaves the last match in draw order.
        if (node.alpha > 0 && TakesPointer(*node.object) && node.rect.Contains(p.x, p.y)) top = node.object;
    });
    // A label inside a button finds that button through its parents.
    for (GameObject* o = top; o; o = o->parent()) {
        if (auto* button = o->GetComponent<UIButton>(); button && button->enabled()) return button;
    }
    return nullptr;
}

}  // namespace engine
