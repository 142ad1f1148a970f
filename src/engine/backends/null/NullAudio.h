/*
 * Compares each source's play count with the last one seen, so a change between two frames becomes
 * one entry in plays.
 */
#pragma once
// No sound device: records every play it would have started.
#include <map>
#include <string>
#include <vector>

#include "engine/backends/AudioBackend.h"

namespace engine {

class NullAudio : public AudioBackend {
public:
    struct Play {
        std::string clip;
        float pitch, volume;
    };

    bool Open(std::string&) override { return true; }
    void Sync(const AudioFrame& frame) override {
        for (const AudioVoice& v : frame.voices) {
            // A new source starts at 0; a jump from 1 to 3 still records one play.
            int& seen = playCounts_[v.source];
            if (v.playCount != seen && v.clip) plays.push_back({v.clip->name, v.pitch, v.volume});
            seen = v.playCount;
        }
    }

    std::vector<Play> plays;

private:
    std::map<const void*, int> playCounts_;
};

}  // namespace engine
