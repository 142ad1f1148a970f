#pragma once
#include <string>

namespace engine {

class Application {
public:
    static inline int targetFrameRate = -1;

    // The persistent data folder: $XDG_DATA_HOME/glowshot (or ~/.local/share/glowshot)
    // unless overridden on the command line or by a test.
    static const std::string& persistentDataPath();
    static void SetPersistentDataPath(std::string path);
    static std::string DefaultPersistentDataPath();
    // Creates the folder when missing; false (with a log line) when it cannot.
    static bool EnsurePersistentDataPath();

    static void Quit() { quitRequested_ = true; }
    static bool quitRequested() { return quitRequested_; }
    static void ResetQuit() { quitRequested_ = false; }

    static std::string version;     // from the build
    static std::string identifier;  // from the build

private:
    static inline std::string persistentDataPath_;
    static inline bool quitRequested_ = false;
};

}  // namespace engine
