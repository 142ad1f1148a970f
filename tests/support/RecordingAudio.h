#pragma once
// No sound device: records every play it would have started.
#include <map>
#include <string>
#include <vector>

#include "engine/AudioBackend.h"

namespace engine {

class RecordingAudio : public AudioBackend {
public:
    struct Play {
        std::string clip;
        float pitch, volume;
    };

    bool Open(std::string&) override { return true; }
    void Sync(const AudioFrame& frame) override {
        ++syncs_;
        for (const AudioVoice& v : frame.voices) {
            Seen& seen = seen_[v.source];
            if (v.playCount != seen.playCount && v.clip) plays.push_back({v.clip->name, v.pitch, v.volume});
            seen = {v.playCount, syncs_};
        }
        // A source that left the frame is forgotten: a new one may take its address.
        if (seen_.size() > frame.voices.size()) std::erase_if(seen_, [&](const auto& s) { return s.second.at != syncs_; });
    }

    std::vector<Play> plays;

private:
    struct Seen {
        int playCount = 0;
        unsigned at = 0;  // the Sync that last listed the source
    };
    std::map<const void*, Seen> seen_;
    unsigned syncs_ = 0;
};

}  // namespace engine
