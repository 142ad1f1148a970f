/*
 * Supplies a random identifier that lives in a file under the persistent data path, and a fixed
 * one hashed from the machine id. Neither is cached in memory, so each query goes back to the
 * disk.
 */
#include "device/DeviceInfo.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "engine/Application.h"

namespace glowshot::device {

namespace fs = std::filesystem;

std::string DeviceInfo::NewUuid(std::mt19937_64& generator) {
    uint64_t hi = generator(), lo = generator();
    // The masks overwrite four bits here and two below, leaving 122 random: the third group starts
    // with 4, the fourth with 8, 9, a or b.
    hi = (hi & 0xFFFFFFFFFFFF0FFFULL) | 0x0000000000004000ULL;  // version 4
    lo = (lo & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL;  // RFC 4122 variant
    return fmt::format("{:08x}-{:04x}-{:04x}-{:04x}-{:012x}", hi >> 32, (hi >> 16) & 0xFFFF, hi & 0xFFFF, lo >> 48,
                       lo & 0xFFFFFFFFFFFFULL);
}

std::optional<std::string> DeviceInfo::AdvertisingIdentifier() {
    const fs::path file = fs::path(engine::Application::persistentDataPath()) / kAdvertisingIdFile;
    std::string id;
    // A UUID's text is 32 hex digits and 4 hyphens; a first line of another length is treated as
    // missing and replaced.
    if (std::ifstream in(file); in && std::getline(in, id) && id.size() == 36) return id;
    std::mt19937_64 generator{std::random_device{}()};
    id = NewUuid(generator);
    std::error_code ec;
    // A failure here is not thrown; it shows when the file cannot be opened for writing.
    fs::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::trunc);
    out << id << '\n';
    if (!out) return std::nullopt;  // no place to keep it: no identifier, as a phone without one
    return id;
}

std::string DeviceInfo::DeviceIdentifier() {
    std::string machine;
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        if (std::ifstream in(path); in && std::getline(in, machine) && !machine.empty()) break;
    }
    // FNV-1a over an application salt and the machine id: stable, and not the id itself.
    uint64_t h1 = 0xcbf29ce484222325ULL, h2 = 0x84222325cbf29ce4ULL;
    // Changing the salt or either constant changes the identifier of each existing device.
    for (const char c : "glowshot-udid:" + machine) {
        h1 = (h1 ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
        h2 = (h2 ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL + 0x9e3779b97f4a7c15ULL;
    }
    return fmt::format("{:016x}{:016x}", h1, h2);
}

}  // namespace glowshot::device
