/*
 * Runs the near-miss texts as a closed cycle: taking one activates it, OnEnable starts its throw,
 * and the end of the fade returns it to the pool.
 */
#include "game/shooting/CloseTextPool.h"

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

void CloseTextPool::Awake() {
    SingleInstance::Awake();
    GrowPool();
}

void CloseTextPool::GrowPool() { closeTextPool.Grow(*gameObject); }

void CloseTextPool::AddTextToPool(CloseTextScript* closeText) { closeTextPool.Add(closeText); }

CloseTextScript* CloseTextPool::GetTextFromPool(Vector3 position) {
    CloseTextScript* text = closeTextPool.Take(*gameObject);
    // The position must be set before activation, since ThrowText reads it to work out where the
    // drift ends.
    text->transform().SetPosition(position);
    text->gameObject->SetActive(true);  // starts its throw
    return text;
}

}  // namespace glowshot
