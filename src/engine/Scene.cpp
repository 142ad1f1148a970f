// Sections: objects and activation · starts · the frame step · destroys · finding objects and the application messages
#include "engine/Scene.h"

#include <algorithm>

#include "engine/Gui.h"
#include "engine/Input.h"
#include "engine/Time.h"

namespace engine {

// Scenes nest: the one current before is kept here and becomes current again when this one goes.
Scene::Scene() : previous_(current_) { current_ = this; }

// Routines and tweens go first, so nothing resumes into objects on their way out. The OnDisable
// hooks all run before the first OnDestroy, while the objects still exist. tearingDown_ keeps
// activation changes made meanwhile from running hooks.
Scene::~Scene() {
    if (current_ == this) current_ = previous_;
    tearingDown_ = true;
    routines_.Clear();
    tweens_.Clear();
    for (Component* c : components_) {
        if (c && c->awoken_ && c->enabled_ && c->gameObject->activeInHierarchy()) c->OnDisable();
    }
    for (Component* c : components_) {
        if (c && c->awoken_) c->OnDestroy();
    }
    components_.clear();
    updates_.clear();
    lateUpdates_.clear();
    guis_.clear();
    startQueue_.clear();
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
    // Parent, position and rotation are set inside the build, so Awake already sees the final
    // placement. The parent comes first because the world setters convert through it.
    Build([&] {
        root = &tmpl.build(*this);
        root->SetParent(parent, false);
        root->transform.SetPosition(position);
        root->transform.SetRotation(rotation);
    });
    return *root;
}

// order_ only grows and the lists are appended to, so they stay in creation order. Inside a build
// the component waits for EndBuild; on an inactive object it sleeps until
// HierarchyActivationChanged reaches it.
void Scene::ComponentAdded(Component& component) {
    component.order_ = nextOrder_++;
    components_.push_back(&component);
    if (component.phases_ & Component::kUpdate) updates_.push_back(&component);
    if (component.phases_ & Component::kLateUpdate) lateUpdates_.push_back(&component);
    if (component.phases_ & Component::kGui) guis_.push_back(&component);
    if (buildDepth_ > 0) {
        pendingActivation_.push_back(&component);
    } else if (component.gameObject->activeInHierarchy()) {
        Activate(component);
    }
}

// Awake runs once in a component's life, even for a disabled one. The second check comes after it
// because that hook may have disabled the component or deactivated its object.
void Scene::Activate(Component& c) {
    if (!c.awoken_) {
        c.awoken_ = true;
        c.Awake();
    }
    if (c.enabled_ && !c.destroyed_ && c.gameObject->activeInHierarchy()) {
        QueueStart(c);
        c.OnEnable();
    }
}

void Scene::EndBuild() {
    // Only the outermost build wakes anything: at depth 2 the inner end leaves 1 and returns.
    if (--buildDepth_ > 0) return;
    std::vector<Component*> pending;
    // Swapped out because an Awake may open a build of its own, which fills and empties
    // pendingActivation_ again.
    pending.swap(pendingActivation_);
    for (Component* c : pending) {
        if (!c->awoken_ && c->gameObject->activeInHierarchy()) Activate(*c);
    }
}

void Scene::HierarchyActivationChanged(GameObject& root, bool nowActive) {
    if (tearingDown_) return;
    if (buildDepth_ > 0) {
        // No hooks inside a build, but what is awake there may start at the next frame.
        if (nowActive) QueueStartsBelow(root);
        return;
    }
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
        // Pushed in reverse so the first child is popped first: children A, B go on as B, A, and
        // A's subtree is done before B.
        for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) stack.push_back(*it);
    }
}

void Scene::QueueStartsBelow(GameObject& root) {
    for (auto& c : root.components_) {
        if (c->awoken_) QueueStart(*c);
    }
    for (GameObject* child : root.children_) {
        if (child->activeSelf_) QueueStartsBelow(*child);
    }
}

// Keeps startQueue_ sorted by order_ and free of duplicates, which the binary search in RunStarts
// relies on: with 3 and 8 queued, 5 goes between them.
void Scene::QueueStart(Component& c) {
    if (c.started_ || c.startQueued_ || c.destroyed_) return;
    c.startQueued_ = true;
    // Mostly a new component, which goes last.
    auto at = std::upper_bound(startQueue_.begin(), startQueue_.end(), c.order_,
                               [](uint64_t order, const Component* q) { return order < q->order_; });
    startQueue_.insert(at, &c);
}

bool Component::Runs() const {
    return started_ && enabled_ && !destroyed_ && awoken_ && gameObject->activeInHierarchy();
}

template <class F>
void Scene::Walk(const std::vector<Component*>& list, F&& hook) {
    // Components added during the pass wait for the next frame.
    const size_t count = list.size();
    // Runs() is asked right before the hook, so a component disabled earlier in the pass is
    // skipped. An index stays valid when a hook adds components and the list reallocates.
    for (size_t i = 0; i < count; ++i) {
        Component* c = list[i];
        if (c && c->Runs()) hook(*c);
    }
}

