// The operator's settings file on any text: settings, or one line naming what
// is wrong.
#include "FuzzSupport.h"
#include "scene/GameSettings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    const auto settings =
        glowshot::GameSettings::Parse(std::string(reinterpret_cast<const char*>(data), size), "settings.json", error);
    fuzzing::Require(settings.has_value() == error.empty(), "settings and an error, or neither");
    fuzzing::Require(error.find('\n') == std::string::npos, "the error is more than one line");
    return 0;
}
