#pragma once
// Clicks by pointer position, as a phone does: the pointer going down over a
// button presses it, and coming up over the same button clicks it. The
// button is the one under the topmost graphic that takes the pointer, over
// every canvas, so a pop-up's backdrop or a full-screen ad keeps the buttons
// beneath it from being clicked. Scripted taps carry no position and click
// nothing; those runs click by name (UIButton::Click).
//
// A press that goes down over such a graphic belongs to the screen UI from
// its pointer-down to its release (PressIsOnUI): the play field ignores it,
// so a tap on a button or on an open pop-up never fires the ship.
#include <cstdint>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Object.h"

namespace engine {

class GameObject;
class UIButton;

class EventSystem : public Component {
public:
    void OnEnable() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

    // The button a pointer at this window point would press, or null.
    UIButton* ButtonAt(Vector3 screenPoint) const;
    UIButton* pressedButton() const { return pressed_.get(); }

    // Whether this frame's press (the one going down, held or coming up now)
    // went down over the screen UI of the live event system. Where it went down
    // is judged once, on the UI as the frame found it, whoever asks first.
    static bool PressIsOnUI();

private:
    // The topmost graphic that takes the pointer at this window point, or null.
    GameObject* TargetAt(Vector3 screenPoint) const;
    // Where this frame's press went down, once a frame.
    void SampleFrame();
    void Press(UIButton* button);

    Ref<UIButton> pressed_;
    Ref<UIButton> downOn_;       // the button under this frame's pointer-down
    bool pressOnUI_ = false;     // the press in progress went down over the UI
    bool released_ = false;      // it came up in the sampled frame: the next frame starts clean
    int64_t sampledFrame_ = -1;  // Time::frameCount() of the last sample
    static inline EventSystem* current_ = nullptr;
};

}  // namespace engine
