#include "app/CommonOptions.h"

#include <CLI/CLI.hpp>

#include <filesystem>

#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/Resources.h"

namespace glowshot {

void CommonOptions::AddTo(CLI::App& app) {
    app.add_option("--data-dir", dataDir, "Persistent data folder (default $XDG_DATA_HOME/glowshot)");
    app.add_option("--assets", assetsDir, "Folder the Levels table and other resources are read from");
}

bool CommonOptions::Apply() const {
    if (!dataDir.empty()) engine::Application::SetPersistentDataPath(dataDir);
    if (!engine::Application::EnsurePersistentDataPath()) return false;
    if (!assetsDir.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_directory(assetsDir, ec)) {
            engine::Debug::LogError("assets folder " + assetsDir + " does not exist");
            return false;
        }
        engine::Resources::SetRoot(assetsDir);
    }
    return true;
}

}  // namespace glowshot
