/*
 * Collects one frame's record piece by piece in frame_ and writes it when the frame has been
 * drawn. Pauses and a changed window size go in before the step, input and presses while sampling,
 * ad fills as they are drawn, and AfterDraw adds time, reachability and hashes, then clears the
 * record for the next frame.
 */
#include "drivers/replay/RunRecorder.h"

#include "engine/Debug.h"
#include "engine/Random.h"
#include "engine/Scene.h"
#include "engine/Screen.h"
#include "engine/ui/UI.h"
#include "drivers/replay/StateHash.h"
#include "device/AdsSdk.h"
#include "services/NetworkListener.h"

namespace glowshot {

using namespace engine;

RunRecorder::RunRecorder(HostLoop& loop, replay::RecordingWriter& writer)
    : loop_(loop), writer_(writer), inner_(nullptr), width_(Screen::width()), height_(Screen::height()),
      online_(OnlineNow()) {
    TakeInput();
    loop.AddDriver(*this);
    // Called before a button's action with done false and after it with done true. Restarting the
    // count afterwards keeps the action's draws out: 3 draws, a press whose action draws 5, then 2
    // more are kept as 3 and 2, since replaying the press makes the 5 again.
    UIButton::clickedByName = [this](const std::string& name, bool done) {
        if (!sampling_) return;  // a press of the session's or the scene's own, which replays by itself
        if (!done) {
            frame_.presses.push_back({static_cast<uint32_t>(Random::draws() - drawsFrom_), name});
        } else {
            drawsFrom_ = Random::draws();  // the button's action drew for itself
        }
    };
    device::AdsSdk::fillDraw = [this](bool drawn) {
        frame_.adFills.push_back(drawn);
        return drawn;
    };
}

RunRecorder::~RunRecorder() {
    UIButton::clickedByName = nullptr;
    device::AdsSdk::fillDraw = nullptr;
    loop_.RemoveDriver(*this);
    if (Input::source() == this) Input::SetSource(inner_);
}

void RunRecorder::TakeInput() {
    // Without this test a second call would make the recorder its own inner source, and Sample
    // would call itself without end.
    if (Input::source() == this) return;
    inner_ = Input::source();
    loop_.SetInputSource(this);
}

bool RunRecorder::OnlineNow() { return NetworkListener::instance && NetworkListener::instance->isConnected; }

InputFrame RunRecorder::Sample() {
    sampling_ = true;
    drawsFrom_ = Random::draws();
    frame_.input = inner_ ? inner_->Sample() : InputFrame{};
    frame_.draws = static_cast<uint32_t>(Random::draws() - drawsFrom_);
    sampling_ = false;
    return frame_.input;
}

void RunRecorder::BeforeStep(HostLoop&) {
    if (Screen::width() != width_ || Screen::height() != height_) {
        width_ = Screen::width();
        height_ = Screen::height();
        frame_.screen = {width_, height_};
    }
}

void RunRecorder::Paused(HostLoop&, bool paused) {
    if (!paused) ++frame_.pauses;  // away and back, before the next step
}

void RunRecorder::AfterDraw(HostLoop& loop) {
    frame_.deltaTime = loop.lastDeltaTime();
    if (const bool online = OnlineNow(); online != online_) {
        online_ = online;
        frame_.online = online;
    }
    if (loop.frames() % StateHash::kEveryFrames == 0) frame_.hashes = StateHash::Of(loop.scene());
    // reported_ keeps a writer that goes on failing from logging its error again every frame.
    if (!writer_.Write(frame_) && !reported_) {
        reported_ = true;
        Debug::LogError(writer_.error());
    }
    frame_ = {};
}

}  // namespace glowshot
