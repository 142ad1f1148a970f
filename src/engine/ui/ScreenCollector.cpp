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

}  // namespace

void CollectScreen(const Scene& scene, ScreenFrame& out) {
    out.items.clear();
    UILayout::ForEachShown(scene, [&](const UINode& node) {
        if (node.alpha <= 0) return;
        const GameObject& o = *node.object;
        const auto* image = o.GetComponent<UIImage>();
        const auto* text = o.GetComponent<UIText>();
        if (!(image && image->enabled()) && !(text && text->enabled() && !text->text.empty())) return;
        const Rect rect = Screen::CanvasToScreen(node.rect);
        const auto* button = o.GetComponent<UIButton>();
        ScreenItem base;
        base.rect = rect;
        base.object = o.name;
        base.button = button && button->enabled() && button->onClick;
        base.pressed = button && button->pressed;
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
        if (text && text->enabled() && !text->text.empty()) {
            ScreenItem item = base;
            item.kind = ScreenItem::Kind::Text;
            item.color = Faded(text->color, node.alpha);
            item.text = text->text;
            item.fontSize = text->fontSize * node.scale * Screen::canvasScale();
            item.alignment = text->alignment;
            item.glow = text->glow;
            if (item.color.a > 0) out.items.push_back(std::move(item));
        }
    });
    out.gui = GUI::items();
}

}  // namespace engine
