#include "scene/ProcessState.h"

#include "analytics/Analytics.h"
#include "engine/Application.h"
#include "engine/Gui.h"
#include "engine/Input.h"
#include "engine/Screen.h"
#include "engine/Time.h"
#include "engine/ui/UI.h"
#include "game/shooting/CloseTextPool.h"
#include "platform/AdsSdk.h"
#include "platform/Attribution.h"
#include "platform/DeviceInfo.h"
#include "platform/Reachability.h"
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

    platform::AdsSdk::Reset();
    platform::AdsSdk::behaviour = {};
    platform::AdsSdk::fillDraw = nullptr;
    platform::Attribution::Reset();
    platform::Reachability::overrideState.reset();
    platform::DeviceInfo::osApiLevel = 0;

    AnalyticsManager::packageName = GameSettings{}.packageName;
    CloseTextScript::dir = -1;

    Zentrofa::Analytics::Analytics::ResetForTests();
}

}  // namespace glowshot::ProcessState
