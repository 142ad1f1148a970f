#pragma once
// The one-finger input as a frame sees it, sampled once at the frame start
// from the current source (window events, or a script when headless).
#include <string_view>

#include "engine/Math.h"

namespace engine {

struct InputFrame {
    bool pointerDown = false;  // pressed this frame
    bool pointerUp = false;    // released this frame
    bool pointerHeld = false;
    Vector3 pointerPosition{0, 0, 0};  // window pixels, top-left origin
    bool pointerPositioned = false;    // a real pointer (mouse, touch) is over the window; scripted taps have none
    bool cancelDown = false;   // Escape, the phone's back button
    bool spaceUp = false;

    // A platform's pointer events, in window pixels.
    void PointerAt(float x, float y) {
        pointerPosition = Vector3(x, y, 0);
        pointerPositioned = true;
    }
    void PointerPressed(float x, float y) {
        PointerAt(x, y);
        pointerDown = true;
        pointerHeld = true;
    }
    void PointerReleased(float x, float y) {
        PointerAt(x, y);
        pointerUp = true;
        pointerHeld = false;
    }
};

class InputSource {
public:
    virtual ~InputSource() = default;
    virtual InputFrame Sample() = 0;
};

class Input {
public:
    static bool GetMouseButtonDown(int button) { return button == 0 && frame_.pointerDown; }
    static bool GetMouseButtonUp(int button) { return button == 0 && frame_.pointerUp; }
    static bool GetMouseButton(int button) { return button == 0 && frame_.pointerHeld; }
    static bool GetButtonDown(std::string_view name) { return name == "Cancel" && frame_.cancelDown; }
    static bool GetKeyUpSpace() { return frame_.spaceUp; }
    static Vector3 mousePosition() { return frame_.pointerPosition; }

    static void SetSource(InputSource* source) { source_ = source; }
    static InputSource* source() { return source_; }
    // Samples the source into this frame's state; no source means no input.
    static void Sample() { frame_ = source_ ? source_->Sample() : InputFrame{}; }
    static const InputFrame& frame() { return frame_; }
    static void Reset() {
        source_ = nullptr;
        frame_ = {};
    }

private:
    static inline InputSource* source_ = nullptr;
    static inline InputFrame frame_{};
};

// Headless input: what is queued shows up in the next sampled frame.
class ScriptedInput : public InputSource {
public:
    void Press() { pendingDown_ = true; held_ = true; }
    void Release() { pendingUp_ = true; held_ = false; }
    void Tap() { pendingDown_ = true; pendingUp_ = true; }
    void Cancel() { pendingCancel_ = true; }
    bool held() const { return held_; }

    InputFrame Sample() override {
        InputFrame f;
        f.pointerDown = pendingDown_;
        f.pointerUp = pendingUp_;
        f.pointerHeld = held_ || pendingDown_;
        f.cancelDown = pendingCancel_;
        pendingDown_ = pendingUp_ = pendingCancel_ = false;
        return f;
    }

private:
    bool held_ = false, pendingDown_ = false, pendingUp_ = false, pendingCancel_ = false;
};

}  // namespace engine
