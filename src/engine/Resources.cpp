/*
 * Finds text files under one root folder and reads them whole. The root is shared by all calls and
 * picked on first use unless SetRoot gave one; an empty root is picked again at the next use.
 */
#include "engine/Resources.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#ifndef GLOWSHOT_ASSETS_DIR
#define GLOWSHOT_ASSETS_DIR "assets"
#endif

namespace engine {

namespace fs = std::filesystem;

namespace {
std::string& Root() {
    static std::string root;
    return root;
}
}  // namespace

void Resources::SetRoot(std::string folder) { Root() = std::move(folder); }

const std::string& Resources::root() {
    if (Root().empty()) Root() = DefaultRoot();
    return Root();
}

std::string Resources::DefaultRoot() {
    std::error_code ec;
    // Without /proc this fails and the compiled-in folder is used.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        for (const fs::path& candidate : {exe.parent_path() / "assets", exe.parent_path().parent_path() / "assets"}) {
            if (fs::is_directory(candidate, ec)) return candidate.string();
        }
    }
    return GLOWSHOT_ASSETS_DIR;
}

std::string Resources::PathOf(const std::string& name) {
    std::error_code ec;
    // The first match wins: with both Levels.json and Levels.txt present, the .json is read.
    for (const char* ext : {".json", ".txt", ""}) {
        const fs::path p = fs::path(root()) / (name + ext);
        if (fs::is_regular_file(p, ec)) return p.string();
    }
    return {};
}

std::optional<std::string> Resources::LoadText(const std::string& name) {
    const std::string path = PathOf(name);
    if (path.empty()) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file passes this check and yields an empty string, not nullopt.
    if (in.bad()) return std::nullopt;
    return text.str();
}

}  // namespace engine
