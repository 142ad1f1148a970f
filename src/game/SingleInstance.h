#pragma once
// A controller that exists once and publishes itself as T::instance at
// creation. Subclasses that add to Awake call SingleInstance::Awake() first.
#include "engine/Component.h"

namespace glowshot {

template <class T>
class SingleInstance : public engine::Component {
public:
    static inline T* instance = nullptr;

    void Awake() override { instance = static_cast<T*>(this); }
    void OnDestroy() override {
        if (instance == static_cast<T*>(this)) instance = nullptr;
    }
};

}  // namespace glowshot
