/*
 * Drives the analytics package from a scene component. Enabling subscribes to the advertising
 * identifier, starting configures and builds the package with its tests, and each GUI pass draws
 * the buttons and acts on the one pressed. The identifier arrives through the subscription and is
 * kept in a member that the label shows on later passes.
 */
#include "analytics/demo/AnalyticsDemo.h"

#include <memory>
#include <vector>

#include "analytics/Analytics.h"
#include "engine/Debug.h"
#include "engine/Gui.h"
#include "engine/PlayerPrefs.h"

namespace Zentrofa::Analytics {

using engine::GUI;
using engine::Rect;

void AnalyticsDemo::OnEnable() {
    // The callback captures this, so OnDisable must drop the subscription before the component
    // goes away.
    subscription_ = Analytics::SubscribeAdvertisingIDReceived(
        [this](const std::optional<std::string>& id) { Analytics_AdvertisingIDReceived(id); });
}

void AnalyticsDemo::OnDisable() {
    Analytics::UnsubscribeAdvertisingIDReceived(subscription_);
    subscription_ = 0;
}

void AnalyticsDemo::Start() {
    // Cleared before Build, so the package starts without preferences left by an earlier run.
    engine::PlayerPrefs::DeleteAll();
    engine::Debug::Log("start");
    auto tests = std::make_shared<std::vector<ABTest>>();
    for (const char* name : {"a", "b", "c", "d", "e"}) tests->emplace_back(0.5f, name, 1);
    // A sixth test, "buttonText" (1, 2 groups), was never one of the demo's registered tests.
    Analytics::Builder.SetLogLevel(LogLevel::DEBUG).SetAbTests(tests).Build();
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        engine::Debug::Log(std::to_string(Analytics::GetGroupForABTest(name)));
    }
}

void AnalyticsDemo::OnGUI() {
    if (GUI::Button(Rect{10, 20, 150, 30}, "SetUserProperty")) {
        // The four properties cover a fractional double, an int32, a whole double and a string.
        // Under the record's number rule the whole double 41333333.0 is written as 41333333,
        // without a decimal point.
        Analytics::SetUserProperty("a", Value(430003.333));
        Analytics::SetUserProperty("b", Value(int32_t{64333333}));
        Analytics::SetUserProperty("c", Value(41333333.0));
        Analytics::SetUserProperty("d", Value("saf"));
    }
    if (GUI::Button(Rect{10, 70, 150, 30}, "Log Sample Event")) {
        // No action: the sample event is left open.
    }
    if (GUI::Button(Rect{10, 120, 50, 30}, "AB Grubu")) Analytics::LogButton("demo", "abtestbutton");
    if (GUI::Button(Rect{10, 170, 150, 30}, "DELETE PREFS")) engine::PlayerPrefs::DeleteAll();
    GUI::Label(Rect{10, 220, 150, 30}, "IDFA: " + idfa);
}

void AnalyticsDemo::Analytics_AdvertisingIDReceived(const std::optional<std::string>& advertisingID) {
    // Without an identifier the label keeps its earlier text.
    if (!advertisingID) return;
    engine::Debug::Log("Advertising ID Received: " + *advertisingID);
    idfa = *advertisingID;
}

}  // namespace Zentrofa::Analytics
