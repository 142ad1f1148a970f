#pragma once
// Which of the game's screens a player is looking at, by name, for figures
// kept per screen (the window benchmark's frame times).
namespace glowshot {

// "menu", "play", "level-up", "continue" (the end panel with its offer),
// "end" (the end panel, restart only), "video" or "interstitial" (a
// full-screen ad over everything), "none" before the panels exist.
const char* ShownScreen();

}  // namespace glowshot
