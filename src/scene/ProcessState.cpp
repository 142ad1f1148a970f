/*
 * Resets process-wide state by naming each static or calling its owner's own reset. The list is
 * kept by hand, so a new static needs a line here, or its value carries over from one test to the
 * next.
 */
#include "scene/ProcessState.h"

#include "analytics/Analytics.h"
#include "engine/Application.h"
#include "engine/Gui.h"
#include "engine/Input.h"
#include "engine/Screen.h"
#include "engine/Time.h"
#include "engine/ui/UI.h"
#include "game/shooting/CloseTextPool.h"
#include "device/AdsSdk.h"
#include "device/Attribution.h"
#include "device/DeviceInfo.h"
#include "device/Reachability.h"
#include "scene/GameSettings.h"
#include "services/AnalyticsManager.h"

namespace glowshot::ProcessState {

void Reset() {
    engine::Time::Reset();
    engine::Screen::Reset();
    engine::Input::Reset();
    engine::GUI::Reset();
    engine::UIButton::clickedByName = nullptr;
    engine::Application::ResetQuit();
    engine::Application::targetFrameRate = -1;

    device::AdsSdk::Reset();
    device::AdsSdk::behaviour = {};
    device::AdsSdk::fillDraw = nullptr;
    device::Attribution::Reset();
    device::Reachability::overrideState.reset();
    device::DeviceInfo::osApiLevel = 0;

    // Read from a fresh GameSettings, so the default stays written in one place and whatever Apply
    // stored is replaced.
    AnalyticsManager::packageName = GameSettings{}.packageName;
    CloseTextScript::dir = -1;

    Zentrofa::Analytics::Analytics::ResetForTests();
}

}  // namespace glowshot::ProcessState
