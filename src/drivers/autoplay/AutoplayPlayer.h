#pragma once
// What plays a headless or autoplayed run: the bot, or a person model. Both
// are the finger's input source and say how long they have been waiting for a
// window to shoot through.
#include "engine/Input.h"

namespace glowshot {

class AutoplayPlayer : public engine::InputSource {
public:
    // Game seconds spent so far waiting for a window for the next shot; 0 while
    // not waiting (firing, or play stopped).
    virtual double WaitingSeconds() const = 0;

    int bonusPresses = 0;
    int impatientShots = 0;  // fired after giving up on a window
};

}  // namespace glowshot
