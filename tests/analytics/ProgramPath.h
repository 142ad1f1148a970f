#pragma once
// The programs are built beside the tests' folder.
#include <filesystem>
#include <string>

namespace testing_support {

inline std::string ProgramPath(const std::string& name) {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / name).string();
}

}  // namespace testing_support
