#pragma once
// The analytics package as a new process finds it: its statics and the clock
// reset, an empty data folder made and the preference store opened on it.
#include <filesystem>
#include <string>

#include "analytics/Analytics.h"
#include "engine/Application.h"
#include "engine/PlayerPrefs.h"
#include "engine/Time.h"

namespace bench {

inline void FreshDataFolder(const std::string& folder) {
    Zentrofa::Analytics::Analytics::ResetForTests();
    engine::Time::Reset();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    engine::Application::SetPersistentDataPath(folder);
    engine::PlayerPrefs::Open(folder);
}

}  // namespace bench
