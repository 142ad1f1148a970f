#pragma once
// A template builds an object tree and wires its references; it also knows
// the rotation its root is made with.
#include <functional>
#include <string>

#include "engine/Math.h"

namespace engine {

class GameObject;
class Scene;

struct Template {
    std::string name;
    Quaternion rotation = kIdentity;
    std::function<GameObject&(Scene&)> build;
};

}  // namespace engine