void Scene::RunStarts() {
    // In creation order, as one pass over every component would go: a Start
    // may queue more, and those created after the one starting start in this
    // pass, those before it at the next frame.
    uint64_t next = 0;
    for (;;) {
        // Searched afresh each round because a Start may have changed the queue. If component 5
        // queues 3 and 9, next is 6: 9 starts now and 3 stays queued.
        auto it = std::lower_bound(startQueue_.begin(), startQueue_.end(), next,
                                   [](const Component* q, uint64_t order) { return q->order_ < order; });
        if (it == startQueue_.end()) return;
        Component* c = *it;
        startQueue_.erase(it);
        c->startQueued_ = false;
        next = c->order_ + 1;
        if (c->awoken_ && !c->destroyed_ && c->enabled_ && c->gameObject->activeInHierarchy()) {
            c->started_ = true;
            c->Start();
        }
    }
}

// BeginFrame comes first because later phases read the new time. Destroys come last, so an object
// destroyed in Update can still get this frame's LateUpdate and OnGUI.
void Scene::Step(double deltaTime, double realtimeDelta) {
    Time::BeginFrame(deltaTime, realtimeDelta);
    Input::Sample();
    physics_.DispatchContacts();
    RunStarts();
    Walk(updates_, [](Component& c) { c.Update(); });
    routines_.Resume(false);
    tweens_.Advance(static_cast<float>(deltaTime));
    Walk(lateUpdates_, [](Component& c) { c.LateUpdate(); });
    GUI::BeginPass();
    Walk(guis_, [](Component& c) { c.OnGUI(); });
    GUI::EndPass();
    routines_.Resume(true);
    FlushDestroys();
}

// A delayed object is not marked pending, so Find still returns it until the delay is over. A
// repeated immediate Destroy does nothing.
void Scene::Destroy(GameObject& object, float delay) {
    if (delay > 0) {
        delayedDestroys_.push_back({Ref<GameObject>(object), Time::timePrecise() + delay});
    } else if (!object.destroyPending_) {
        object.destroyPending_ = true;
        pendingDestroys_.emplace_back(object);
    }
}

void Scene::FlushDestroys() {
    // The time at which this frame ends: a frame that starts at 1.0 and lasts 0.5 flushes a
    // destroy due at 1.4. The 1e-9 below absorbs rounding.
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
        batch.swap(pendingDestroys_);
        for (auto& ref : batch) {
            // The reference is empty when the object already went with its parent earlier in the
            // batch.
            if (GameObject* o = ref.get()) DestroyNow(*o);
        }
    }
    if (listsHaveGaps_) {
        for (auto* list : {&components_, &updates_, &lateUpdates_, &guis_}) std::erase(*list, nullptr);
        listsHaveGaps_ = false;
    }
}

// Nulls the entries instead of erasing them, so list positions hold until FlushDestroys compacts.
// startQueue_ is erased from directly, as RunStarts keeps no position in it.
void Scene::Unlist(Component& c) {
    auto* gone = &c;
    std::replace(components_.begin(), components_.end(), gone, static_cast<Component*>(nullptr));
    if (c.phases_ & Component::kUpdate) std::replace(updates_.begin(), updates_.end(), gone, static_cast<Component*>(nullptr));
    if (c.phases_ & Component::kLateUpdate) std::replace(lateUpdates_.begin(), lateUpdates_.end(), gone, static_cast<Component*>(nullptr));
    if (c.phases_ & Component::kGui) std::replace(guis_.begin(), guis_.end(), gone, static_cast<Component*>(nullptr));
    if (c.startQueued_) {
        std::erase(startQueue_, gone);
        c.startQueued_ = false;
    }
    listsHaveGaps_ = true;
}

void Scene::DestroyNow(GameObject& object) {
    // Children first out of the tree, then the object itself.
    while (!object.children_.empty()) DestroyNow(*object.children_.back());
    // Read before the hooks run, since they could change it.
    const bool active = object.activeInHierarchy();
    for (auto& c : object.components_) {
        routines_.StopAll(*c);
        if (active && c->awoken_ && c->enabled_) c->OnDisable();
    }
    for (auto& c : object.components_) {
        if (c->awoken_) c->OnDestroy();
        c->destroyed_ = true;
        Unlist(*c);
    }
    // Detached before it is freed, so the parent keeps no pointer to it. The erase below ends the
    // object's life; nothing may use the reference after that.
    object.SetParent(nullptr, false);
    auto it = std::find_if(objects_.begin(), objects_.end(),
                           [&](const auto& p) { return p.get() == &object; });
    if (it != objects_.end()) objects_.erase(it);
}

// The first match in creation order wins, inactive objects included. Only the object's own pending
// mark is checked, so a child of an object about to go is still found.
GameObject* Scene::Find(const std::string& name) const {
    for (const auto& o : objects_) {
        if (o->name == name && !o->destroyPending_) return o.get();
    }
    return nullptr;
}

// Disabled and inactive components are told too, as activity is not checked. The size is read each
// round, so awake components added by a handler are reached as well.
void Scene::SendApplicationPause(bool paused) {
    for (size_t i = 0; i < components_.size(); ++i) {
        if (Component* c = components_[i]; c && c->awoken_ && !c->destroyed_) c->OnApplicationPause(paused);
    }
}

void Scene::SendApplicationQuit() {
    for (size_t i = 0; i < components_.size(); ++i) {
        if (Component* c = components_[i]; c && c->awoken_ && !c->destroyed_) c->OnApplicationQuit();
    }
}

}  // namespace engine
