/*
 * Runs the button and label pass on shared static state. BeginPass takes the queued press and the
 * pointer's release, the Button calls test themselves against both, and EndPass publishes the
 * finished layout by swapping lists, so items() shows no half-built pass.
 */
#include "engine/Gui.h"

#include "engine/Input.h"

namespace engine {

bool GUI::Button(Rect rect, const std::string& text) {
    laying_.push_back({Item::Kind::Button, rect, text});
    if (pressHit_) return false;
    const bool clicked = releasing_ && rect.Contains(pointerDownAt_.x, pointerDownAt_.y) &&
                         rect.Contains(releaseAt_.x, releaseAt_.y);
    // The empty check keeps a button without text from firing when nothing is queued.
    if (!clicked && (pressing_.empty() || pressing_ != text)) return false;
    pressHit_ = true;  // one press presses one button
    return true;
}

void GUI::Label(Rect rect, const std::string& text) { laying_.push_back({Item::Kind::Label, rect, text}); }

void GUI::Press(const std::string& text) { queued_ = text; }

void GUI::Reset() {
    laying_.clear();
    shown_.clear();
    queued_.clear();
    pressing_.clear();
    pressHit_ = lastPressHit_ = false;
    pointerIsDown_ = releasing_ = false;
}

void GUI::BeginPass() {
    laying_.clear();
    pressing_ = std::move(queued_);
    queued_.clear();
    pressHit_ = false;
    // The window's pointer: a press inside a button and its release inside the same one.
    const InputFrame& in = Input::frame();
    releasing_ = false;
    if (!in.pointerPositioned) {
        // Ends the press even without a position, so a later release cannot pair with an old
        // press.
        if (in.pointerUp) pointerIsDown_ = false;
        return;
    }
    if (in.pointerDown) {
        pointerIsDown_ = true;
        pointerDownAt_ = in.pointerPosition;
    }
    if (in.pointerUp && pointerIsDown_) {
        releasing_ = true;
        releaseAt_ = in.pointerPosition;
        pointerIsDown_ = false;
    }
}

void GUI::EndPass() {
    shown_.swap(laying_);
    // Updated only when a press was queued, so the answer outlasts idle passes.
    if (!pressing_.empty()) lastPressHit_ = pressHit_;
    pressing_.clear();
}

}  // namespace engine
