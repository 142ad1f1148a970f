#pragma once
// Text resources, read from the assets folder by name ("Levels" → Levels.json).
#include <optional>
#include <string>

namespace engine {

class Resources {
public:
    static void SetRoot(std::string folder);
    static const std::string& root();
    // The file a name resolves to, or empty when none exists.
    static std::string PathOf(const std::string& name);
    static std::optional<std::string> LoadText(const std::string& name);
    // The assets folder beside the running program, or the build-time source folder.
    static std::string DefaultRoot();
};

}  // namespace engine
