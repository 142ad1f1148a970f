// The user-property file from damaged bytes: it loads, or fails with one
// error line and no properties; what loads is written back unchanged.
#include "FuzzSupport.h"
#include "analytics/LocalStore.h"

using Zentrofa::Analytics::LocalStore;
using Zentrofa::Analytics::ValueMap;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzing::WriteInput("zt_an_us", data, size);
    ValueMap properties;
    std::string error;
    const auto load = LocalStore::LoadUserProperties(path, properties, error);
    fuzzing::Require(load != LocalStore::Load::Missing, "a file that is there was reported missing");
    if (load == LocalStore::Load::Failed) {
        fuzzing::Require(properties.empty(), "a failed load handed back properties");
        fuzzing::Require(!error.empty(), "a failed load gave no error line");
        return 0;
    }
    // Bytes, not values, are compared: a NaN property is not equal to itself.
    const auto bytes = LocalStore::EncodeProperties(properties);
    fuzzing::Require(LocalStore::EncodeProperties(LocalStore::DecodeProperties(bytes)) == bytes,
                     "loaded properties do not survive a save and a load");
    return 0;
}
