#pragma once
// The install-attribution stand-in. The text an operator configures (a
// setting) stands for what the SDK learns from its servers: like the SDK it
// raises its notification once after start-up, from its per-frame update,
// and its query gives nothing before that. Empty text means no attribution.
#include <functional>
#include <string>

namespace glowshot::device {

class Attribution {
public:
    static inline std::string text;  // the configured attribution
    // Raised when attribution data arrives.
    static inline std::function<void()> onAttribution;

    static const std::string& Query() { return delivered_ ? text : none_; }
    // Nothing configured, nothing delivered (a fresh process before its settings).
    static void Reset() {
        text.clear();
        onAttribution = nullptr;
        due_ = delivered_ = false;
    }
    // A new process: the configured text is due once.
    static void Start() {
        due_ = true;
        delivered_ = false;
    }
    // Each frame: delivers what is due.
    static void Update() {
        if (!due_) return;
        due_ = false;
        if (!text.empty()) Deliver(text);
    }
    static void Deliver(std::string data) {
        text = std::move(data);
        delivered_ = true;
        if (onAttribution) onAttribution();
    }

private:
    static inline bool due_ = false;
    static inline bool delivered_ = false;
    static inline const std::string none_;
};

}  // namespace glowshot::device
