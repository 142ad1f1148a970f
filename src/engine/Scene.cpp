/*
 * Drives components through their life cycle while a scene is built, stepped and torn down. A new
 * component lands in components_ and is woken at once, or after the outermost Build; Step then
 * starts it and calls its per-frame hooks. Hooks may create or destroy objects in the middle of a
 * pass, so loops run by index, destruction waits in queues until FlushDestroys, and a destroyed
 * component leaves a null entry that is removed only when the flush ends.
 */
#include "engine/Scene.h"

#include <algorithm>

#include "engine/Gui.h"
#include "engine/Input.h"
#include "engine/Time.h"

namespace engine {

// previous_ takes the old current_ before the body overwrites it, so nested scenes form a chain
// that the destructor steps back along.
Scene::Scene() : previous_(current_) { current_ = this; }

Scene::~Scene() {
    if (current_ == this) current_ = previous_;
    // Set before any hook runs, so activation changes made by hooks no longer trigger Activate or
    // OnDisable.
    tearingDown_ = true;
    routines_.Clear();
    tweens_.Clear();
    for (Component* c : components_) {
        if (c && c->awoken_ && c->enabled_ && c->gameObject->activeInHierarchy()) c->OnDisable();
    }
    // A second pass, so every OnDisable has run before the first OnDestroy, while all objects
    // still exist.
    for (Component* c : components_) {
        if (c && c->awoken_) c->OnDestroy();
    }
    components_.clear();
    objects_.clear();
}

GameObject& Scene::CreateObject(std::string name, GameObject* parent) {
    objects_.push_back(std::make_unique<GameObject>(*this, std::move(name)));
    GameObject& object = *objects_.back();
    if (parent) object.SetParent(parent, false);
    return object;
}

GameObject& Scene::Instantiate(const Template& tmpl, Vector3 position, Quaternion rotation,
                               GameObject* parent) {
    GameObject* root = nullptr;
    Build([&] {
        root = &tmpl.build(*this);
        root->SetParent(parent, false);
        // Position and rotation are world values, so they are set after the parent, through which
        // they are converted. Being inside Build, they are in place before Awake.
        root->transform.SetPosition(position);
        root->transform.SetRotation(rotation);
    });
    return *root;
}

void Scene::ComponentAdded(Component& component) {
    components_.push_back(&component);
    // During a build the component only queues. On an inactive object it stays asleep until
    // HierarchyActivationChanged reaches it.
    if (buildDepth_ > 0) {
        pendingActivation_.push_back(&component);
    } else if (component.gameObject->activeInHierarchy()) {
        Activate(component);
    }
}

void Scene::Activate(Component& c) {
    if (!c.awoken_) {
        // Set before the call, so a hook that re-enters Activate can't run Awake twice.
        c.awoken_ = true;
        c.Awake();
    }
    // Tested after Awake, which may have disabled the component or deactivated its object. On
    // later activations only this line acts.
    if (c.enabled_ && !c.destroyed_ && c.gameObject->activeInHierarchy()) c.OnEnable();
}

void Scene::EndBuild() {
    if (--buildDepth_ > 0) return;
    std::vector<Component*> pending;
    // Swapped out first, because a hook may run a Build of its own and fill pendingActivation_
    // during the loop.
    pending.swap(pendingActivation_);
    for (Component* c : pending) {
        // An earlier hook may already have woken this one by activating its object.
        if (!c->awoken_ && c->gameObject->activeInHierarchy()) Activate(*c);
    }
}

void Scene::HierarchyActivationChanged(GameObject& root, bool nowActive) {
    if (buildDepth_ > 0 || tearingDown_) return;
    // Children that are inactive themselves keep their state.
    std::vector<GameObject*> stack{&root};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        if (o != &root && !o->activeSelf_) continue;
        // Index loop: a hook may add components to this object.
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component& c = *o->components_[i];
            if (c.destroyed_) continue;
            if (nowActive) {
                Activate(c);
            } else {
                routines_.StopAll(c);
                if (c.awoken_ && c.enabled_) c.OnDisable();
            }
        }
        // Pushed in reverse, so the first child is popped and handled first.
        for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) stack.push_back(*it);
    }
}

template <class F>
void Scene::ForEachLive(F&& f) {
    // Components added during the pass wait for the next frame.
    const size_t count = components_.size();
    for (size_t i = 0; i < count; ++i) {
        Component* c = components_[i];
        // Checked just before each call, so a component disabled by an earlier one in the same
        // pass is skipped.
        if (c && !c->destroyed_ && c->awoken_ && c->started_ && c->enabled_ &&
            c->gameObject->activeInHierarchy()) {
            f(*c);
        }
    }
}

