/*
 * Plays whole games through the scene's own buttons, as a state machine moved by two frame hooks:
 * presses are made before the step, outcomes are read after the draw. A run goes from the menu to
 * play and, on a death, to the end panel; a continue leads through the video back to play,
 * otherwise the result is recorded and the restart leads back to the menu. Attach must come before
 * the frames, since it gives the loop its input and the session its output stream.
 */
#include "drivers/autoplay/AutoplaySession.h"

#include <fmt/format.h>

#include <algorithm>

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
// Also used for the last pause before the summary.
constexpr double kMenuPause = 0.5;     // seconds a person takes to press start
constexpr double kEndPause = 1.0;      // seconds on the end-game panel before the next press
constexpr double kVideoPatience = 30;  // seconds a person waits for a continue video

// The offer is over: only the restart control is left on the end-of-game panel.
bool UIManagerShowsRestartOnly() {
    const UIManager& ui = *UIManager::instance;
    return ui.tapToRestartButton->activeSelf() && !ui.continueButton->activeSelf();
}
}  // namespace

std::vector<AutoplaySession::RunResult> AutoplaySession::Play(std::FILE* out) {
    HostLoop loop(scene_, HostLoop::Options{});
    return Play(loop, out);
}

std::vector<AutoplaySession::RunResult> AutoplaySession::Play(HostLoop& loop, std::FILE* out) {
    Attach(loop, out);
    loop.Run([this] { return finished(); });
    Detach(loop);
    return results_;
}

void AutoplaySession::Attach(HostLoop& loop, std::FILE* out) {
    out_ = out;
    loop.SetInputSource(player_.get());
    loop.AddDriver(*this);
}

// The loop was given a raw pointer to the player, so a loop that runs on must be detached before
// the session is destroyed.
void AutoplaySession::Detach(HostLoop& loop) {
    loop.RemoveDriver(*this);
    loop.SetInputSource(nullptr);
}

void AutoplaySession::Enter(Phase phase) {
    phase_ = phase;
    // Each phase change restarts the pause clock, so Waited measures the current phase alone.
    waited_ = 0;
}

bool AutoplaySession::OutOfTime() const {
    return options_.gameSeconds > 0 && Time::timePrecise() - sessionStart_ >= options_.gameSeconds;
}

bool AutoplaySession::RunLimitReached() const {
    return OutOfTime() || Time::timePrecise() - runStart_ >= options_.maxRunSeconds;
}

// Presses happen before the frame's step, as a person's would between frames.
void AutoplaySession::BeforeStep(HostLoop&) {
    // Set on the first frame driven, so game time from before the session does not count towards
    // its limit.
    if (sessionStart_ < 0) sessionStart_ = Time::timePrecise();
    switch (phase_) {
    case Phase::Menu:
        // With the default of three runs, the third result makes this true on the next visit to
        // the menu, and no fourth run starts.
        if (static_cast<int>(results_.size()) >= options_.runs || OutOfTime()) {
            Enter(Phase::FinalPause);
        } else if (Waited(kMenuPause)) {
            StartRun();
        }
        break;
    case Phase::EndPause:
        if (!Waited(kEndPause)) break;
        // A click that does not succeed is taken as no continue on offer, and the run ends here.
        if (UIButton::Click(scene_, "ContinueButton")) {
            ++run_.continues;
            videoPressed_ = Time::timePrecise();
            Enter(Phase::Video);
        } else {
            FinishRun();
        }
        break;
    case Phase::RestartPause:
        if (!Waited(kEndPause)) break;
        // If the restart control cannot be clicked, the menu is opened directly, so the session
        // still moves on.
        if (!UIButton::Click(scene_, "TapToRestartButton")) GameManager::instance->OpenMenu();
        Enter(Phase::Menu);
        break;
    case Phase::FinalPause:
        if (Waited(kMenuPause)) {
            PrintSummary();
            Enter(Phase::Done);
        }
        break;
    case Phase::Playing:
    case Phase::Video:
    case Phase::Done: break;
    }
}

void AutoplaySession::AfterDraw(HostLoop& loop) {
    waited_ += loop.lastDeltaTime();
    const GameManager& gm = *GameManager::instance;
    switch (phase_) {
    case Phase::Playing:
        // The limit is tested before the death: a player who dies as time runs out gets no
        // continue, yet the run still counts as finished.
        if (RunLimitReached()) FinishRun();
        else if (gm.state == GameState::Dead) Enter(Phase::EndPause);
        break;
    case Phase::Video:
        if (RunLimitReached()) FinishRun();
        else if (gm.state != GameState::Dead) Enter(Phase::Playing);  // the continue was paid for
        else if (UIManagerShowsRestartOnly() || Time::timePrecise() - videoPressed_ >= kVideoPatience) FinishRun();
        break;
    default: break;
    }
}

void AutoplaySession::StartRun() {
    run_ = RunResult{};
    run_.startLevel = GameManager::instance->level;
    // The manager's counter is not reset here, so the run's share is the difference from this
    // starting value.
    bonusBefore_ = BonusManager::instance->bonusShotsUsed;
    runStart_ = Time::timePrecise();
    UIButton::Click(scene_, "StartButton");
    Enter(Phase::Playing);
}

void AutoplaySession::FinishRun() {
    GameManager& gm = *GameManager::instance;
    RunResult& r = run_;
    // Must be read before EndGame below, which is called only for a run that was stopped alive.
    r.finished = gm.state == GameState::Dead;
    const int ring = std::max(LevelManager::instance->currentLevelTurnObjectIndex, 0);
    r.endLevel = gm.level;
    // Three rings make a level. From level 2 to level 4 with ring index 1 gives 3 * 2 + 1 = 7; a
    // negative index counts as 0 and one above 2 as 2.
    r.ringsCleared = 3 * (r.endLevel - r.startLevel) + std::min(ring, 2);
    r.score = gm.GetScore();
    r.bonusShots = BonusManager::instance->bonusShotsUsed - bonusBefore_;
    r.seconds = Time::timePrecise() - runStart_;
    if (!r.finished) gm.EndGame();
    // Stored before printing, because PrintRun takes the run's number from the size of the list.
    results_.push_back(r);
    PrintRun(r);
    Enter(Phase::RestartPause);
}

void AutoplaySession::PrintRun(const RunResult& r) const {
    if (!out_) return;
    fmt::print(out_, "run {}: level {} to {}, rings cleared {}, score {}, bonus shots {}, continues {}, {:.1f} s{}\n",
               results_.size(), r.startLevel, r.endLevel, r.ringsCleared, r.score, r.bonusShots, r.continues,
               r.seconds, r.finished ? "" : " (stopped)");
    // Flushed so that each line shows as soon as its run ends.
    std::fflush(out_);
}

void AutoplaySession::PrintSummary() const {
    if (!out_) return;
    // With no runs recorded, the totals all print as 0.
    int rings = 0, best = 0, bonus = 0, top = 0;
    for (const RunResult& r : results_) {
        rings += r.ringsCleared;
        best = std::max(best, r.score);
        bonus += r.bonusShots;
        top = std::max(top, r.endLevel);
    }
    fmt::print(out_, "summary: {} runs, rings cleared {}, best score {}, bonus shots {}, highest level {}, game time {:.1f} s\n",
               results_.size(), rings, best, bonus, top, Time::timePrecise() - sessionStart_);
}

}  // namespace glowshot
