/*
 * Works the name out afresh on each call: a full-screen ad first, then the panel UIManager finds
 * open, then the game state or the continue button where one panel serves two screens.
 */
#include "presentation/ShownScreen.h"

#include "engine/EngineTypes.h"
#include "game/flow/GameManager.h"
#include "device/AdsSdk.h"
#include "presentation/UIManager.h"

namespace glowshot {

const char* ShownScreen() {
    using Kind = device::AdsFullScreen::Kind;
    // A full-screen ad covers whichever panel is under it.
    switch (device::AdsSdk::fullScreen().kind) {
    case Kind::RewardedVideo: return "video";
    case Kind::Interstitial: return "interstitial";
    case Kind::None: break;
    }
    const UIManager* ui = UIManager::instance;
    if (!ui) return "none";
    switch (ui->OpenPanel()) {
    case Panel::Menu: return "menu";
    case Panel::Game:
        // Without a GameManager the game panel still counts as "play".
        return GameManager::instance && GameManager::instance->state == GameState::LevelUp ? "level-up" : "play";
    case Panel::EndGame: return ui->continueButton && ui->continueButton->activeSelf() ? "continue" : "end";
    case Panel::None: break;
    }
    return "none";
}

}  // namespace glowshot
