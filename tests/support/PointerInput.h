#pragma once
// A window's pointer for tests: presses and releases at window pixels, each
// seen by the next sampled frame, as a mouse or a finger would give them.
#include <optional>

#include "engine/HostLoop.h"
#include "engine/Input.h"

namespace testing_support {

class PointerInput : public engine::InputSource {
public:
    void Press(engine::Vector3 at) { down_ = at; }
    void Release(engine::Vector3 at) { up_ = at; }
    // The back button (Escape), seen by the next sampled frame.
    void Back() { back_ = true; }

    engine::InputFrame Sample() override {
        engine::InputFrame f;
        f.pointerPosition = position_;
        f.pointerPositioned = true;
        if (down_) {
            f.pointerDown = true;
            held_ = true;
            f.pointerPosition = *down_;
        }
        if (up_) {
            f.pointerUp = true;
            held_ = false;
            f.pointerPosition = *up_;
        }
        f.pointerHeld = held_ || f.pointerDown;
        f.cancelDown = back_;
        position_ = f.pointerPosition;
        down_.reset();
        up_.reset();
        back_ = false;
        return f;
    }

private:
    std::optional<engine::Vector3> down_, up_;
    engine::Vector3 position_{0, 0, 0};
    bool held_ = false;
    bool back_ = false;
};

inline engine::Vector3 CentreOf(const engine::Rect& r) {
    return engine::Vector3(r.x + r.width / 2, r.y + r.height / 2, 0);
}

}  // namespace testing_support
