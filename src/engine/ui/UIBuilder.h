#pragma once
// Small building blocks for laying a canvas out in code: a UI object with its
// rect, a text placed in a box, an image. The screens and the ads overlay are
// both built from them.
#include <glm/vec2.hpp>

#include "engine/Math.h"

namespace engine {
class GameObject;
class Scene;
class UIImage;
class UIRect;
class UIText;
}  // namespace engine

namespace engine::UIBuilder {

// An object under parent carrying a rect (placed by the caller).
GameObject& Node(Scene& scene, const char* name, GameObject& parent);
UIRect& RectOf(GameObject& object);
// A text of size (canvas units) in a box, placed at `at` from its anchor.
UIText& Text(Scene& scene, const char* name, GameObject& parent, glm::vec2 anchor, Vector3 at, glm::vec2 box, float size,
             Color color, const char* text, float glow = 0);
// An image on the object: a plain rectangle, or a named shape.
UIImage& Image(GameObject& object, Color color, const char* sprite = "", float glow = 0);

}  // namespace engine::UIBuilder
