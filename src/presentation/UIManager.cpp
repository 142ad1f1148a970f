/*
 * Switches between the menu, game and end panels, runs the pop-ups over them, and turns button
 * presses into calls on the game flow, ads, sound and bonus. Which panel is open is not stored
 * apart: OpenPanel reads it from the panels' active flags. Whether the quit pop-up is open is
 * GameManager's state, so opening and closing it go through there. Animations belong to the game
 * object they move, and a new one first kills what was running on it.
 */
#include "presentation/UIManager.h"

#include "engine/Input.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/UI.h"
#include "game/flow/GameManager.h"
#include "game/shooting/BonusManager.h"
#include "presentation/AudioManager.h"
#include "services/AdManager.h"
#include "services/NetworkListener.h"

namespace glowshot {

namespace {
// Takes null, so a panel or button that was not set is passed over.
void Show(GameObject* o, bool shown) {
    if (o) o->SetActive(shown);
}
}  // namespace

void UIManager::Start() {
    if (NetworkListener::instance) {
        // Captures nothing and looks the manager up on each call, since the callback stays in the
        // listener's list and nothing here takes it out.
        NetworkListener::instance->OnConnectionStateChanged.push_back([](bool online) {
            if (!UIManager::instance) return;
            if (!online) {
                UIManager::instance->OpenInternetPanel();
            } else {
                Show(UIManager::instance->internetConnectPanel, false);
            }
        });
    }
}

void UIManager::Update() {
    // Cancel works as a toggle: it opens the quit pop-up, or closes it if the game is already in
    // that state.
    if (!Input::GetButtonDown("Cancel")) return;
    if (GameManager::instance->state == GameState::QuitPopUp) {
        ContinuFromQuitPanelButton();
    } else {
        OpenQuitGamePanel();
    }
}

// Quit and internet pop-ups -------------------------------------------------

void UIManager::QuitPopUpAnimation(UIGroup& popUp) {
    tweens().Kill(*popUp.gameObject);
    // Starts from the present alpha, so a pop-up asked for again while fading in carries on
    // without a jump. The tween writes through the reference, so the group must outlive it.
    tweens().Value(*popUp.gameObject, popUp.alpha, 1, quitPopUpAnimTime, [&popUp](float a) { popUp.alpha = a; });
    tweens().Scale(popUp.transform(), Vector3(1, 1, 1), quitPopUpAnimTime);
}

void UIManager::HidePopUp(UIGroup& popUp, float seconds) {
    tweens().Kill(*popUp.gameObject);
    // The alpha drops at once and only the scale takes time; ending at zero scale lets the next
    // opening grow from nothing.
    popUp.alpha = 0;
    tweens().Scale(popUp.transform(), Vector3(0, 0, 0), seconds);
}

void UIManager::OpenQuitGamePanel() {
    GameManager::instance->OpenedQuitPanel();
    Show(quitGamePanel, true);
    if (quitPopUp) QuitPopUpAnimation(*quitPopUp);
}

void UIManager::ContinuFromQuitPanelButton() { CloseQuitGamePanel(kQuitCloseTime); }

// The pop-up state lasts exactly as long as its panel shows: any path that
// hides the panel ends it, or the flow stays gated by a pop-up nobody sees.
void UIManager::CloseQuitGamePanel(float seconds) {
    // Reached from OpenMenuPanel too, whether or not the pop-up was open.
    GameManager::instance->ClosedQuitPanel();
    Show(quitGamePanel, false);
    if (quitPopUp) HidePopUp(*quitPopUp, seconds);
}

void UIManager::QuitFromQuitPanelButton() { Application::Quit(); }

void UIManager::OpenInternetPanel() {
    // Only over the menu: being offline never stops a run.
    if (!menuPanel || !menuPanel->activeSelf()) return;
    Show(internetConnectPanel, true);
    if (internetConnectionPopUp) QuitPopUpAnimation(*internetConnectionPopUp);
}

void UIManager::ReconnectButton() {
    // While still offline the press changes nothing and the panel stays.
    if (NetworkListener::instance && NetworkListener::instance->isConnected) Show(internetConnectPanel, false);
}

// Panels ----------------------------------------------------------------------

void UIManager::OpenMenuPanel() {
    StartMenuValues();
    Show(menuPanel, true);
    Show(gamePanel, false);
    Show(endGamePanel, false);
    Show(internetConnectPanel, false);
    CloseQuitGamePanel(quitPopUpAnimTime);
}

void UIManager::StartMenuValues() {
    if (menuHighScoreText) menuHighScoreText->text = std::to_string(PlayerPrefs::GetInt(GameManager::kHighScoreKey, 0));
    if (audioButtonImage && SpriteManager::instance) {
        // A missing setting counts as sound on.
        const bool on = PlayerPrefs::GetInt(AudioManager::kCanPlaySoundKey, 1) == 1;
        audioButtonImage->sprite = on ? SpriteManager::instance->getSoundOnSprite()
                                      : SpriteManager::instance->getSoundOffSprite();
    }
}

void UIManager::OpenGamePanel() {
    // Measured at each opening, so the bonus bar sits just above the banner as it is then; without
    // an AdManager the height is 0 and the bar rests at the bottom.
    CalculateBonusBarHeight();
    Show(menuPanel, false);
    Show(gamePanel, true);
    Show(endGamePanel, false);
    // An open quit pop-up stays open over the game (a rewarded video that paid
    // while it was open): its BACK resumes play.
}

void UIManager::CalculateBonusBarHeight() {
    const float bannerHeight = AdManager::instance ? AdManager::instance->GetBannerSize().second : 0.0f;
    if (bonusBarObject) bonusBarObject->anchoredPosition = Vector3(0, bannerHeight, 0);
}

void UIManager::OpenEndGamePanel() {
    // Chooses between the continue offer and plain restart before the panel appears.
    CheckForCanContinue();
    Show(menuPanel, false);
    Show(gamePanel, false);
    Show(endGamePanel, true);
}

void UIManager::StartValueses(int currentLevel) {
    ResetLevelPartBars();
    if (levelBarCurrentLevelText) levelBarCurrentLevelText->text = std::to_string(currentLevel);
    if (levelBarNextLevelText) levelBarNextLevelText->text = std::to_string(currentLevel + 1);
    // FillEndGamePanelScore only ever shows this text, so it has to be hidden here or an old
    // record would be announced again.
    Show(endGameNewHighScoreText, false);
}

void UIManager::ResetLevelPartBars() {
    // Entries are used unchecked, so levelBars must hold no null.
    for (UIImage* bar : levelBars) bar->fillAmount = 0;
}

void UIManager::FillLevelPartBars(int barIndex, float fillAmount) {
    // An index outside the list is ignored.
    if (barIndex >= 0 && barIndex < static_cast<int>(levelBars.size())) {
        levelBars[static_cast<size_t>(barIndex)]->fillAmount = fillAmount;
    }
}

void UIManager::WriteScoreText(int score) {
    if (scoreText) scoreText->text = std::to_string(score);
}

void UIManager::FillEndGamePanelScore(int score, bool isNewHighScore) {
    if (isNewHighScore) Show(endGameNewHighScoreText, true);
    if (endGameScoreText) endGameScoreText->text = std::to_string(score);
}

Panel UIManager::OpenPanel() const {
    // The first active panel wins, in the order menu, game, end.
    if (menuPanel && menuPanel->activeSelf()) return Panel::Menu;
    if (gamePanel && gamePanel->activeSelf()) return Panel::Game;
    if (endGamePanel && endGamePanel->activeSelf()) return Panel::EndGame;
    return Panel::None;
}

// Bonus bar -------------------------------------------------------------------

void UIManager::FillBonusBar(float amount) {
    if (bonusBar) {
        tweens().Kill(*bonusBar->gameObject);
        UIImage* bar = bonusBar;
        tweens().Value(*bar->gameObject, bar->fillAmount, amount, kBonusBarTime, [bar](float v) { bar->fillAmount = v; });
    }
    // Needs exactly 1: an amount of 0.99 hides the button. It shows at once, without waiting for
    // the bar to finish filling.
    Show(bonusButton, amount == 1.0f);
}

void UIManager::ResetBonusBarAmount() {
    if (bonusBar) bonusBar->fillAmount = 0;
}

// The continue offer ----------------------------------------------------------

void UIManager::CheckForCanContinue() {
    // The offer needs both a continue still unspent in this run and a video already loaded;
    // otherwise only restart is shown.
    if (!GameManager::instance->canContinue || !AdManager::instance->isRewardBasedVideoLoaded()) {
        SkippedContinueButton();
        return;
    }
    Show(continueButton, true);
    Show(tapToRestartButton, false);
    StartWhiteContinueRing();
}

void UIManager::StartWhiteContinueRing() {
    // Ends an earlier countdown, whose completion would withdraw the new offer.
    tweens().Kill(*continueButton);
    UIImage* ring = whiteGameContinueRingImage;
    GameObject* restart = tapToRestartButton;
    GameObject* button = continueButton;
    tweens()
        .Value(*continueButton, 1, 0, kContinueTime,
               [ring, restart](float v) {
                   // The value runs from 1 down to 0, so the ring empties as the time goes.
                   // Restart stays hidden until kRestartShowsAt, and the activeSelf check switches
                   // it on just once.
                   if (ring) ring->fillAmount = v;
                   if (v <= kRestartShowsAt && restart && !restart->activeSelf()) restart->SetActive(true);
               })
        .OnComplete([button] {
            // Letting the time run out spends the continue, so the next end panel goes straight to
            // restart unless canContinue is set again.
            GameManager::instance->canContinue = false;
            button->SetActive(false);
        });
}

void UIManager::SkippedContinueButton() {
    // Stops the countdown along with the button it belongs to.
    if (continueButton) tweens().Kill(*continueButton);
    Show(continueButton, false);
    Show(tapToRestartButton, true);
}

void UIManager::ContinueButton() { MobileDeviceContinue(); }

void UIManager::MobileDeviceContinue() {
    AdManager::instance->ShowRewardBasedVideo();
    AdManager::SetRewardedVideoHandler([](bool rewarded) {
        // Called with false as well, so ContinueGame has to deal with a video that paid nothing.
        if (GameManager::instance) GameManager::instance->ContinueGame(rewarded);
    });
    // Stops the countdown, or the offer could run out while the video plays.
    tweens().Kill(*continueButton);
}

// Buttons ---------------------------------------------------------------------

void UIManager::StartGameButton() {
    AudioManager::instance->Play("Button");
    GameManager::instance->StartGame();
}

void UIManager::AudioButton() {
    AudioManager& audio = *AudioManager::instance;
    if (PlayerPrefs::GetInt(AudioManager::kCanPlaySoundKey, 1) != 1) {
        // The setting is what the menu icon is drawn from, while canPlay is the switch on the live
        // manager; both must change together.
        PlayerPrefs::SetInt(AudioManager::kCanPlaySoundKey, 1);
        if (audioButtonImage && SpriteManager::instance) audioButtonImage->sprite = SpriteManager::instance->getSoundOnSprite();
        // Set before Play, so the click that turns sound on is itself heard; turning it off makes
        // no click.
        audio.canPlay = 1;
        audio.Play("Button");
    } else {
        PlayerPrefs::SetInt(AudioManager::kCanPlaySoundKey, 0);
        if (audioButtonImage && SpriteManager::instance) audioButtonImage->sprite = SpriteManager::instance->getSoundOffSprite();
        audio.canPlay = 0;
    }
}

void UIManager::BonusButton() {
    BonusManager::instance->UseBonus();
    AudioManager::instance->Play("Button");
}

void UIManager::EndGameGoToMenuButton() {
    // A countdown left running would finish over the menu and clear canContinue there.
    tweens().Kill(*continueButton);
    GameManager::instance->OpenMenu();
    AudioManager::instance->Play("Button");
}

}  // namespace glowshot
