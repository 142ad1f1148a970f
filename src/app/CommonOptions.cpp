/*
 * Turns command-line text into checked settings and then applies them to the engine. The
 * validators run while Parse works through the arguments, and a failed check becomes one logged
 * line and a status. After that the folders are applied, and the lock comes last because it is
 * taken on whichever data path the engine holds by then. An empty dataDir or assetsDir means the
 * option was not given, and the later steps choose their fallback by that.
 */
#include "app/CommonOptions.h"

#include <CLI/CLI.hpp>
#include <fast_float/fast_float.h>

#include <stdlib.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <type_traits>

#include <fmt/format.h>

#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/Resources.h"

namespace glowshot {

namespace {

// Whole text as one number of that type, or nothing.
// (fast_float for floating point: libc++ 14 has no floating-point from_chars.)
template <class T>
bool ParseAll(const std::string& text, T& value) {
    // The parse must succeed and also stop exactly at the end of the text: "12x" stops at the x
    // and is refused, as are empty text, a leading space and a value too large for T. Callers
    // leave the value uninitialised and may read it only after true.
    const char* end = text.data() + text.size();
    if constexpr (std::is_floating_point_v<T>) {
        const auto [ptr, ec] = fast_float::from_chars(text.data(), end, value);
        return ec == std::errc() && ptr == end;
    } else {
        const auto [ptr, ec] = std::from_chars(text.data(), end, value);
        return ec == std::errc() && ptr == end;
    }
}

// Completes the phrase "a number ...": 1 and 5 give "from 1 to 5" when bounded, and "of at least
// 1" when not.
std::string Range(const std::string& lowest, const std::string& highest, bool bounded) {
    return bounded ? fmt::format("from {} to {}", lowest, highest) : fmt::format("of at least {}", lowest);
}

}  // namespace

void CommonOptions::AddTo(CLI::App& app, const std::string& defaultFolder) {
    // An empty value is refused here because it would later look the same as an option that was
    // not given.
    app.add_option("--data-dir", dataDir, "Persistent data folder (default " + defaultFolder + ")")->check(NotEmpty());
    app.add_option("--assets", assetsDir, "Folder the Levels table and other resources are read from")->check(NotEmpty());
}

bool CommonOptions::ApplyAssets() const {
    if (!assetsDir.empty()) {
        // With the error_code overload a path that cannot be examined counts as no folder instead
        // of throwing.
        std::error_code ec;
        if (!std::filesystem::is_directory(assetsDir, ec)) {
            engine::Debug::LogError("assets folder " + assetsDir + " does not exist");
            return false;
        }
        engine::Resources::SetRoot(assetsDir);
    }
    return true;
}

bool CommonOptions::ApplyDataFolder(const std::string& defaultFolder) const {
    // With neither --data-dir nor a default, the engine's current path stays in place and is only
    // made sure of.
    if (!dataDir.empty()) {
        engine::Application::SetPersistentDataPath(dataDir);
    } else if (!defaultFolder.empty()) {
        engine::Application::SetPersistentDataPath(defaultFolder);
    }
    return engine::Application::EnsurePersistentDataPath();
}

// Locks the engine's current data path, so the data folder has to be applied first.
bool CommonOptions::LockDataFolder() {
    std::string why;
    if (lock_.Acquire(engine::Application::persistentDataPath(), why) != engine::DataFolderLock::Result::HeldElsewhere) {
        return true;  // held, or a folder that takes no lock file, which takes no other writes either
    }
    engine::Debug::LogError(why);
    return false;
}

bool CommonOptions::ApplyFreshDataFolder() {
    if (!dataDir.empty()) return ApplyDataFolder();
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "glowshot-autoplay-XXXXXX").string();
    // The order matters: without a temporary folder the pattern would be a relative path, and
    // mkdtemp must not run on it. On success mkdtemp replaces the X's inside the string's own
    // buffer, so the pattern then holds the real folder name.
    if (ec || !::mkdtemp(pattern.data())) {
        engine::Debug::LogError(fmt::format("cannot make a data folder for this run in the temporary folder {:?}: {}",
                                            std::filesystem::path(pattern).parent_path().string(),
                                            ec ? ec.message() : std::strerror(errno)));
        return false;
    }
    // Remembered before the folder is applied, so that it is removed even if applying it fails.
    fresh_.path = pattern;
    return ApplyDataFolder(pattern);
}

