#pragma once
// What a recording's header says about its run, and setting up a replay from
// it: the build and the level table it needs, the seed, the values stored at
// the start (level, best score, sound, the A/B group), the ads simulator's
// behaviour and who played with which options.
#include <cstdint>
#include <string>

#include "engine/replay/RunRecording.h"
#include "drivers/autoplay/AutoplaySession.h"

namespace glowshot {

struct RunHeader {
    // The run about to start, as the process is set up now (after the scene
    // was built: the stored values are the ones play starts from). `session`:
    // the autoplay session plays it with `play`; `window`: a window shows it.
    static engine::replay::RecordingHeader Describe(uint64_t seed, bool session, const AutoplaySession::Options& play,
                                                    bool window);

    // Why this build cannot replay the recording (another build or table, an
    // unknown player), in one line; empty when it can. The table is checked
    // once the scene has loaded it.
    static std::string BuildProblem(const engine::replay::RecordingHeader& header);
    static std::string TableProblem(const engine::replay::RecordingHeader& header);

    // Before the scene is built, on a fresh data folder: the stored values,
    // the random seed and the ads simulator's behaviour of the recorded start.
    static void ApplyStart(const engine::replay::RecordingHeader& header);
    // Whether the autoplay session played the run, and with what.
    static bool SessionPlayed(const engine::replay::RecordingHeader& header);
    static AutoplaySession::Options PlayOptions(const engine::replay::RecordingHeader& header);
    static std::string BuildId();
};

}  // namespace glowshot
