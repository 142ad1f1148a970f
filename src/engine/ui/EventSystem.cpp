/*
 * Turns the pointer into button presses and clicks. SampleFrame does its work once a frame, called
 * from Update or from an earlier PressIsOnUI, and fixes what the pointer went down over. Update
 * then presses that button, and clicks it if the release is over it too. pressOnUI_ lasts through
 * the frame of the release and is cleared by the next sample.
 */
#include "engine/ui/EventSystem.h"

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/Screen.h"
#include "engine/Time.h"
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

// Climbs from the graphic to the nearest enabled button, so a label inside a button counts as the
// button. Disabled ones are passed over.
UIButton* ButtonOf(GameObject* target) {
    for (GameObject* o = target; o; o = o->parent()) {
        if (auto* button = o->GetComponent<UIButton>(); button && button->enabled()) return button;
    }
    return nullptr;
}

}  // namespace

void EventSystem::OnEnable() {
    if (!current_) current_ = this;
}

void EventSystem::OnDisable() {
    Press(nullptr);
    if (current_ == this) current_ = nullptr;
}

void EventSystem::OnDestroy() {
    if (current_ == this) current_ = nullptr;
}

bool EventSystem::PressIsOnUI() {
    if (!current_) return false;
    current_->SampleFrame();
    return current_->pressOnUI_;
}

void EventSystem::SampleFrame() {
    if (sampledFrame_ == Time::frameCount()) return;
    sampledFrame_ = Time::frameCount();
    if (released_) pressOnUI_ = released_ = false;
    const InputFrame& in = Input::frame();
    if (in.pointerDown) {
        GameObject* target = in.pointerPositioned ? TargetAt(in.pointerPosition) : nullptr;
        pressOnUI_ = target != nullptr;
        downOn_ = ButtonOf(target);
    }
    if (in.pointerUp) released_ = true;
}

void EventSystem::Update() {
    SampleFrame();
    const InputFrame& in = Input::frame();
    // Uses the sampled button instead of searching again, as the UI may have changed since. Coming
    // before the release, it lets a down and up in one frame click.
    if (in.pointerDown) Press(in.pointerPositioned ? downOn_.get() : nullptr);
    if (in.pointerUp) {
        UIButton* pressed = pressed_.get();
        const bool same = pressed && in.pointerPositioned && ButtonAt(in.pointerPosition) == pressed;
        // Before Click, so the button is no longer marked pressed when its action runs.
        Press(nullptr);
        if (same) pressed->Click();
    }
}

void EventSystem::Press(UIButton* button) {
    if (UIButton* old = pressed_.get()) old->pressed = false;
    pressed_ = button;
    if (button) button->pressed = true;
}

GameObject* EventSystem::TargetAt(Vector3 screenPoint) const {
    const Vector3 p = Screen::ScreenToCanvas(screenPoint);
    if (p.x < 0 || p.y < 0 || p.x >= Screen::kCanvasWidth || p.y >= Screen::kCanvasHeight) return nullptr;  // the bars
    GameObject* top = nullptr;
    UILayout::ForEachShown(scene(), [&](const UINode& node) {
        // Each match replaces the last, so the node visited latest wins.
        if (node.alpha > 0 && TakesPointer(*node.object) && node.rect.Contains(p.x, p.y)) top = node.object;
    });
    return top;
}

UIButton* EventSystem::ButtonAt(Vector3 screenPoint) const { return ButtonOf(TargetAt(screenPoint)); }

}  // namespace engine
