#pragma once
// The engine names every game file uses.
#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/GameObject.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/PlayerPrefs.h"
#include "engine/Random.h"
#include "engine/Routine.h"
#include "engine/Scene.h"
#include "engine/Time.h"

namespace glowshot {
using namespace engine;
}
