#pragma once
// Exercises the package on a device: five demo A/B tests at the most
// talkative level, and a small panel of buttons. Its start-up clears the
// whole preference store, so every start behaves like a first installation.
#include <optional>
#include <string>

#include "engine/Component.h"

namespace Zentrofa::Analytics {

class AnalyticsDemo : public engine::Component {
public:
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void OnGUI() override;

    void Analytics_AdvertisingIDReceived(const std::optional<std::string>& advertisingID);
    const std::string& shownIdfa() const { return idfa; }

private:
    std::string idfa;
    int subscription_ = 0;
};

}  // namespace Zentrofa::Analytics
