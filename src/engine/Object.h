#pragma once
// Base of everything that can be destroyed, and the weak handle that reads as
// null once its object is gone.
#include <memory>

namespace engine {

class Object {
public:
    Object() : life_(std::make_shared<char>(0)) {}
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    std::weak_ptr<char> LifeToken() const { return life_; }

private:
    std::shared_ptr<char> life_;
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) : ptr_(object) {
        if (object) token_ = object->LifeToken();
    }
    Ref(T& object) : Ref(&object) {}
    template <class U>
    Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.get())) {}

    T* get() const { return token_.expired() ? nullptr : ptr_; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    bool operator==(const Ref& other) const { return get() == other.get(); }

private:
    T* ptr_ = nullptr;
    std::weak_ptr<char> token_;
};

}  // namespace engine
