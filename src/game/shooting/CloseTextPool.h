#pragma once
// The floating near-miss texts: each drifts up and to one side, fades in
// three quarters of a second and goes back to the pool; sides alternate.
#include "engine/Template.h"
#include "engine/EngineTypes.h"
#include "game/PoolQueue.h"
#include "engine/SingleInstance.h"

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

    explicit CloseTextPool(Template textTemplate) : closeTextPool(std::move(textTemplate), kBatch, Vector3(30, 30, 30)) {}

    void Awake() override;

    void GrowPool();
    void AddTextToPool(CloseTextScript* closeText);
    CloseTextScript* GetTextFromPool(Vector3 position);

    int pooledCount() const { return closeTextPool.pooled(); }
    int createdCount() const { return closeTextPool.created(); }

private:
    // Its template is made inactive: a copy throws only when it is shown.
    PoolQueue<CloseTextScript> closeTextPool;
};

}  // namespace glowshot
