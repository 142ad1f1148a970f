#pragma once
// The one place that puts every process-wide static back as a fresh process
// has it: the engine's clock, screen, input, GUI and quit flag; the platform
// stand-ins; the services' settings; the analytics package. Test fixtures call
// it before each test. Single instances need nothing: they leave with their
// objects, and live audio sources take themselves off their list.
namespace glowshot::ProcessState {

void Reset();

}  // namespace glowshot::ProcessState
