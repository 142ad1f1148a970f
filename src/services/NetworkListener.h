#pragma once
// Keeps track of whether the device is online, asking once every
// checkInterval seconds and telling listeners when the answer changes.
#include <functional>
#include <vector>

#include "engine/EngineTypes.h"
#include "engine/SingleInstance.h"

namespace glowshot {

class NetworkListener : public SingleInstance<NetworkListener> {
public:
    float checkInterval = 1;  // seconds between checks
    bool isConnected = false;
    // Raised with the new value before isConnected changes.
    std::vector<std::function<void(bool)>> OnConnectionStateChanged;

    void Start() override { StartCoroutine(CheckContinuousConnection()); }
    Routine CheckContinuousConnection();
};

}  // namespace glowshot
