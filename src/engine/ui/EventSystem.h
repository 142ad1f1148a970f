#pragma once
// Clicks by pointer position, as a phone does: the pointer going down over a
// button presses it, and coming up over the same button clicks it. The
// button is the one under the topmost graphic that takes the pointer, over
// every canvas, so a pop-up's backdrop keeps the buttons beneath it from
// being clicked. Scripted taps carry no position and click nothing; those
// runs click by name (UIButton::Click).
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Object.h"

namespace engine {

class UIButton;

class EventSystem : public Component {
public:
    void Update() override;
    void OnDisable() override;

    // The button a pointer at this window point would press, or null.
    UIButton* ButtonAt(Vector3 screenPoint) const;
    UIButton* pressedButton() const { return pressed_.get(); }

private:
    void Press(UIButton* button);

    Ref<UIButton> pressed_;
};

}  // namespace engine
