#pragma once
// What every fuzz target shares: a quiet log (a bad input's one line per
// execution would be most of the run) and a scratch folder on a memory file
// system where there is one, since the loaders read files and the stores sync.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "engine/Debug.h"

namespace fuzzing {

inline void QuietLog() {
    engine::Debug::SetSink([](engine::LogKind, std::string_view) {});
}

// A folder of its own for this process, removed at exit.
inline const std::string& ScratchFolder() {
    static const std::string folder = [] {
        namespace fs = std::filesystem;
        const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "glowshot-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("fuzz: cannot make a scratch folder");
            std::abort();
        }
        static std::string made = pattern;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(made, ec);
        });
        return pattern;
    }();
    return folder;
}

// Empties the scratch folder, then writes the input as the named file in it.
inline std::string WriteInput(const std::string& name, const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(ScratchFolder(), ec)) fs::remove_all(entry.path(), ec);
    const std::string path = ScratchFolder() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out.flush()) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", path.c_str());
        std::abort();
    }
    return path;
}

// A broken promise of the code under test: report it as a crash.
inline void Require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

}  // namespace fuzzing
