#pragma once
// The screen UI model as plain data: texts, images with a fill amount and a
// sprite, groups with an opacity (their scale is the object's), anchored
// positions in pixels, and buttons whose click actions the scene binds. The
// window backend draws them; headless runs click a button by its object's name.
#include <functional>
#include <string>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

class Scene;

class UIText : public Component {
public:
    std::string text;
};

class UIImage : public Component {
public:
    float fillAmount = 1;  // 0 to 1
    std::string sprite;
};

// A screen group: opacity for everything under it.
class UIGroup : public Component {
public:
    float alpha = 1;
};

class UIRect : public Component {
public:
    Vector3 anchoredPosition{0, 0, 0};  // pixels
};

class UIButton : public Component {
public:
    std::function<void()> onClick;

    // Clicks the button on the object of that name, only when it and its
    // parents are active; false when there is no such live button.
    static bool Click(Scene& scene, const std::string& objectName);
};

}  // namespace engine
