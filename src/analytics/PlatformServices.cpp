/*
 * Answers the package's questions about the clock, randomness, app and device through one
 * replaceable object, which Services() hands out and SetServices() swaps; the default answers come
 * from the engine, the device layer and one shared random generator.
 */
#include "analytics/PlatformServices.h"

#include <chrono>
#include <random>

#include "engine/Application.h"
#include "device/DeviceInfo.h"

namespace Zentrofa::Analytics {

namespace {
std::unique_ptr<PlatformServices>& Current() {
    // Built on the first call, so code running during static initialisation can already use it.
    static std::unique_ptr<PlatformServices> services = std::make_unique<PlatformServices>();
    return services;
}
std::mt19937_64& Generator() {
    static std::mt19937_64 generator{std::random_device{}()};
    return generator;
}
}  // namespace

PlatformServices& Services() { return *Current(); }

void SetServices(std::unique_ptr<PlatformServices> services) {
    // The previous object is destroyed here, so a reference obtained from Services() must not be
    // kept across this call.
    Current() = services ? std::move(services) : std::make_unique<PlatformServices>();
}

int64_t PlatformServices::NowMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string PlatformServices::NewUuid() { return glowshot::device::DeviceInfo::NewUuid(Generator()); }

float PlatformServices::Random01() {
    // The top 24 of 64 bits fit a float exactly: 0 gives 0, and 16777215 / 16777215 gives exactly
    // 1.
    return static_cast<float>(Generator()() >> 40) / static_cast<float>((1u << 24) - 1);
}

std::string PlatformServices::ApplicationIdentifier() { return engine::Application::identifier; }
std::string PlatformServices::ApplicationVersion() { return engine::Application::version; }
std::string PlatformServices::DeviceIdentifier() { return glowshot::device::DeviceInfo::DeviceIdentifier(); }
int PlatformServices::OsApiLevel() { return glowshot::device::DeviceInfo::osApiLevel; }
std::optional<std::string> PlatformServices::AdvertisingIdentifier() {
    return glowshot::device::DeviceInfo::AdvertisingIdentifier();
}

}  // namespace Zentrofa::Analytics
