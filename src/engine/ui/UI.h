#pragma once
// The screen UI model as plain data: canvases, rectangles anchored in their
// parent, texts, images with a colour, a sprite and a fill, groups with an
// opacity, and buttons whose click actions the scene binds. The window backend
// draws what ScreenCollector gathers; the EventSystem clicks by pointer
// position; headless runs click a button by its object's name.
//
// Coordinates. Every canvas is the 1080 × 1920 reference portrait. A UIRect
// is placed as in the editors the game was made with:
//   - anchorMin/anchorMax are fractions of the parent's rectangle, (0, 0) its
//     bottom-left corner and (1, 1) its top-right one;
//   - pivot is a fraction of the rectangle itself, measured the same way;
//   - anchoredPosition (canvas units, y up) moves the pivot away from the
//     anchor point, so (0, 100) on a bottom anchor sits 100 units higher;
//   - sizeDelta (canvas units) is the size beyond the anchors' span; with
//     both anchors equal it is the size.
// What comes out (UILayout) is a rectangle in canvas units with the origin at
// the canvas's top-left corner and y down, as a screenshot reads; the screen
// maps it to window pixels (Screen::CanvasToScreen). Object scale (taken
// about the pivot) and group opacity multiply down the hierarchy; rotation
// is not used on screen.
#include <functional>
#include <string>

#include <glm/vec2.hpp>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

class Scene;

// The root of one screen UI tree. Canvases draw in sortingOrder, then
// creation order; a higher one is on top and takes the pointer first.
class UICanvas : public Component {
public:
    int sortingOrder = 0;
};

class UIRect : public Component {
public:
    glm::vec2 anchorMin{0.5f, 0.5f};  // parent fractions, (0, 0) bottom-left
    glm::vec2 anchorMax{0.5f, 0.5f};
    glm::vec2 pivot{0.5f, 0.5f};      // own fractions, (0, 0) bottom-left
    glm::vec2 sizeDelta{100, 100};    // canvas units beyond the anchors' span
    Vector3 anchoredPosition{0, 0, 0};  // canvas units, y up: pivot from the anchor point

    // Both anchors at one point of the parent, sized and offset from it.
    UIRect& Place(glm::vec2 anchor, glm::vec2 size, Vector3 position = {0, 0, 0});
    // Fills the parent, less an inset (canvas units) on every side.
    UIRect& Stretch(float inset = 0);
};

enum class TextAlignment { Left, Center, Right };

// Drawn in DejaVu Sans Bold, one line, vertically centred in its rectangle.
class UIText : public Component {
public:
    std::string text;
    float fontSize = 64;  // canvas units: the height of a line
    Color color = Colors::white;
    TextAlignment alignment = TextAlignment::Center;
    float glow = 0;  // 0 to 1: a soft halo in the text's colour, for the neon look
    bool raycastTarget = false;  // a label does not take the pointer from what lies under it
};

// How much of an image a fill amount shows.
enum class FillMethod {
    None,        // the whole image; fillAmount is not used
    Horizontal,  // from the left edge to fillAmount of the width (bars)
    Radial360,   // clockwise from the top, fillAmount of a full turn (the continue ring)
};

// Sprites are named shapes the drawer knows (no picture files):
//   ""           a plain rectangle
//   "rounded"    a rectangle with round corners (buttons, panels, bars)
//   "circle"     a filled disc in the rectangle
//   "ring"       a circle's outline, a tenth of its diameter thick
//   "sound-on", "sound-off"  the sound toggle's loudspeaker, with waves or crossed out
//   "play"       a triangle pointing right
//   "cross"      an X of two strokes (close buttons)
class UIImage : public Component {
public:
    Color color = Colors::white;
    std::string sprite;
    float glow = 0;  // 0 to 1: a soft halo in the image's colour around its shape
    FillMethod fillMethod = FillMethod::None;
    float fillAmount = 1;  // 0 to 1
    bool raycastTarget = true;  // takes the pointer, so what it covers cannot be clicked
};

// A screen group: opacity for everything under it.
class UIGroup : public Component {
public:
    float alpha = 1;
};

class UIButton : public Component {
public:
    std::function<void()> onClick;
    // The pointer went down on this button and has not been released (drawn darker).
    bool pressed = false;

    // Runs the action when the button and its parents are active; false otherwise.
    bool Click();
    // Clicks the button on the object of that name, only when it and its
    // parents are active; false when there is no such live button.
    static bool Click(Scene& scene, const std::string& objectName);
    // Told just before (done false) and after (true) the action of every click
    // by name: a run's recorder keeps a player model's presses, and tells the
    // player's own random draws from the button's. Null: nobody listens.
    static inline std::function<void(const std::string& objectName, bool done)> clickedByName;

private:
    bool Live() const;  // active, enabled and with an action
};

}  // namespace engine
