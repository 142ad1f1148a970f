#include "game/shooting/CloseTextPool.h"

#include <cmath>

#include "engine/render/Effects.h"
#include "engine/tween/TweenManager.h"

namespace glowshot {

void CloseTextScript::ThrowText() {
    const Vector3 p = transform().position();
    const auto side = static_cast<float>(dir);
    tweens().Move(transform(), Vector3(p.x + 2 * side, p.y + 2, p.z - 2), kThrowTime);
    // The tween callbacks hold a Ref and test it, because they may run after the text is gone.
    Ref<CloseTextScript> self(this);
    tweens()
        .Value(*gameObject, 1, 0, kThrowTime,
               [self](float alpha) {
                   if (self && self->text) self->text->color = Color{1, 1, 1, alpha};
               })
        .OnComplete([self] {
            if (self && CloseTextPool::instance) CloseTextPool::instance->AddTextToPool(self.get());
        });
    dir = -dir;
}

Vector3 CloseTextScript::Room() const {
    if (!text) return Vector3(0, 0, 0);
    const float line = text->characterSize;
    return Vector3(line * (kLetterWidth * static_cast<float>(text->text.size()) + kGap), line * (1 + kGap), 0);
}

void CloseTextPool::Awake() {
    SingleInstance::Awake();
    GrowPool();
}

void CloseTextPool::GrowPool() { closeTextPool.Grow(*gameObject); }

void CloseTextPool::AddTextToPool(CloseTextScript* closeText) { closeTextPool.Add(closeText); }

// Texts drift up at one speed and apart sideways, so one that starts clear of
// the others stays clear for its whole throw. Each pass lifts it above a text
// it overlaps, so as many passes as there are texts place it; the bound also
// ends the search where rounding leaves it a hair inside the one below.
Vector3 CloseTextPool::ClearOfShownTexts(Vector3 position, const CloseTextScript& text) const {
    const size_t passes = gameObject->children().size() + 1;
    bool moved = true;
    for (size_t pass = 0; moved && pass < passes; ++pass) {
        moved = false;
        for (GameObject* child : gameObject->children()) {
            const auto* shown = child->activeSelf() ? child->GetComponent<CloseTextScript>() : nullptr;
            if (!shown || shown == &text) continue;
            const Vector3 at = shown->transform().position();
            const Vector3 reach = (shown->Room() + text.Room()) * 0.5f;
            if (std::abs(at.x - position.x) < reach.x && std::abs(at.y - position.y) < reach.y) {
                position.y = at.y + reach.y;  // the line above it
                moved = true;
            }
        }
    }
    return position;
}

CloseTextScript* CloseTextPool::GetTextFromPool(Vector3 position) {
    CloseTextScript* text = closeTextPool.Take(*gameObject);
    text->transform().SetPosition(ClearOfShownTexts(position, *text));
    text->gameObject->SetActive(true);  // starts its throw
    return text;
}

}  // namespace glowshot
