/*
 * Records autoplay sessions of the real scene to a file, reads them back and replays them,
 * expecting the same runs and matching state checks. Play serves both sides, and a replay takes
 * its start and its play options from the recording's header. The tests then compare two launches,
 * or alter the Recording in memory first and check the frame at which the replay stops. Launches
 * share process-wide state such as the preferences, the random generator and the resource root, so
 * they must run one after another.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "analytics/Analytics.h"
#include "engine/Application.h"
#include "engine/HostLoop.h"
#include "engine/PlayerPrefs.h"
#include "engine/Random.h"
#include "engine/Resources.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/replay/RunRecording.h"
#include "drivers/autoplay/AutoplaySession.h"
#include "game/flow/GameManager.h"
#include "drivers/replay/RunHeader.h"
#include "drivers/replay/RunRecorder.h"
#include "drivers/replay/RunReplay.h"
#include "drivers/replay/StateHash.h"
#include "device/AdsSdk.h"
#include "scene/MainScene.h"
#include "scene/ProcessState.h"
#include "support/CaseNames.h"
#include "support/TempDir.h"

using namespace glowshot;
using engine::replay::Recording;

namespace {

// `outcome` and `summary` are filled by a replay; a launch that records leaves them at Playing and
// empty.
struct Launch {
    std::vector<AutoplaySession::RunResult> runs;
    RunReplay::Outcome outcome = RunReplay::Outcome::Playing;
    std::string summary;
    long long frames = 0;
};

// One launch of the real scene on a fresh data folder, the autoplay session
// playing: recorded into `recordTo`, or replaying `replay`. `between(loop)`
// runs after every frame (a test's pause).
Launch Play(uint64_t seed, AutoplaySession::Options play, const std::string& recordTo, const Recording* replay,
            const std::function<void(engine::HostLoop&)>& between = {}) {
    ProcessState::Reset();
    testing_support::TempDir data;
    engine::Application::SetPersistentDataPath(data.path());
    engine::Resources::SetRoot(GLOWSHOT_ASSETS_DIR);
    engine::PlayerPrefs::Open(data.path());
    // Set for recording and replay alike, so both launches meet the same ad behaviour.
    device::AdsSdk::behaviour.fill = device::AdsBehaviour::Fill::Flaky;
    // A replay ignores the `seed` and `play` arguments: the header supplies both, so a caller may
    // pass seed 99 and empty options. Either way the start is set before the scene is built, so a
    // random draw made while building already follows it.
    if (replay) {
        RunHeader::ApplyStart(replay->header);
        play = RunHeader::PlayOptions(replay->header);
    } else {
        engine::Random::InitState(seed);
    }
    Launch result;
    {
        // The inner block destroys the scene, loop and session before the preferences close below.
        engine::Scene scene;
        MainScene::Build(scene);
        engine::HostLoop loop(scene, engine::HostLoop::Options{});
        AutoplaySession session(scene, play);
        // The session joins the loop before the recorder or the replay does, and leaves it after
        // them.
        session.Attach(loop, nullptr);
        engine::replay::RecordingWriter writer;
        std::unique_ptr<RunRecorder> recorder;
        std::unique_ptr<RunReplay> replaying;
        if (!recordTo.empty()) {
            std::string error;
            EXPECT_TRUE(writer.Open(recordTo, RunHeader::Describe(seed, true, play, false), error)) << error;
            recorder = std::make_unique<RunRecorder>(loop, writer);
        }
        if (replay) {
            EXPECT_EQ(RunHeader::TableProblem(replay->header), "");
            replaying = std::make_unique<RunReplay>(loop, *replay);
        }
        // RunFrame comes first, so the frame in which the session or the replay finishes is still
        // run. `between` is skipped after that last frame.
        while (loop.RunFrame() && !session.finished() && !(replaying && replaying->finished())) {
            if (between) between(loop);
        }
        result.frames = loop.frames();
        // The recorder writes through `writer`, so it goes before Finish ends the file.
        recorder.reset();
        writer.Finish();
        // The results are copied out before the replay is destroyed.
        if (replaying) {
            result.outcome = replaying->outcome();
            result.summary = replaying->Summary();
        }
        replaying.reset();
        session.Detach(loop);
        result.runs = session.results();
    }
    Zentrofa::Analytics::Analytics::ResetForTests();
    engine::PlayerPrefs::Close();
    return result;
}

// A failed read is reported and gives an empty Recording, so the caller carries on to its own
// checks instead of dereferencing an empty optional.
Recording Read(const std::string& path) {
    std::string error;
    auto recording = engine::replay::ReadRecordingFile(path, error);
    EXPECT_TRUE(recording) << error;
    return recording ? *recording : Recording{};
}

// Seconds are compared exactly, without a tolerance, because a replay must repeat the same
// arithmetic. The ASSERT on the sizes leaves this function alone, not the calling test, and keeps
// the indexing below in range.
void ExpectSameRuns(const Launch& a, const Launch& b) {
    ASSERT_EQ(a.runs.size(), b.runs.size());
    for (size_t i = 0; i < a.runs.size(); ++i) {
        SCOPED_TRACE("run " + std::to_string(i + 1));
        EXPECT_EQ(a.runs[i].endLevel, b.runs[i].endLevel);
        EXPECT_EQ(a.runs[i].ringsCleared, b.runs[i].ringsCleared);
        EXPECT_EQ(a.runs[i].score, b.runs[i].score);
        EXPECT_EQ(a.runs[i].bonusShots, b.runs[i].bonusShots);
        EXPECT_EQ(a.runs[i].continues, b.runs[i].continues);
        EXPECT_EQ(a.runs[i].seconds, b.runs[i].seconds);
    }
}

// `player` must be a name that Parse knows, as its result is dereferenced unchecked. The mistakes
// matter for the bot: one that never misjudges is not hit, so its runs would not end by an enemy.
AutoplaySession::Options Session(const char* player, int runs = 2) {
    AutoplaySession::Options play;
    play.runs = runs;
    play.bot.mistakeChance = 0.3f;
    play.player = *PlayerChoice::Parse(player);
    return play;
}

}  // namespace

// `files` is separate from the data folder inside Play, so a recording outlives the launch that
// made it.
class RunReplayTest : public testing::Test {
protected:
    void TearDown() override { ProcessState::Reset(); }
    testing_support::TempDir files;
};

// The parameter is the player's name as PlayerChoice::Parse takes it.
class RunReplayPlayersTest : public RunReplayTest, public testing::WithParamInterface<const char*> {};

TEST_P(RunReplayPlayersTest, ARecordedSessionReplaysToTheSameRunsWithEveryCheckMatched) {
    const std::string path = files.File("run.glowrec");
    const Launch recorded = Play(11, Session(GetParam()), path, nullptr);
    const Recording recording = Read(path);
    ASSERT_TRUE(recording.complete);
    ASSERT_EQ(static_cast<long long>(recording.frames.size()), recorded.frames);
    int presses = 0, draws = 0;
    for (const auto& f : recording.frames) {
        presses += static_cast<int>(f.presses.size());
        draws += static_cast<int>(f.draws);
    }
    EXPECT_GT(draws, 0) << "the player's own random draws are part of the run";

    // Another seed and empty options: a match shows that the recording alone determines the
    // replay.
    const Launch replayed = Play(99, {}, "", &recording);
    EXPECT_EQ(replayed.outcome, RunReplay::Outcome::Matched) << replayed.summary;
    // The division drops the remainder, as a last stretch shorter than the interval has no check.
    // With an interval of 60, for example, 1000 frames would give 16 checks.
    EXPECT_NE(replayed.summary.find(std::to_string(recorded.frames / StateHash::kEveryFrames) + " state checks matched"),
              std::string::npos)
        << replayed.summary;
    ExpectSameRuns(recorded, replayed);
    std::printf("%s: %lld frames, %d presses by name, %d draws\n", GetParam(), recorded.frames, presses, draws);
}

// CaseName is needed because a test name may not hold the colon in "person:novice".
INSTANTIATE_TEST_SUITE_P(Players, RunReplayPlayersTest, testing::Values("bot", "person:novice", "person:expert"),
                         [](const auto& info) { return testing_support::CaseName(info.param); });

TEST_F(RunReplayTest, AChangedHashStopsAtItsFrameAndNamesThePart) {
    const std::string path = files.File("run.glowrec");
    Play(5, Session("bot", 1), path, nullptr);
    Recording recording = Read(path);
    size_t third = 0;
    // Finds the index of the third frame that carries hashes. With fewer than three, `third` stays
    // 0 and the assertion below stops the test.
    for (size_t i = 0, seen = 0; i < recording.frames.size() && seen < 3; ++i) {
        if (!recording.frames[i].hashes.empty() && ++seen == 3) third = i;
    }
    ASSERT_GT(third, 0u);
    recording.frames[third].hashes[2] ^= 1;  // the rings
    const Launch replayed = Play(5, {}, "", &recording);
    EXPECT_EQ(replayed.outcome, RunReplay::Outcome::Differs);
    // `third` counts from 0 and frames from 1, so a change at index 179 stops the replay after 180
    // frames.
    EXPECT_EQ(replayed.frames, static_cast<long long>(third + 1)) << "stopped at once";
    EXPECT_NE(replayed.summary.find(fmt::format("frame {}: the state differs from the recording's in rings;", third + 1)),
              std::string::npos)
        << replayed.summary;
}

TEST_F(RunReplayTest, ADifferentPressStopsAtTheFirstCheckAfterIt) {
    const std::string path = files.File("run.glowrec");
    Play(5, Session("bot", 1), path, nullptr);
    Recording recording = Read(path);
    // The first press of the run's play: the ship fires a frame later than it did.
    size_t press = 0;
    while (press < recording.frames.size() && !recording.frames[press].input.pointerDown) ++press;
    ASSERT_LT(press + 1, recording.frames.size());
    // Only the inputs trade places. The hashes stay with their frames and still describe the
    // original run.
    std::swap(recording.frames[press].input, recording.frames[press + 1].input);
    const Launch replayed = Play(5, {}, "", &recording);
    EXPECT_EQ(replayed.outcome, RunReplay::Outcome::Differs);
    // Index `press` is frame press + 1, and checks fall on multiples of the interval. With an
    // interval of 60, for example, index 130 gives 180, while index 119 is frame 120 itself and
    // gives 120.
    const long long nextCheck = (static_cast<long long>(press) / StateHash::kEveryFrames + 1) * StateHash::kEveryFrames;
    EXPECT_EQ(replayed.frames, nextCheck) << replayed.summary;
    EXPECT_NE(replayed.summary.find("ship"), std::string::npos) << replayed.summary;
}

TEST_F(RunReplayTest, ARecordingCutShortReplaysToItsLastFrame) {
    const std::string path = files.File("run.glowrec");
    Play(8, Session("bot", 1), path, nullptr);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    bytes.resize(bytes.size() / 2 + 3);  // mid-frame, as a crash leaves it
    std::string error;
    // A cut recording is no read error: the frames before the cut are returned with `complete`
    // false.
    const auto cut = engine::replay::ReadRecording(bytes, error);
    ASSERT_TRUE(cut) << error;
    EXPECT_FALSE(cut->complete);
    const Launch replayed = Play(8, {}, "", &*cut);
    EXPECT_EQ(replayed.outcome, RunReplay::Outcome::Matched) << replayed.summary;
    EXPECT_EQ(replayed.frames, static_cast<long long>(cut->frames.size()));
    EXPECT_NE(replayed.summary.find("cut short"), std::string::npos) << replayed.summary;
}

TEST_F(RunReplayTest, PausesAreKeptWhereTheyCameAndPlayedAgain) {
    const std::string path = files.File("run.glowrec");
    int pauses = 0;
    const auto awayAndBack = [&](engine::HostLoop& loop) {
        if (loop.frames() % 400 != 0) return;
        loop.Pause(true);
        loop.RunFrame();  // a frame away: nothing of the game runs
        loop.Pause(false);
        ++pauses;
    };
    const Launch recorded = Play(4, Session("bot", 1), path, nullptr, awayAndBack);
    const Recording recording = Read(path);
    int kept = 0;
    // A frame holds a count of pauses, so the sum must equal the number made.
    for (const auto& f : recording.frames) kept += f.pauses;
    EXPECT_EQ(kept, pauses);
    ASSERT_GT(pauses, 0);
    // No callback is passed this time, so any pause in the replay comes from the recording.
    const Launch replayed = Play(4, {}, "", &recording);
    EXPECT_EQ(replayed.outcome, RunReplay::Outcome::Matched) << replayed.summary;
    ExpectSameRuns(recorded, replayed);
}

TEST_F(RunReplayTest, ARecordingFromAnotherBuildOrTableIsRefusedInOneLine) {
    const std::string path = files.File("run.glowrec");
    Play(4, Session("bot", 1), path, nullptr);
    Recording recording = Read(path);
    EXPECT_EQ(RunHeader::BuildProblem(recording.header), "");
    recording.header.Set("build", std::string("0.9.0+0123456789ab"));
    const std::string build = RunHeader::BuildProblem(recording.header);
    EXPECT_NE(build.find("made by build \"0.9.0+0123456789ab\"; this is build"), std::string::npos) << build;
    recording.header.Set("table", std::string("0000000000000000"));
    engine::Scene scene;
    engine::Resources::SetRoot(GLOWSHOT_ASSETS_DIR);
    // The scene inside Play is gone by now, so one is built again before the table is checked, in
    // the same order as in Play.
    MainScene::Build(scene);
    const std::string table = RunHeader::TableProblem(recording.header);
    EXPECT_NE(table.find("another level table"), std::string::npos) << table;
    EXPECT_EQ(table.find('\n'), std::string::npos);
}
