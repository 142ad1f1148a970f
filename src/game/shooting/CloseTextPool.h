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
    // Of a line's height: how wide a letter of the bold font is at most, and
    // the gap kept between two texts, so that two at once never read as one.
    static constexpr float kLetterWidth = 0.7f;
    static constexpr float kGap = 0.25f;
    static inline int dir = -1;  // side of the next drift, shared by every text

    TextMesh* text = nullptr;

    void OnEnable() override { ThrowText(); }
    void ThrowText();
    // The room the text takes in the world (x wide, y high), its gap included.
    Vector3 Room() const;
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
    // The position, or the nearest one above it clear of every text showing.
    Vector3 ClearOfShownTexts(Vector3 position, const CloseTextScript& text) const;

    // Its template is made inactive: a copy throws only when it is shown.
    PoolQueue<CloseTextScript> closeTextPool;
};

}  // namespace glowshot
