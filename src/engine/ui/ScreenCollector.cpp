/*
 * Turns the laid-out UI tree into flat lists of draw items, refilling the caller's ScreenFrame in
 * place. UILayout supplies each object's canvas rectangle, opacity and scale; BaseItem makes the
 * part that an image and a text share, and CollectScreen and TextItem add the rest. An object can
 * yield two items, its image first so that its text lands on top. The layout is walked twice, for
 * shown and then for hidden objects.
 */
#include "engine/ui/ScreenCollector.h"

#include "engine/GameObject.h"
#include "engine/Gui.h"
#include "engine/Scene.h"
#include "engine/Screen.h"
#include "engine/ui/ScreenFrame.h"
#include "engine/ui/UI.h"
#include "engine/ui/UILayout.h"

namespace engine {

namespace {

Color Faded(Color c, float alpha) {
    c.a *= alpha;
    return c;
}

// The node's text as drawn, or false when it draws none.
bool TextItem(const UINode& node, const ScreenItem& base, ScreenItem& item) {
    const auto* text = node.object->GetComponent<UIText>();
    if (!text || !text->enabled() || text->text.empty()) return false;
    item = base;
    item.kind = ScreenItem::Kind::Text;
    item.color = Faded(text->color, node.alpha);
    item.text = text->text;
    // The node's scale and the canvas scale both apply: size 64 on a node scaled by 0.5, at a
    // canvas scale of 0.5, gives 16 pixels.
    item.fontSize = text->fontSize * node.scale * Screen::canvasScale();
    item.alignment = text->alignment;
    item.glow = text->glow;
    return item.color.a > 0;
}

ScreenItem BaseItem(const UINode& node) {
    const GameObject& o = *node.object;
    const auto* button = o.GetComponent<UIButton>();
    ScreenItem base;
    base.rect = Screen::CanvasToScreen(node.rect);
    base.object = o.name;
    // An enabled button with no action bound is not marked as a button.
    base.button = button && button->enabled() && button->onClick;
    base.pressed = button && button->pressed;
    return base;
}

}  // namespace

void CollectScreen(const Scene& scene, ScreenFrame& out) {
    out.items.clear();
    UILayout::ForEachShown(scene, [&](const UINode& node) {
        if (node.alpha <= 0) return;
        const GameObject& o = *node.object;
        const auto* image = o.GetComponent<UIImage>();
        const auto* text = o.GetComponent<UIText>();
        if (!(image && image->enabled()) && !(text && text->enabled() && !text->text.empty())) return;
        const ScreenItem base = BaseItem(node);
        if (image && image->enabled()) {
            ScreenItem item = base;
            item.kind = ScreenItem::Kind::Image;
            item.color = Faded(image->color, node.alpha);
            item.sprite = image->sprite;
            item.glow = image->glow;
            item.fillMethod = image->fillMethod;
            item.fillAmount = image->fillAmount;
            if (item.color.a > 0) out.items.push_back(std::move(item));
        }
        ScreenItem item;
        if (TextItem(node, base, item)) out.items.push_back(std::move(item));
    });
    out.waiting.clear();
    UILayout::ForEachHidden(scene, [&](const UINode& node) {
        // The visitor cannot stop the walk, so once the list is full the remaining nodes return
        // here.
        if (out.waiting.size() >= ScreenFrame::kMostWaiting || node.alpha <= 0) return;
        const auto* text = node.object->GetComponent<UIText>();
        if (!text || text->glow <= 0) return;
        ScreenItem item;
        if (TextItem(node, BaseItem(node), item)) out.waiting.push_back(std::move(item));
    });
    out.gui = GUI::items();
}

}  // namespace engine
