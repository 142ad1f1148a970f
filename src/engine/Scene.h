#pragma once
// Owns every object of a running scene and steps one frame:
//   input → trigger contacts → Start → Update → timed routines → tweens →
//   LateUpdate → OnGUI → end-of-frame routines → deferred destroys.
// The host loop draws what the scene holds after the step, so a frame shows
// its own GUI pass.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Routine.h"
#include "engine/Template.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/tween/TweenManager.h"

namespace engine {

class Scene {
public:
    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    GameObject& CreateObject(std::string name, GameObject* parent = nullptr);
    GameObject& Instantiate(const Template& tmpl, Vector3 position, Quaternion rotation,
                            GameObject* parent = nullptr);
    // Deferred to the end of the frame; with a delay, to the first frame end after it.
    void Destroy(GameObject& object, float delay = 0);

    // Objects and components made inside f get Awake/OnEnable only once f
    // returns, so a whole tree is wired before any of it wakes.
    template <class F>
    void Build(F&& f) {
        ++buildDepth_;
        f();
        EndBuild();
    }

    void Step(double deltaTime, double realtimeDelta);

    GameObject* Find(const std::string& name) const;
    // The scene made last and still alive: the one services start their objects in.
    static Scene* Current() { return current_; }
    RoutineRunner& routines() { return routines_; }
    PhysicsWorld& physics() { return physics_; }
    TweenManager& tweens() { return tweens_; }
    int objectCount() const { return static_cast<int>(objects_.size()); }
    // Every live object, in creation order.
    const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }

    // Application-wide notifications, sent to every awake component.
    void SendApplicationPause(bool paused);
    void SendApplicationQuit();

private:
    friend class GameObject;
    friend class Component;
    void ComponentAdded(Component& component);
    void HierarchyActivationChanged(GameObject& root, bool nowActive);
    void Activate(Component& component);
    void EndBuild();
    void QueueStart(Component& component);
    void QueueStartsBelow(GameObject& root);
    void RunStarts();
    void DestroyNow(GameObject& object);
    void Unlist(Component& component);
    void FlushDestroys();
    template <class F>
    void Walk(const std::vector<Component*>& list, F&& hook);

    PhysicsWorld physics_;  // outlives the objects: colliders leave it as they go
    std::vector<std::unique_ptr<GameObject>> objects_;
    // Every component, and per hook only those whose class has it; all in
    // creation order, null once destroyed until the frame's end compacts them.
    std::vector<Component*> components_;
    std::vector<Component*> updates_, lateUpdates_, guis_;
    bool listsHaveGaps_ = false;
    // Awake and not started, in creation order: everything that may start at
    // the next frame (rechecked then; a component that cannot start yet comes
    // back when it is enabled or activated).
    std::vector<Component*> startQueue_;
    uint64_t nextOrder_ = 0;
    std::vector<Component*> pendingActivation_;
    struct Delayed {
        Ref<GameObject> object;
        double at;
    };
    std::vector<Delayed> delayedDestroys_;
    std::vector<Ref<GameObject>> pendingDestroys_;
    RoutineRunner routines_;
    TweenManager tweens_;
    int buildDepth_ = 0;
    bool tearingDown_ = false;
    Scene* previous_ = nullptr;
    static inline Scene* current_ = nullptr;
};

}  // namespace engine