void Scene::RunStarts() {
    // Index loop over a growing list: a Start may create components that start too.
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i];
        if (c && !c->started_ && c->awoken_ && !c->destroyed_ && c->enabled_ &&
            c->gameObject->activeInHierarchy()) {
            // Start runs once. A component that is disabled or inactive now is tried again every
            // frame until it qualifies.
            c->started_ = true;
            c->Start();
        }
    }
}

void Scene::Step(double deltaTime, double realtimeDelta) {
    Time::BeginFrame(deltaTime, realtimeDelta);
    Input::Sample();
    physics_.DispatchContacts();
    // Runs before Update, so a component gets both in its first frame. One created during Update
    // has not started, and so gets no LateUpdate or OnGUI until the next frame.
    RunStarts();
    ForEachLive([](Component& c) { c.Update(); });
    routines_.Resume(false);
    tweens_.Advance(static_cast<float>(deltaTime));
    ForEachLive([](Component& c) { c.LateUpdate(); });
    GUI::BeginPass();
    ForEachLive([](Component& c) { c.OnGUI(); });
    GUI::EndPass();
    routines_.Resume(true);
    FlushDestroys();
}

void Scene::Destroy(GameObject& object, float delay) {
    // A delayed destroy leaves destroyPending_ unset, so Find still returns the object until it
    // falls due.
    if (delay > 0) {
        delayedDestroys_.push_back({Ref<GameObject>(object), Time::timePrecise() + delay});
    } else if (!object.destroyPending_) {
        object.destroyPending_ = true;
        pendingDestroys_.emplace_back(object);
    }
}

void Scene::FlushDestroys() {
    // The end of this frame, as timePrecise is its start: at 1.0 with a 0.5 s frame, a delay of
    // 0.5 falls due now. The 1e-9 absorbs rounding.
    const double now = Time::timePrecise() + Time::deltaTime();
    for (auto& d : delayedDestroys_) {
        if (d.object && d.at <= now + 1e-9) {
            Destroy(*d.object);
            d.object = nullptr;
        }
    }
    std::erase_if(delayedDestroys_, [](const Delayed& d) { return !d.object; });
    // OnDestroy hooks may destroy more; keep going until nothing is pending.
    while (!pendingDestroys_.empty()) {
        std::vector<Ref<GameObject>> batch;
        // Swapped so that hooks can queue more without disturbing the loop over this batch.
        batch.swap(pendingDestroys_);
        for (auto& ref : batch) {
            if (GameObject* o = ref.get()) DestroyNow(*o);
        }
    }
    std::erase(components_, nullptr);
}

void Scene::DestroyNow(GameObject& object) {
    // Children first out of the tree, then the object itself.
    while (!object.children_.empty()) DestroyNow(*object.children_.back());
    const bool active = object.activeInHierarchy();
    for (auto& c : object.components_) {
        routines_.StopAll(*c);
        if (active && c->awoken_ && c->enabled_) c->OnDisable();
    }
    for (auto& c : object.components_) {
        if (c->awoken_) c->OnDestroy();
        c->destroyed_ = true;
        std::replace(components_.begin(), components_.end(), c.get(), static_cast<Component*>(nullptr));
    }
    object.SetParent(nullptr, false);
    auto it = std::find_if(objects_.begin(), objects_.end(),
                           [&](const auto& p) { return p.get() == &object; });
    // Frees the object and its components; the reference is dead from here on.
    if (it != objects_.end()) objects_.erase(it);
}

GameObject* Scene::Find(const std::string& name) const {
    for (const auto& o : objects_) {
        // The first match in creation order wins, inactive objects included.
        if (o->name == name && !o->destroyPending_) return o.get();
    }
    return nullptr;
}

void Scene::SendApplicationPause(bool paused) {
    for (size_t i = 0; i < components_.size(); ++i) {
        // Disabled and inactive components are told too, as long as they have woken.
        if (Component* c = components_[i]; c && c->awoken_ && !c->destroyed_) c->OnApplicationPause(paused);
    }
}

void Scene::SendApplicationQuit() {
    for (size_t i = 0; i < components_.size(); ++i) {
        if (Component* c = components_[i]; c && c->awoken_ && !c->destroyed_) c->OnApplicationQuit();
    }
}

}  // namespace engine
