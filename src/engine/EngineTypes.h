/*
 * Gives game code in the glowshot namespace short names for the engine's types. The headers
 * included here bring full definitions; the remaining names are only declared, which is enough for
 * pointers and references. A file that creates such an object, calls its methods or derives from
 * it must include its header itself. Names are imported singly, so a new engine type stays
 * invisible to glowshot until it gets its own using line.
 */
#pragma once
// The engine names the game's controllers use, brought into their namespace
// one by one (declared here; each file includes the headers it uses).
#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/GameObject.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/PlayerPrefs.h"
#include "engine/Random.h"
#include "engine/Routine.h"
#include "engine/Scene.h"
#include "engine/SingleInstance.h"
#include "engine/Time.h"

namespace engine {
class Animator;
class AnimationCurve;
// The struct or class keyword here should match the full definition; a mismatch is legal, but some
// compilers warn.
struct AudioClip;
class AudioSource;
class BoxCollider;
class CapsuleCollider;
class Collider;
// A scoped enum can be declared without its values because its underlying type defaults to int;
// the full definition must keep that type.
enum class Ease;
class Input;
class Material;
class MeshRenderer;
class ParticleSystem;
class Resources;
class SphereCollider;
struct Template;
class TextMesh;
class TrailRenderer;
class Tween;
class TweenManager;
class UIButton;
class UIGroup;
class UIImage;
class UIRect;
class UIText;
}  // namespace engine

namespace glowshot {
namespace Colors = engine::Colors;
using engine::AnimationCurve;
using engine::Animator;
using engine::Application;
using engine::AudioClip;
using engine::AudioSource;
using engine::BoxCollider;
using engine::CapsuleCollider;
using engine::Collider;
using engine::Color;
using engine::Component;
using engine::Debug;
using engine::Ease;
using engine::EulerToQuaternion;
using engine::GameObject;
using engine::Input;
using engine::kIdentity;
using engine::Material;
using engine::MeshRenderer;
using engine::Nlerp;
using engine::NextFrame;
using engine::ParticleSystem;
using engine::PlayerPrefs;
using engine::Quaternion;
using engine::Random;
using engine::Ref;
using engine::Resources;
using engine::Routine;
using engine::Scene;
using engine::SingleInstance;
using engine::SphereCollider;
using engine::Template;
using engine::TextMesh;
using engine::Time;
using engine::TrailRenderer;
using engine::Transform;
using engine::Tween;
using engine::TweenManager;
using engine::UIButton;
using engine::UIGroup;
using engine::UIImage;
using engine::UIRect;
using engine::UIText;
using engine::Vector3;
using engine::WaitForEndOfFrame;
using engine::WaitForSeconds;
}  // namespace glowshot
