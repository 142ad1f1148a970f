#pragma once
// A controller that exists once and publishes itself as T::instance at
// creation. Subclasses that add to Awake call SingleInstance::Awake() first.
// Reaching through an unset instance is a programmer's mistake: it stops the
// program at once with the controller's name instead of crashing later.
#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#include "engine/Component.h"

namespace engine {

// The published pointer: reads and compares as a plain pointer, and checks
// itself whenever it is followed.
template <class T>
class InstanceRef {
public:
    InstanceRef& operator=(T* p) {
        p_ = p;
        return *this;
    }
    T* operator->() const { return Checked(); }
    T& operator*() const { return *Checked(); }
    operator T*() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    T* get() const { return p_; }

private:
    T* Checked() const {
        if (!p_) {
            std::fprintf(stderr, "fatal: %s::instance used before one was created (or after it was destroyed)\n",
                         typeid(T).name());
            std::abort();
        }
        return p_;
    }
    T* p_ = nullptr;
};

template <class T>
class SingleInstance : public Component {
public:
    static inline InstanceRef<T> instance;

    void Awake() override { instance = static_cast<T*>(this); }
    void OnDestroy() override {
        if (instance.get() == static_cast<T*>(this)) instance = nullptr;
    }
};

}  // namespace engine
