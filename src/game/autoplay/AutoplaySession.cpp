/*
 * Plays a series of games unattended, stepping the scene in fixed frames with the bot installed as
 * the input source. Each run presses start, steps until death or a limit, takes the continues it
 * is offered, records the result and goes back to the menu for the next run. The bot does the
 * shooting, while the menu buttons are clicked here by object name. The game's manager instances
 * must exist before Play is called.
 */
#include "game/autoplay/AutoplaySession.h"

#include <fmt/format.h>

#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/ui/UI.h"
#include "game/flow/GameManager.h"
#include "game/level/LevelManager.h"
#include "game/shooting/BonusManager.h"
#include "presentation/UIManager.h"

namespace glowshot {

using namespace engine;

namespace {
constexpr double kFrame = 1.0 / 60;

// The offer is over: only the restart control is left on the end-of-game panel.
bool UIManagerShowsRestartOnly() {
    const UIManager& ui = *UIManager::instance;
    return ui.tapToRestartButton->activeSelf() && !ui.continueButton->activeSelf();
}
constexpr double kMenuPause = 0.5;  // seconds a person takes to press start
constexpr double kEndPause = 1.0;   // seconds on the end-game panel before the menu
constexpr double kVideoPatience = 30;  // seconds a person waits for a continue video
}  // namespace

std::vector<AutoplaySession::RunResult> AutoplaySession::Play(std::FILE* out) {
    InputSource* previous = Input::source();
    Input::SetSource(&bot_);
    auto step = [&](double seconds) {
        // Rounds to the nearest whole frame, so 0.5 seconds is 30 steps even if the quotient falls
        // just under 30.
        for (int i = 0; i < static_cast<int>(seconds / kFrame + 0.5); ++i) scene_.Step(kFrame, kFrame);
    };
    const double sessionStart = Time::timePrecise();
    // A gameSeconds of zero or less means no limit on the whole session.
    auto outOfTime = [&] { return options_.gameSeconds > 0 && Time::timePrecise() - sessionStart >= options_.gameSeconds; };

    GameManager& gm = *GameManager::instance;
    std::vector<RunResult> results;
    for (int run = 0; run < options_.runs && !outOfTime(); ++run) {
        step(kMenuPause);
        RunResult r;
        r.startLevel = gm.level;
        // The counter is not reset between runs, so a run's share is the difference from this
        // value.
        const int bonusBefore = BonusManager::instance->bonusShotsUsed;
        const double start = Time::timePrecise();
        UIButton::Click(scene_, "StartButton");
        auto limitReached = [&] { return outOfTime() || Time::timePrecise() - start >= options_.maxRunSeconds; };
        while (!limitReached()) {
            scene_.Step(kFrame, kFrame);
            if (gm.state != GameState::Dead) continue;
            // The end-of-game panel: take the continue offer when it is shown, and wait for the video.
            step(kEndPause);
            // The click fails when the button is not live, which ends the run.
            if (!UIButton::Click(scene_, "ContinueButton")) break;
            ++r.continues;
            // The video plays; a person gives up on it after half a minute.
            const double pressed = Time::timePrecise();
            while (!limitReached() && gm.state == GameState::Dead && !UIManagerShowsRestartOnly() &&
                   Time::timePrecise() - pressed < kVideoPatience) {
                scene_.Step(kFrame, kFrame);
            }
            // Still dead after the wait means that no continue came, so the run ends; otherwise
            // the outer loop goes on with the same run.
            if (gm.state == GameState::Dead) break;
        }
        // Judged by the state, not by how the loop ended: a limit that expires on the end-of-game
        // panel still counts as finished.
        r.finished = gm.state == GameState::Dead;
        const int ring = std::max(LevelManager::instance->currentLevelTurnObjectIndex, 0);
        r.endLevel = gm.level;
        // Three rings for each level gained, plus at most two on the current one: level 4 to 6
        // with ring index 1 gives 3 × 2 + 1 = 7.
        r.ringsCleared = 3 * (r.endLevel - r.startLevel) + std::min(ring, 2);
        r.score = gm.GetScore();
        r.bonusShots = BonusManager::instance->bonusShotsUsed - bonusBefore;
        r.seconds = Time::timePrecise() - start;
        if (!r.finished && gm.state != GameState::Dead) gm.EndGame();
        step(kEndPause);
        // When the restart button is not live the menu is opened directly, so that the next run
        // can press start.
        if (!UIButton::Click(scene_, "TapToRestartButton")) gm.OpenMenu();
        results.push_back(r);
        if (out) {
            fmt::print(out, "run {}: level {} to {}, rings cleared {}, score {}, bonus shots {}, continues {}, {:.1f} s{}\n",
                       run + 1, r.startLevel, r.endLevel, r.ringsCleared, r.score, r.bonusShots, r.continues, r.seconds,
                       r.finished ? "" : " (stopped)");
        }
    }
    step(kMenuPause);
    // Input was given a pointer to bot_, so the earlier source goes back before Play returns.
    Input::SetSource(previous);

    if (out) {
        int rings = 0, best = 0, bonus = 0, top = 0;
        for (const RunResult& r : results) {
            rings += r.ringsCleared;
            best = std::max(best, r.score);
            bonus += r.bonusShots;
            top = std::max(top, r.endLevel);
        }
        fmt::print(out, "summary: {} runs, rings cleared {}, best score {}, bonus shots {}, highest level {}, game time {:.1f} s\n",
                   results.size(), rings, best, bonus, top, Time::timePrecise() - sessionStart);
    }
    return results;
}

}  // namespace glowshot
