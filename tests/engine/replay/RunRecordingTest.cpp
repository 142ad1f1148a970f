/*
 * Writes recordings of varied frames to a temporary file, reads the bytes back and checks that
 * nothing is lost or altered. A recording cut short still yields its whole frames but is marked
 * incomplete, while damaged content is refused with a one-line message. Most helpers serve one
 * path: a header and frames go through the writer to bytes, and the tests pass those bytes, whole,
 * cut or altered, to the reader. One further test holds the size of a long run under a limit.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <random>

#include <nlohmann/json.hpp>

#include "engine/replay/RunRecording.h"
#include "support/CaseNames.h"
#include "support/TempDir.h"

using namespace engine;
using namespace engine::replay;

namespace {

// Covers text, a whole number and a real. The seed is the largest unsigned 64-bit value, which a
// signed 64-bit integer cannot hold, so it travels as text.
RecordingHeader Header() {
    RecordingHeader h;
    h.Set("build", std::string("1.0.0+test"));
    h.Set("seed", std::string("18446744073709551615"));
    h.Set("runs", int64_t{-3});
    h.Set("mistakes", 0.2);
    return h;
}

// Frames that use every field, with values each encoding has to carry exactly.
std::vector<RecordedFrame> VariedFrames() {
    std::vector<RecordedFrame> frames(8);
    frames[0].deltaTime = 1.0 / 60.0;  // not whole nanoseconds: the raw double
    frames[1].deltaTime = 1.0 / 60.0;  // the same again: nothing
    frames[2].deltaTime = 0.016712345;  // a measured frame, whole nanoseconds
    frames[2].input.PointerPressed(270, 811);
    // Zero is a valid frame time and must come back as zero, not as "same as before".
    frames[3].deltaTime = 0;
    frames[3].input.pointerHeld = true;
    frames[3].input.PointerAt(-3.25f, 1e7f);
    frames[3].pauses = 2;
    frames[3].screen = {1080, 1920};
    // Negative zero compares equal to zero, so losing its sign would go unnoticed by an ordinary
    // comparison; the bitwise one in ExpectSame sees it.
    frames[4].input.PointerReleased(0, -0.0f);
    frames[4].input.cancelDown = true;
    frames[4].input.spaceUp = true;
    frames[4].online = false;
    frames[5].presses = {{0, "BonusButton"}, {3, "StartButton"}};
    frames[5].draws = 7;
    frames[5].online = true;
    frames[6].adFills = {true, false, true};
    // The extremes of 64 bits, and a value whose eight bytes all differ, so that swapped or
    // dropped bytes show.
    frames[6].hashes = {0, ~uint64_t{0}, 0x0123456789abcdefULL, 42, 7, 9};
    frames[7].deltaTime = 1.0 / 3.0;
    return frames;
}

// Floating-point values are compared by their bits, because == would let -0.0 pass for 0.0. The
// trace names the frame in whatever fails below.
void ExpectSame(const RecordedFrame& a, const RecordedFrame& b, size_t i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    EXPECT_EQ(std::memcmp(&a.deltaTime, &b.deltaTime, sizeof(double)), 0) << a.deltaTime << " " << b.deltaTime;
    EXPECT_EQ(a.input.pointerDown, b.input.pointerDown);
    EXPECT_EQ(a.input.pointerUp, b.input.pointerUp);
    EXPECT_EQ(a.input.pointerHeld, b.input.pointerHeld);
    EXPECT_EQ(a.input.pointerPositioned, b.input.pointerPositioned);
    EXPECT_EQ(a.input.cancelDown, b.input.cancelDown);
    EXPECT_EQ(a.input.spaceUp, b.input.spaceUp);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(std::memcmp(&a.input.pointerPosition[c], &b.input.pointerPosition[c], sizeof(float)), 0)
            << "coordinate " << c << ": " << a.input.pointerPosition[c] << " " << b.input.pointerPosition[c];
    }
    EXPECT_EQ(a.pauses, b.pauses);
    EXPECT_EQ(a.screen, b.screen);
    EXPECT_EQ(a.online, b.online);
    // Guards the indexing in the loop. An ASSERT in a helper returns from the helper alone, so on
    // a mismatch this frame's remaining fields go unchecked while the caller carries on.
    ASSERT_EQ(a.presses.size(), b.presses.size());
    for (size_t p = 0; p < a.presses.size(); ++p) {
        EXPECT_EQ(a.presses[p].drawsBefore, b.presses[p].drawsBefore);
        EXPECT_EQ(a.presses[p].button, b.presses[p].button);
    }
    EXPECT_EQ(a.draws, b.draws);
    EXPECT_EQ(a.adFills, b.adFills);
    EXPECT_EQ(a.hashes, b.hashes);
}

std::vector<uint8_t> Bytes(const std::string& path) {
    // Binary mode keeps the bytes as they are on platforms that translate line ends. A file that
    // cannot be opened gives an empty vector.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The result is read while the writer and the temporary directory still exist. With finish false,
// the bytes are therefore what Write alone has put on disk, before any destructor runs.
std::vector<uint8_t> Written(const std::vector<RecordedFrame>& frames, bool finish = true) {
    testing_support::TempDir dir;
    const std::string path = dir.File("run.glowrec");
    RecordingWriter writer;
    std::string error;
    EXPECT_TRUE(writer.Open(path, Header(), error)) << error;
    for (const auto& f : frames) EXPECT_TRUE(writer.Write(f));
    if (finish) writer.Finish();
    // Each frame is on disk as it ends, finished or not.
    return Bytes(path);
}

}  // namespace

TEST(RunRecordingTest, EveryFieldComesBackExactly) {
    const auto frames = VariedFrames();
    std::string error;
    const auto read = ReadRecording(Written(frames), error);
    ASSERT_TRUE(read) << error;
    EXPECT_TRUE(read->complete);
    EXPECT_EQ(read->header.Text("build"), "1.0.0+test");
    EXPECT_EQ(read->header.Text("seed"), "18446744073709551615");
    EXPECT_EQ(read->header.Int("runs"), -3);
    EXPECT_EQ(read->header.Real("mistakes"), 0.2);
    ASSERT_EQ(read->frames.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) ExpectSame(frames[i], read->frames[i], i);
}

TEST(RunRecordingTest, AFileCutAnywhereKeepsTheWholeFramesBeforeTheCut) {
    const auto frames = VariedFrames();
    const auto bytes = Written(frames);
    size_t lastCount = 0;
    // Tries each length from nothing up to one byte short of the whole file.
    for (size_t size = 0; size < bytes.size(); ++size) {
        std::string error;
        const auto read = ReadRecording({bytes.begin(), bytes.begin() + static_cast<long>(size)}, error);
        // Refusal is allowed only while no frame has been read yet, as when the cut falls inside
        // the header. Once a shorter piece has given a frame, a longer one must not fail.
        if (!read) {
            EXPECT_EQ(error.find('\n'), std::string::npos);
            EXPECT_EQ(lastCount, 0u) << "a cut after the header at byte " << size << " lost the recording: " << error;
            continue;
        }
        EXPECT_FALSE(read->complete) << "cut at byte " << size;
        ASSERT_LE(read->frames.size(), frames.size());
        // More bytes may never give fewer frames, and the frames given must equal the first ones
        // written.
        EXPECT_GE(read->frames.size(), lastCount) << "cut at byte " << size;
        lastCount = read->frames.size();
        for (size_t i = 0; i < read->frames.size(); ++i) ExpectSame(frames[i], read->frames[i], i);
    }
    EXPECT_EQ(lastCount, frames.size()) << "all frames but the end mark";
}

TEST(RunRecordingTest, ARunNotFinishedHasNoEndMark) {
    std::string error;
    // A missing end mark is no error: the read succeeds with all eight frames, and only the
    // complete flag tells the difference.
    const auto read = ReadRecording(Written(VariedFrames(), false), error);
    ASSERT_TRUE(read) << error;
    EXPECT_FALSE(read->complete);
    EXPECT_EQ(read->frames.size(), VariedFrames().size());
}

TEST(RunRecordingTest, TenMinutesInAWindowTakeWellUnderAMegabyte) {
    // The dearest kind of play: a measured time every frame, the pointer moving and held throughout.
    std::mt19937 dice(7);
    // Ten minutes at 60 frames a second make 36000 frames.
    std::vector<RecordedFrame> frames(10 * 60 * 60);
    for (size_t i = 0; i < frames.size(); ++i) {
        RecordedFrame& f = frames[i];
        // Drawn as whole nanoseconds between 15 and 18 ms, like a measured time. The seed is
        // fixed, but the standard leaves the distribution's method to the library, so the printed
        // size may differ a little between platforms.
        f.deltaTime = static_cast<double>(std::uniform_int_distribution<int>(15000000, 18000000)(dice)) / 1e9;
        f.input.pointerHeld = i % 120 < 90;
        f.input.PointerAt(static_cast<float>(200 + i % 300), static_cast<float>(700 + i % 200));
        // Once in 60 frames. The generator is called a single time here, so the six hashes of a
        // frame are equal.
        if (i % 60 == 0) f.hashes.assign(6, dice());
        if (i % 12 == 0) f.draws = 1;
    }
    const auto bytes = Written(frames);
    std::printf("ten minutes of held, moving play: %zu bytes\n", bytes.size());
    // 524288 bytes over 36000 frames leave about 14.5 bytes a frame, header included.
    EXPECT_LT(bytes.size(), 512u * 1024u);
}

// One way to spoil a recording. The function receives the bytes of a good one and returns the
// bytes to read; it may change them or ignore them and build its own.
struct Damage {
    std::string what;
    std::function<std::vector<uint8_t>(std::vector<uint8_t>)> make;
    std::string says;  // part of the one line
};

// GoogleTest finds this by argument type, so it has to stay in the namespace of Damage. Failures
// then show the case's name in place of a dump of the struct.
void PrintTo(const Damage& d, std::ostream* os) { *os << d.what; }

class RunRecordingDamageTest : public testing::TestWithParam<Damage> {};

// The bytes of a recording with this header and these raw frame bytes after it.
std::vector<uint8_t> WithHeaderAndFrames(const std::vector<uint8_t>& cbor, const std::vector<uint8_t>& frames) {
    // The version sits at index 7, the byte the later-format case changes, and the header's length
    // follows in a single byte. That suits the tiny headers used here; a size above 255 would be
    // cut by the cast.
    std::vector<uint8_t> out = {'G', 'L', 'O', 'W', 'R', 'E', 'C', kFormatVersion, static_cast<uint8_t>(cbor.size())};
    out.insert(out.end(), cbor.begin(), cbor.end());
    out.insert(out.end(), frames.begin(), frames.end());
    return out;
}
// In this library a braced list of pairs that each start with a string becomes a map, and other
// lists become arrays: {1, 2} gives the list that one case needs.
std::vector<uint8_t> Cbor(const nlohmann::json& j) { return nlohmann::json::to_cbor(j); }
// A header the reader accepts, so that in the cases using it the refusal comes from the frame
// bytes.
const nlohmann::json kMap = {{"build", "x"}};

// Damage differs from a cut: the reader must return nothing at all, even where good frames come
// before the bad bytes, and explain itself in one line.
TEST_P(RunRecordingDamageTest, IsOneLineNeverAPartialRecording) {
    std::string error;
    const auto read = ReadRecording(GetParam().make(Written(VariedFrames())), error);
    EXPECT_FALSE(read);
    EXPECT_NE(error.find(GetParam().says), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

// The text of each case also becomes its test name, through CaseName, since GoogleTest takes only
// letters, digits and underscores there. Two cases must not end up with the same name.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunRecordingDamageTest,
    testing::Values(
        Damage{"another kind of file", [](auto b) { b[0] = '{'; return b; }, "not a Glowshot recording"},
        Damage{"empty", [](auto) { return std::vector<uint8_t>{}; }, "not a Glowshot recording"},
        Damage{"a later format", [](auto b) { b[7] = kFormatVersion + 1; return b; }, "this build reads format"},
        Damage{"a header longer than the file", [](auto b) { b.resize(12); return b; }, "header is damaged or cut short"},
        Damage{"a header that is a list", [](auto) { return WithHeaderAndFrames(Cbor({1, 2}), {}); }, "a list"},
        Damage{"a nested header",
               [](auto) { return WithHeaderAndFrames(Cbor({{"a", {{"b", 1}}}}), {}); }, "nests values"},
        Damage{"a header with an empty value",
               [](auto) { return WithHeaderAndFrames(Cbor({{"a", nullptr}}), {}); }, "empty value"},
        Damage{"a header that is one number", [](auto) { return WithHeaderAndFrames(Cbor(5), {}); }, "not a map"},
        Damage{"a frame time of an unknown kind",
               [](auto) { return WithHeaderAndFrames(Cbor(kMap), {0x00, 0x05}); }, "unknown kind"},
        Damage{"a frame time out of range",
               [](auto) {
                   std::vector<uint8_t> frame = {0x00, 0x01};
                   const double dt = -1;
                   // Appends the eight bytes of the double as they lie in memory. A time of -1 is
                   // refused, whereas the zero in VariedFrames is accepted.
                   frame.insert(frame.end(), reinterpret_cast<const uint8_t*>(&dt), reinterpret_cast<const uint8_t*>(&dt) + 8);
                   return WithHeaderAndFrames(Cbor(kMap), frame);
               },
               "out of range"},
        Damage{"a number past 64 bits",
               [](auto) {
                   return WithHeaderAndFrames(Cbor(kMap), {0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f});
               },
               "past 64 bits"},
        Damage{"a reachability of 2", [](auto) { return WithHeaderAndFrames(Cbor(kMap), {0x81, 0x08, 0x02}); },
               "neither on nor off"},
        Damage{"a button name with a newline",
               [](auto) { return WithHeaderAndFrames(Cbor(kMap), {0x81, 0x10, 0x01, 0x00, 0x02, 'A', '\n'}); },
               "control character"},
        Damage{"a long list of presses",
               [](auto) { return WithHeaderAndFrames(Cbor(kMap), {0x81, 0x10, 0xff, 0x7f}); }, "button presses"},
        Damage{"too many hashes", [](auto) { return WithHeaderAndFrames(Cbor(kMap), {0x81, 0x80, 0x40}); },
               "state hashes"},
        Damage{"bytes after the end mark", [](auto b) { b.push_back(0); return b; }, "after its end mark"}),
    [](const testing::TestParamInfo<Damage>& info) { return testing_support::CaseName(info.param.what); });
