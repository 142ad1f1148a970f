#pragma once
// The flags every program takes (the persistent folder and the assets
// folder), the command-line parse that turns every bad option into one line
// and exit status 2, the data folder's lock, and the number checks the
// programs' options share.
#include <cstdint>
#include <limits>
#include <string>

#include "engine/DataFolderLock.h"

namespace CLI {
class App;
class Validator;
}  // namespace CLI

namespace glowshot {

struct CommonOptions {
    static constexpr int kBadInput = 2;  // exit status of every bad option, setting or file

    std::string dataDir;
    std::string assetsDir;

    // `defaultFolder` says in --help where the data lives without --data-dir.
    void AddTo(CLI::App& app, const std::string& defaultFolder = "$XDG_DATA_HOME/glowshot");
    // Points the engine at the chosen folders; false with a message when unusable.
    bool Apply() const { return ApplyAssets() && ApplyDataFolder(); }
    bool ApplyAssets() const;
    // --data-dir, else the given default, else the player's own folder; made when missing.
    bool ApplyDataFolder(const std::string& defaultFolder = {}) const;
    // Holds the data folder for as long as this lives. False, after one line,
    // when another program has it: the program stops with kBadInput.
    bool LockDataFolder();

    // --data-dir, else a folder made for this run alone under the temporary
    // folder and removed when these options go: runs the bot plays start from
    // nothing each time (the same seed plays the same session), and a bot's
    // levels and best score never become the player's.
    bool ApplyFreshDataFolder();
    // The folder of a program beside the player's, named after it ("glowshot-analytics-demo").
    static std::string FolderBesideThePlayers(const std::string& name);

    // Parses the command line. False when the program should stop with `status`:
    // 0 after --help, kBadInput after one line naming the bad option and what it takes.
    static bool Parse(CLI::App& app, int argc, char** argv, int& status);

    // Checks whose failure says in a few words what the option accepts.
    static CLI::Validator WholeNumber(int64_t lowest, uint64_t highest = std::numeric_limits<uint64_t>::max());
    static CLI::Validator Number(double lowest, double highest = std::numeric_limits<double>::max());
    static CLI::Validator PositiveNumber();
    static CLI::Validator NotEmpty();

private:
    struct FreshFolder {
        std::string path;  // empty: none made
        ~FreshFolder();
    };
    FreshFolder fresh_;  // before the lock: removed once the lock is let go
    engine::DataFolderLock lock_;
};

}  // namespace glowshot
