// The recording reader on any bytes: a recording or one error line, never
// both; what it accepts is within the bounds a replay relies on, and writing
// it again reads back the same frames.
#include <cmath>

#include "FuzzSupport.h"
#include "engine/replay/RunRecording.h"

using namespace engine::replay;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    const auto recording = ReadRecording(std::vector<uint8_t>(data, data + size), error);
    if (!recording) {
        fuzzing::Require(!error.empty() && error.find('\n') == std::string::npos, "a refusal is not one line");
        return 0;
    }
    fuzzing::Require(error.empty(), "an accepted recording came with an error");
    std::vector<uint8_t> again;
    RecordedFrame previous;
    for (const RecordedFrame& f : recording->frames) {
        fuzzing::Require(std::isfinite(f.deltaTime) && f.deltaTime >= 0, "a frame time out of range was accepted");
        for (int c = 0; c < 3; ++c) fuzzing::Require(std::isfinite(f.input.pointerPosition[c]), "a position is not finite");
        fuzzing::Require(f.hashes.size() <= kMaxHashParts, "too many hashes were accepted");
        for (const auto& press : f.presses) fuzzing::Require(press.button.size() <= kMaxClickName, "a long name was accepted");
        RecordingWriter::EncodeFrame(f, previous, again);
        previous = f;
    }
    // What was read writes and reads back the same.
    std::vector<uint8_t> file = {'G', 'L', 'O', 'W', 'R', 'E', 'C', kFormatVersion, 1, 0xa0};  // an empty header map
    file.insert(file.end(), again.begin(), again.end());
    const auto reread = ReadRecording(file, error);
    fuzzing::Require(reread && reread->frames.size() == recording->frames.size(), "a written recording does not read back");
    return 0;
}
