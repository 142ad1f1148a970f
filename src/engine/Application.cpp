/*
 * Keeps the build's identity strings and the data folder's path, which is worked out at the first
 * request and then remembered for every later caller.
 */
#include "engine/Application.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "engine/Debug.h"

#ifndef GLOWSHOT_VERSION
#define GLOWSHOT_VERSION "0.0.0"
#endif

namespace engine {

std::string Application::version = GLOWSHOT_VERSION;
std::string Application::identifier = "com.glowshot.game";

std::string Application::DefaultPersistentDataPath() {
    // A variable that is set but empty counts as unset; otherwise the result would be the bare
    // relative path "glowshot".
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        return (std::filesystem::path(xdg) / "glowshot").string();
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return (std::filesystem::path(home) / ".local" / "share" / "glowshot").string();
    }
    return (std::filesystem::current_path() / "glowshot-data").string();
}

const std::string& Application::persistentDataPath() {
    // Empty means not chosen yet, so setting an empty path brings back the default.
    if (persistentDataPath_.empty()) persistentDataPath_ = DefaultPersistentDataPath();
    return persistentDataPath_;
}

void Application::SetPersistentDataPath(std::string path) { persistentDataPath_ = std::move(path); }

bool Application::EnsurePersistentDataPath() {
    std::error_code ec;
    // With an error_code a failure is reported, not thrown; a folder that already exists is no
    // error.
    std::filesystem::create_directories(persistentDataPath(), ec);
    if (ec) {
        Debug::LogError("cannot create the data folder " + persistentDataPath() + ": " + ec.message());
        return false;
    }
    return true;
}

}  // namespace engine
