#pragma once
// What the screen's full-canvas rectangles leave to draw. A plain rectangle
// over the whole canvas is either a veil (a panel's shade) or, nearly
// opaque, a cover (a full-screen ad's backdrop). A veil straight over the 3D
// view is cheaper folded into the view's own drawing than blended over every
// pixel again; under a cover nothing needs drawing at all: the view becomes
// the cover's flat colour.
#include <cstddef>

#include "engine/Math.h"
#include "engine/ui/ScreenFrame.h"

namespace engine {

struct ScreenCover {
    // Alpha from which a full-canvas rectangle counts as opaque: what would
    // show through it is under 5 % of its colour.
    static constexpr float kOpaqueFrom = 0.95f;

    size_t firstItem = 0;      // the screen items from here on are drawn
    bool hidesView = false;    // the 3D view is not drawn, only filled with viewColor
    Color viewColor;           // when hidden: the cover (and the veils over it), opaque
    Color veil{0, 0, 0, 0};    // otherwise: over the 3D view, as if blended over it

    // viewport: the canvas in window pixels.
    static ScreenCover Find(const ScreenFrame& screen, const Rect& viewport);
};

// c over under, both straight (not premultiplied) alpha.
Color ColorOver(const Color& c, const Color& under);

}  // namespace engine
