/*
 * Plays a recording back through the loop, standing in for its input, frame time, reachability and
 * ad fills, and checks that the state comes out the same. next_ points at the frame being played:
 * BeforeStep sets up its surroundings, DeltaTime and Sample feed its values in, and AfterDraw
 * compares the hashes and moves on. The first difference ends the comparison and is kept for
 * Summary.
 */
#include "drivers/replay/RunReplay.h"

#include <fmt/format.h>

#include "engine/Random.h"
#include "engine/Scene.h"
#include "engine/Screen.h"
#include "engine/ui/UI.h"
#include "drivers/replay/StateHash.h"
#include "device/AdsSdk.h"
#include "device/Reachability.h"

namespace glowshot {

using namespace engine;
using device::Reachability;

namespace {
// Draws numbers and throws them away, which moves the generator on as far as the recorded player's
// own draws did.
void SkipDraws(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) Random::NextUInt();
}
void SetOnline(bool online) {
    Reachability::overrideState = online ? Reachability::State::ViaLocalAreaNetwork : Reachability::State::NotReachable;
}
}  // namespace

RunReplay::RunReplay(HostLoop& loop, const replay::Recording& recording)
    : loop_(loop), recording_(recording), previousSource_(Input::source()) {
    SetOnline(recording.header.Int("online", 0) != 0);
    const int64_t w = recording.header.Int("width"), h = recording.header.Int("height");
    if (w >= 1 && h >= 1 && w <= 65536 && h <= 65536) screen_ = {static_cast<int>(w), static_cast<int>(h)};
    Screen::SetSize(screen_.first, screen_.second);
    loop.SetInputSource(this);
    loop.AddDriver(*this);
    device::AdsSdk::fillDraw = [this](bool drawn) {
        const replay::RecordedFrame* f = Current();
        // The recorded result replaces the one just drawn, in recorded order; with none left the
        // drawn value is passed on and the replay is marked as differing.
        if (!f || adFill_ >= f->adFills.size()) {
            Differ("the ads simulator drew a fill the recording does not have");
            return drawn;
        }
        return static_cast<bool>(f->adFills[adFill_++]);
    };
    // With no frames AfterDraw returns before it can set an outcome, so an empty recording is
    // settled here.
    if (recording.frames.empty()) outcome_ = Outcome::Matched;
}

RunReplay::~RunReplay() {
    device::AdsSdk::fillDraw = nullptr;
    Reachability::overrideState.reset();
    loop_.RemoveDriver(*this);
    if (Input::source() == this) Input::SetSource(previousSource_);
}

const replay::RecordedFrame* RunReplay::Current() const {
    return next_ < recording_.frames.size() ? &recording_.frames[next_] : nullptr;
}

void RunReplay::BeforeStep(HostLoop& loop) {
    const replay::RecordedFrame* f = Current();
    if (!f) return;
    // Counts the fills used within one frame; AfterDraw compares it with the number recorded for
    // that frame.
    adFill_ = 0;
    // The recorded window's size whatever this window's is: the finger's positions are its pixels.
    if (f->screen) screen_ = *f->screen;
    if (Screen::width() != screen_.first || Screen::height() != screen_.second) Screen::SetSize(screen_.first, screen_.second);
    if (f->online) SetOnline(*f->online);
    for (int i = 0; i < f->pauses; ++i) {
        loop.Pause(true);
        loop.Pause(false);
    }
}

std::optional<double> RunReplay::DeltaTime(HostLoop&) {
    const replay::RecordedFrame* f = Current();
    return f ? std::optional<double>(f->deltaTime) : std::nullopt;
}

InputFrame RunReplay::Sample() {
    const replay::RecordedFrame* f = Current();
    if (!f) return {};
    // Each press needs the generator where it stood when the recorded press happened: for draws
    // kept as 3 and 2, three are skipped, the button's action draws its own, then two more are
    // skipped below.
    for (const auto& press : f->presses) {
        SkipDraws(press.drawsBefore);
        if (!UIButton::Click(*Scene::Current(), press.button)) {
            Differ(fmt::format("the recorded press of {} found no live button", press.button));
        }
    }
    SkipDraws(f->draws);
    return f->input;
}

void RunReplay::AfterDraw(HostLoop& loop) {
    const replay::RecordedFrame* f = Current();
    if (!f || finished()) return;
    if (adFill_ < f->adFills.size()) Differ("the ads simulator drew fewer fills than the recording has");
    if (!finished() && !f->hashes.empty()) {
        const std::vector<uint64_t> now = StateHash::Of(loop.scene());
        if (now != f->hashes) {
            Differ(fmt::format("the state differs from the recording's in {}", StateHash::Differing(f->hashes, now)));
        } else {
            ++checks_;
        }
    }
    // A frame that differed does not count as played: next_ stays on it.
    if (finished()) return;
    ++next_;
    if (next_ == recording_.frames.size()) outcome_ = Outcome::Matched;
}

void RunReplay::Differ(std::string what) {
    if (finished()) return;
    outcome_ = Outcome::Differs;
    // next_ counts from zero and the message from one, so a difference in the first frame reads as
    // frame 1.
    difference_ = fmt::format("frame {}: {}", next_ + 1, what);
}

std::string RunReplay::Summary() const {
    if (outcome_ == Outcome::Differs) return "replay: stopped at " + difference_ + "; " + StateHash::InWords();
    if (outcome_ == Outcome::Playing) {
        return fmt::format("replay: closed at frame {} of {}, {} state checks matched so far; {}", next_,
                           recording_.frames.size(), checks_, StateHash::InWords());
    }
    const std::string end = recording_.complete ? "the recording's end" : "its last frame (the recording was cut short there)";
    return fmt::format("replay: {} frames played to {}, {} state checks matched; {}", next_, end, checks_,
                       StateHash::InWords());
}

}  // namespace glowshot
