#pragma once
// The install-attribution stand-in: the attribution text comes from a
// setting (or a file an operator points at); empty means none yet.
#include <functional>
#include <string>

namespace glowshot::platform {

class Attribution {
public:
    static inline std::string text;
    // Raised when attribution data arrives.
    static inline std::function<void()> onAttribution;

    static const std::string& Query() { return text; }
    static void Deliver(std::string data) {
        text = std::move(data);
        if (onAttribution) onAttribution();
    }
};

}  // namespace glowshot::platform
