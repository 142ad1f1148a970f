#pragma once
// The immediate-mode interface: components lay out buttons and labels in
// OnGUI, their rectangles in window pixels (top-left origin); a window
// backend draws them. A button is pressed by a positioned pointer that went
// down and came up inside it, or, headless, by its text.
#include <string>
#include <vector>

#include "engine/Math.h"

namespace engine {

class GUI {
public:
    struct Item {
        enum class Kind { Button, Label } kind;
        Rect rect;
        std::string text;
    };

    // True in the pass where the button is pressed (the pointer's release, or a queued press).
    static bool Button(Rect rect, const std::string& text);
    static void Label(Rect rect, const std::string& text);

    // Presses the button with this text in the next pass (headless input).
    static void Press(const std::string& text);
    // Whether the last pass had a button for the press that was queued.
    static bool lastPressHit() { return lastPressHit_; }
    // What the last pass laid out.
    static const std::vector<Item>& items() { return shown_; }

    // Forgets every pass, press and pointer (a fresh process).
    static void Reset();

    // Called by the scene around the OnGUI pass.
    static void BeginPass();
    static void EndPass();

private:
    static inline std::vector<Item> laying_;
    static inline std::vector<Item> shown_;
    static inline std::string queued_;
    static inline std::string pressing_;
    static inline bool pressHit_ = false;
    static inline bool lastPressHit_ = false;
    static inline bool pointerIsDown_ = false;  // a positioned pointer went down and is not yet released
    static inline Vector3 pointerDownAt_{0, 0, 0};   // window pixels
    static inline bool releasing_ = false;           // this pass sees that pointer come up
    static inline Vector3 releaseAt_{0, 0, 0};
};

}  // namespace engine
