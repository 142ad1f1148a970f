#include "engine/Gui.h"

namespace engine {

bool GUI::Button(Rect rect, const std::string& text) {
    laying_.push_back({Item::Kind::Button, rect, text});
    if (pressHit_ || pressing_.empty() || pressing_ != text) return false;
    pressHit_ = true;  // one press presses one button
    return true;
}

void GUI::Label(Rect rect, const std::string& text) { laying_.push_back({Item::Kind::Label, rect, text}); }

void GUI::Press(const std::string& text) { queued_ = text; }

void GUI::BeginPass() {
    laying_.clear();
    pressing_ = std::move(queued_);
    queued_.clear();
    pressHit_ = false;
}

void GUI::EndPass() {
    shown_.swap(laying_);
    if (!pressing_.empty()) lastPressHit_ = pressHit_;
    pressing_.clear();
}

}  // namespace engine
