#pragma once
// Where a bullet fired now would meet the enemy group, as anyone watching the
// screen can tell: the bullet's path as an angle around the group's hub, the
// frames after the shot during which it is in the enemies' plane, and the
// enemies' angles on the hub. The bot and the person model both aim with it.
#include <vector>

namespace glowshot {

class LineOfFire {
public:
    // Reads the scene as it stands. False when nothing can block a shot: no
    // group, an empty group, or no bullet or contact volume to cross with.
    bool Look();

    // The angle to the nearest enemy from the bullet's path, in degrees, with
    // the hub turned to `hubAngle`.
    float Clearance(float hubAngle) const;

    float lineAngle = 0;     // degrees around the hub, measured like an enemy's slot angle
    float hubAngle = 0;      // the hub's turn as last drawn, 0..360
    float frameTime = 1.0f / 60;
    int firstFrame = 0;      // frames after the firing frame: the bullet enters the enemies' plane
    int lastFrame = 0;       // and leaves it
    std::vector<float> slots;  // each enemy's angle on the hub
};

}  // namespace glowshot
