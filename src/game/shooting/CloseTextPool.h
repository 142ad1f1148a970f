#pragma once
// The floating near-miss texts: each drifts up and to one side, fades in
// three quarters of a second and goes back to the pool; sides alternate.
#include <deque>

#include "engine/Template.h"
#include "game/EngineTypes.h"
#include "game/SingleInstance.h"

namespace engine {
class TextMesh;
}

namespace glowshot {

class CloseTextScript : public Component {
public:
    static constexpr float kThrowTime = 0.75f;  // seconds
    static inline int dir = -1;  // side of the next drift, shared by every text

    TextMesh* text = nullptr;

    void OnEnable() override { ThrowText(); }
    void ThrowText();
};

class CloseTextPool : public SingleInstance<CloseTextPool> {
public:
    static constexpr int kBatch = 2;

    explicit CloseTextPool(Template textTemplate) : closeTextPref(std::move(textTemplate)) {}

    void Awake() override;

    void GrowPool();
    void AddTextToPool(CloseTextScript* closeText);
    CloseTextScript* GetTextFromPool(Vector3 position);

    int pooledCount() const { return static_cast<int>(closeTextPool.size()); }
    int createdCount() const { return created; }

private:
    Template closeTextPref;
    std::deque<CloseTextScript*> closeTextPool;
    int created = 0;
};

}  // namespace glowshot
