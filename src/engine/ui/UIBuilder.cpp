/*
 * Builds UI objects in code by creating an object under a parent, giving it a rect and filling in
 * its components. Each function returns a reference, so the caller can set whatever the arguments
 * leave out.
 */
#include "engine/ui/UIBuilder.h"

#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/ui/UI.h"

namespace engine::UIBuilder {

GameObject& Node(Scene& scene, const char* name, GameObject& parent) {
    GameObject& o = scene.CreateObject(name, &parent);
    o.AddComponent<UIRect>();
    return o;
}

// The object must already carry a UIRect, as one from Node does, because the pointer is
// dereferenced unchecked.
UIRect& RectOf(GameObject& object) { return *object.GetComponent<UIRect>(); }

UIText& Text(Scene& scene, const char* name, GameObject& parent, glm::vec2 anchor, Vector3 at, glm::vec2 box, float size,
             Color color, const char* text, float glow) {
    GameObject& o = Node(scene, name, parent);
    RectOf(o).Place(anchor, box, at);
    auto& t = o.AddComponent<UIText>();
    t.text = text;
    t.fontSize = size;
    t.color = color;
    t.glow = glow;
    return t;
}

UIImage& Image(GameObject& object, Color color, const char* sprite, float glow) {
    auto& image = object.AddComponent<UIImage>();
    image.color = color;
    image.sprite = sprite;
    image.glow = glow;
    return image;
}

}  // namespace engine::UIBuilder