CommonOptions::FreshFolder::~FreshFolder() {
    if (path.empty()) return;
    // The error_code overload keeps a failed removal from throwing out of the destructor; what
    // could not be deleted stays behind.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

// Swaps the last part of the player's default path: /data/glowshot with the name "demo" gives
// /data/demo.
std::string CommonOptions::FolderBesideThePlayers(const std::string& name) {
    return (std::filesystem::path(engine::Application::DefaultPersistentDataPath()).parent_path() / name).string();
}

// Writes status only when it returns false. The help exceptions derive from ParseError, so they
// are caught before it.
bool CommonOptions::Parse(CLI::App& app, int argc, char** argv, int& status) {
    try {
        app.parse(argc, argv);
        return true;
    } catch (const CLI::CallForHelp& help) {
        status = app.exit(help);
    } catch (const CLI::CallForAllHelp& help) {
        status = app.exit(help);
    } catch (const CLI::ParseError& e) {
        // CLI11's own texts name the option ("--runs: ..."); its hint about --help would be a second line.
        engine::Debug::LogError(fmt::format("{} (see --help)", e.what()));
        status = kBadInput;
    }
    return false;
}

CLI::Validator CommonOptions::WholeNumber(int64_t lowest, uint64_t highest) {
    // The largest uint64_t stands for "no upper limit" and changes only the wording; the
    // comparison below still holds for it.
    const bool bounded = highest != std::numeric_limits<uint64_t>::max();
    const std::string accepts =
        "a whole number " + Range(std::to_string(lowest), std::to_string(highest), bounded);
    // Captures by value, since the validator outlives this call and its parameters.
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            bool ok;
            // Text with a minus sign is read as signed, the rest as unsigned, which covers the
            // full range up to the largest uint64_t. A negative value needs no check against the
            // unsigned upper limit.
            if (!text.empty() && text[0] == '-') {
                int64_t v;
                ok = ParseAll(text, v) && v >= lowest;
            } else {
                uint64_t v;
                // The lowest <= 0 test guards the cast: with a lowest of -5, the cast would give a
                // huge number and "3" would be refused.
                ok = ParseAll(text, v) && v <= highest && (lowest <= 0 || v >= static_cast<uint64_t>(lowest));
            }
            return ok ? std::string() : fmt::format("must be {}, not {:?}", accepts, text);
        },
        bounded ? fmt::format("{}..{}", lowest, highest) : fmt::format(">= {}", lowest));
}

CLI::Validator CommonOptions::Number(double lowest, double highest) {
    const bool bounded = highest != std::numeric_limits<double>::max();
    const std::string accepts = "a number " + Range(fmt::format("{}", lowest), fmt::format("{}", highest), bounded);
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            double v;
            const bool ok = ParseAll(text, v) && std::isfinite(v) && v >= lowest && v <= highest;
            return ok ? std::string() : fmt::format("must be {}, not {:?}", accepts, text);
        },
        bounded ? fmt::format("{}..{}", lowest, highest) : fmt::format(">= {}", lowest));
}

// Number(0) lets 0 through because its limits are inclusive; this one excludes it.
CLI::Validator CommonOptions::PositiveNumber() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            double v;
            // The isfinite check is what refuses "inf", which parses and is above 0.
            const bool ok = ParseAll(text, v) && std::isfinite(v) && v > 0;
            return ok ? std::string() : fmt::format("must be a number above 0, not {:?}", text);
        },
        "> 0");
}

CLI::Validator CommonOptions::NotEmpty() {
    return CLI::Validator([](std::string& text) { return text.empty() ? std::string("must not be empty") : std::string(); },
                          "");
}

}  // namespace glowshot
