#pragma once
// Typed key-value preferences in SQLite in the persistent data folder. Every
// write is committed before it returns, so a killed process keeps it; the sync
// to disk follows within a tenth of a second, shared by the writes of a burst.
// A damaged store is moved aside with one log line and play goes on with defaults.
// A folder that cannot take writes (a full disk, a read-only folder, a
// permission) is one line naming it and the cause; nothing stored is moved or
// removed, its values are still read, and changes last until exit.
#include <string>

namespace engine {

class PlayerPrefs {
public:
    static constexpr const char* kFileName = "prefs.sqlite";

    // Opens the store in that folder (the persistent data folder when empty).
    static void Open(const std::string& folder = {});
    static void Close();
    static std::string path();

    static void SetInt(const std::string& key, int value);
    static int GetInt(const std::string& key, int defaultValue = 0);
    static void SetFloat(const std::string& key, float value);
    static float GetFloat(const std::string& key, float defaultValue = 0);
    static void SetString(const std::string& key, const std::string& value);
    static std::string GetString(const std::string& key, const std::string& defaultValue = {});
    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();
    // Writes are committed at once; kept for callers that ask for it.
    static void Save() {}
};

}  // namespace engine
