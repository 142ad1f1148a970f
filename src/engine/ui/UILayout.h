#pragma once
// Where the screen UI stands: walks the canvases in draw order and gives each
// shown object its rectangle on the reference canvas (top-left origin, y
// down; see UI.h for how a UIRect is anchored) and its opacity. The
// collector, the event system and the tests all read positions from here.
#include <functional>
#include <vector>

#include "engine/Math.h"

namespace engine {

class GameObject;
class Scene;
class UICanvas;

struct UINode {
    GameObject* object = nullptr;
    Rect rect;        // canvas units, top-left origin, object scale applied
    float alpha = 1;  // the product of the groups above and on the object
    float scale = 1;  // vertical scale down the hierarchy (text sizes follow it)
};

class UILayout {
public:
    // Live canvases in draw order (sortingOrder, then creation order).
    static std::vector<UICanvas*> Canvases(const Scene& scene);
    // Visits every object active in the hierarchy under the canvases, parents
    // before children, in draw order. Subtrees scaled to nothing are skipped.
    static void ForEachShown(const Scene& scene, const std::function<void(const UINode&)>& visit);
    // Visits every object switched off, or under one, on the live canvases, in
    // the same order, placed and faded as it would be if switched on now.
    static void ForEachHidden(const Scene& scene, const std::function<void(const UINode&)>& visit);
    // The rectangle of one object on the canvas, whether shown or not.
    static Rect CanvasRect(const GameObject& object);
};

}  // namespace engine
