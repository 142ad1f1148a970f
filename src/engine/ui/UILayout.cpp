/*
 * Computes where UI objects stand on the reference canvas. Place resolves one object against its
 * parent's rectangle and returns a local rectangle plus a mapping to the canvas; Walk hands both
 * down the tree, multiplying opacity on the way, and calls the visitor with the canvas result.
 * CanvasRect repeats the same placement along a single chain of parents, so it agrees with the
 * walks.
 */
#include "engine/ui/UILayout.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/Screen.h"
#include "engine/ui/UI.h"

namespace engine {

namespace {

// Canvas point = offset + scale × local point: the scales and pivots above an object.
struct Mapping {
    glm::vec2 offset{0, 0};
    glm::vec2 scale{1, 1};
};

const Rect kCanvas{0, 0, Screen::kCanvasWidth, Screen::kCanvasHeight};

struct Placed {
    Rect rect;        // in the parent's local frame
    Mapping mapping;  // this object's local frame to the canvas
};

// An object's rectangle inside its parent's, and the mapping its children inherit.
Placed Place(const GameObject& object, const Rect& parent, const Mapping& parentMapping) {
    // Without a UIRect the object takes over its parent's rectangle and scales about its centre.
    Rect r = parent;
    glm::vec2 pivotPoint{parent.x + parent.width / 2, parent.y + parent.height / 2};
    if (const auto* ui = object.GetComponent<UIRect>()) {
        const float left = parent.x + ui->anchorMin.x * parent.width;
        const float right = parent.x + ui->anchorMax.x * parent.width;
        // Anchors count up from the bottom while y runs down: in a parent at y 0 and 1920 high,
        // anchorMin.y 0 gives bottom 1920.
        const float bottom = parent.y + (1 - ui->anchorMin.y) * parent.height;  // y down from here on
        const float top = parent.y + (1 - ui->anchorMax.y) * parent.height;
        r.width = right - left + ui->sizeDelta.x;
        r.height = bottom - top + ui->sizeDelta.y;
        pivotPoint.x = left + (right - left) * ui->pivot.x + ui->anchoredPosition.x;
        pivotPoint.y = bottom - (bottom - top) * ui->pivot.y - ui->anchoredPosition.y;
        r.x = pivotPoint.x - r.width * ui->pivot.x;
        // r.y is the top edge but the pivot fraction starts at the bottom, so a height of 100 with
        // pivot.y 0 puts the top 100 above the pivot point.
        r.y = pivotPoint.y - r.height * (1 - ui->pivot.y);
    }
    const Vector3 s3 = object.transform.localScale();
    const glm::vec2 s{s3.x, s3.y};
    Placed placed;
    placed.rect = r;
    // Keeps the pivot still under scaling: with scale 0.5 and the pivot at 100 the offset is 50,
    // and 50 + 0.5 × 100 is 100 again.
    placed.mapping.offset = parentMapping.offset + parentMapping.scale * (pivotPoint * (glm::vec2(1, 1) - s));
    placed.mapping.scale = parentMapping.scale * s;
    return placed;
}

Rect OnCanvas(const Rect& r, const Mapping& m) {
    return Rect{m.offset.x + m.scale.x * r.x, m.offset.y + m.scale.y * r.y, m.scale.x * r.width,
                m.scale.y * r.height};
}

float OwnAlpha(const GameObject& object) {
    const auto* group = object.GetComponent<UIGroup>();
    return group && group->enabled() ? group->alpha : 1.0f;
}

// Visits the objects shown under object, or (hidden) those switched off or under one.
void Walk(GameObject& object, const Rect& parent, const Mapping& parentMapping, float parentAlpha,
          const std::function<void(const UINode&)>& visit, bool hidden = false, bool underHidden = false) {
    if (object.destroyPending()) return;
    const bool off = underHidden || !object.activeSelf();
    // The walk for shown objects can drop this subtree whole; the walk for hidden ones must also
    // pass through shown parents to reach children that are off.
    if (off && !hidden) return;
    const Placed placed = Place(object, parent, parentMapping);
    if (placed.mapping.scale.x == 0 || placed.mapping.scale.y == 0) return;
    const float alpha = parentAlpha * OwnAlpha(object);
    if (off == hidden) visit(UINode{&object, OnCanvas(placed.rect, placed.mapping), alpha, placed.mapping.scale.y});
    // Children get the local rectangle, not the canvas one, because the mapping already carries
    // the scale and would otherwise apply it twice.
    for (GameObject* child : object.children()) Walk(*child, placed.rect, placed.mapping, alpha, visit, hidden, off);
}

void WalkCanvases(const Scene& scene, const std::function<void(const UINode&)>& visit, bool hidden) {
    for (UICanvas* canvas : UILayout::Canvases(scene)) {
        GameObject& root = *canvas->gameObject;
        // A canvas that is off is skipped in both walks, so its objects count neither as shown nor
        // as hidden.
        if (!root.activeSelf() || !canvas->enabled()) continue;
        // The canvas itself is the whole reference screen, whatever its own rect says.
        const float alpha = OwnAlpha(root);
        if (!hidden) visit(UINode{&root, kCanvas, alpha, 1});
        for (GameObject* child : root.children()) Walk(*child, kCanvas, Mapping{}, alpha, visit, hidden);
    }
}

}  // namespace

std::vector<UICanvas*> UILayout::Canvases(const Scene& scene) {
    std::vector<UICanvas*> canvases;
    for (const auto& o : scene.objects()) {
        if (o->parent() || o->destroyPending()) continue;
        if (auto* canvas = o->GetComponent<UICanvas>()) canvases.push_back(canvas);
    }
    // The sort must be stable, so that canvases of equal sortingOrder keep their order in the
    // scene.
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](const UICanvas* a, const UICanvas* b) { return a->sortingOrder < b->sortingOrder; });
    return canvases;
}

void UILayout::ForEachShown(const Scene& scene, const std::function<void(const UINode&)>& visit) {
    WalkCanvases(scene, visit, false);
}

void UILayout::ForEachHidden(const Scene& scene, const std::function<void(const UINode&)>& visit) {
    WalkCanvases(scene, visit, true);
}

Rect UILayout::CanvasRect(const GameObject& object) {
    std::vector<const GameObject*> chain;  // the object up to, not including, its canvas
    // Collected upwards, then placed from the top down, since each placement needs its parent's
    // result. For a canvas object the chain is empty and the whole canvas is returned.
    for (const GameObject* o = &object; o && !o->GetComponent<UICanvas>(); o = o->parent()) chain.push_back(o);
    Rect parent = kCanvas;
    Mapping mapping;
    Rect onCanvas = kCanvas;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const Placed placed = Place(**it, parent, mapping);
        onCanvas = OnCanvas(placed.rect, placed.mapping);
        parent = placed.rect;
        mapping = placed.mapping;
    }
    return onCanvas;
}

}  // namespace engine
