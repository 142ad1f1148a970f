#pragma once
// The flags every program takes: the persistent folder and the assets folder.
#include <string>

namespace CLI {
class App;
}

namespace glowshot {

struct CommonOptions {
    std::string dataDir;
    std::string assetsDir;

    void AddTo(CLI::App& app);
    // Points the engine at the chosen folders; false with a message when unusable.
    bool Apply() const;
};

}  // namespace glowshot
