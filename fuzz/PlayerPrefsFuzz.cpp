// The preference store opened from damaged bytes: a damaged file is moved
// aside and play goes on with defaults, and a write always reads back, also
// after the store is opened again.
#include "FuzzSupport.h"
#include "engine/PlayerPrefs.h"

using engine::PlayerPrefs;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::WriteInput(PlayerPrefs::kFileName, data, size);
    PlayerPrefs::Open(fuzzing::ScratchFolder());
    // What the game reads at start; any stored value or the default will do.
    (void)PlayerPrefs::GetInt("Level", 1);
    (void)PlayerPrefs::GetInt("HighScore", 0);
    (void)PlayerPrefs::GetString("abr_levelEndInterstitial");
    (void)PlayerPrefs::HasKey("INSTALL_LOGGED");
    PlayerPrefs::SetInt("Level", 42);
    PlayerPrefs::SetString("fuzz", "written");
    fuzzing::Require(PlayerPrefs::GetInt("Level", 1) == 42, "a write did not read back");
    PlayerPrefs::Close();
    PlayerPrefs::Open(fuzzing::ScratchFolder());
    fuzzing::Require(PlayerPrefs::GetInt("Level", 1) == 42 && PlayerPrefs::GetString("fuzz") == "written",
                     "a write was lost when the store was opened again");
    PlayerPrefs::Close();
    return 0;
}
