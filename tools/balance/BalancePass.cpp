// Sections: seeds and settings · contenders · the plan and its jobs · the workers · the run
#include "BalancePass.h"

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>

#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/HostLoop.h"
#include "engine/PlayerPrefs.h"
#include "engine/Random.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "drivers/autoplay/AutoplaySession.h"
#include "drivers/replay/RunHeader.h"
#include "drivers/replay/RunRecorder.h"
#include "game/flow/GameManager.h"
#include "game/level/JSONManager.h"
#include "game/shooting/EnemyManager.h"
#include "device/AdsSdk.h"
#include "scene/GameSettings.h"
#include "scene/MainScene.h"

namespace glowshot::balance {

namespace fs = std::filesystem;

namespace {

// Each step can be undone (adding a constant, folding the high bits down, multiplying by an odd
// number), so two different inputs never give the same output, while nearby ones such as run 1 and
// run 2 come out looking unrelated.
uint64_t SplitMix(uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// Watches a run: the moment its start level is cleared (it can end the loop
// there when nothing after it is wanted), and each ring as it is played.
class RunWatch : public engine::FrameDriver {
public:
    // Keeps a reference to the session's player, so the session must outlive the watch;
    // PlayFreshRun declares the session first.
    RunWatch(int startLevel, bool stopOnClear, const AutoplayPlayer& player)
        : startLevel_(startLevel), stopOnClear_(stopOnClear), player_(player) {}

    // Added before the session's driver, so a run the session stops (and ends
    // itself) is never taken for a death: deaths come in the frame's step.
    void BeforeStep(engine::HostLoop&) override { stateBefore_ = GameManager::instance->state; }

    void AfterDraw(engine::HostLoop& loop) override {
        const GameManager& gm = *GameManager::instance;
        const EnemyManager& enemies = *EnemyManager::instance;
        if (startedAt < 0 && gm.state != GameState::Dead) startedAt = engine::Time::timePrecise();
        // A change in groupsBuilt is taken as a new ring, so the same record played twice gives
        // two entries.
        if (gm.state == GameState::GamePlay && enemies.groupsBuilt != groupsSeen_) {
            groupsSeen_ = enemies.groupsBuilt;
            rings.push_back({enemies.currentRecordIndex, false, 0});
        }
        if (!rings.empty()) {
            RingOutcome& ring = rings.back();
            // A death goes to the newest ring, and only on the frame that passes from play to
            // Dead, so a Dead state that lasts isn't counted again.
            if (stateBefore_ == GameState::GamePlay && gm.state == GameState::Dead) ring.died = true;
            // The largest sample is kept; the last one alone would miss a wait that ended earlier
            // in the ring.
            ring.longestWait = std::max(ring.longestWait, static_cast<float>(player_.WaitingSeconds()));
        }
        if (clearedAt < 0 && gm.level > startLevel_) {
            clearedAt = engine::Time::timePrecise();
            if (stopOnClear_) loop.Quit();
        }
    }

    double startedAt = -1;
    double clearedAt = -1;
    std::vector<RingOutcome> rings;

private:
    int startLevel_;
    bool stopOnClear_;
    const AutoplayPlayer& player_;
    GameState stateBefore_ = GameState::Dead;
    int groupsSeen_ = 0;
};

// A run's recording while it plays, kept at its end only if the run died
// (its name says the level, the player and the seed to play it again).
class DeathRecording {
public:
    DeathRecording(const std::string& folder, int level, const Contender& who, uint64_t seed,
                   const AutoplaySession::Options& play, engine::HostLoop& loop) {
        // With no folder given, recorder_ stays empty, and TakeInput and Keep do nothing.
        if (folder.empty()) return;
        std::string name = who.Name();
        std::replace(name.begin(), name.end(), ' ', '-');
        // The bot at 0.1 on level 7 gives level-7-bot-0.1- followed by the seed in 16 hex digits.
        path_ = (fs::path(folder) / fmt::format("level-{}-{}-{:016x}.glowrec", level, name, seed)).string();
        // The session joins after the first frame (the menu opening), behind this recorder.
        auto header = RunHeader::Describe(seed, true, play, false);
        header.Set("sessionJoins", int64_t{1});
        std::string error;
        if (!writer_.Open(path_, header, error)) {
            engine::Debug::LogError(error);
            return;
        }
        recorder_ = std::make_unique<RunRecorder>(loop, writer_);
    }
    void TakeInput() {
        if (recorder_) recorder_->TakeInput();
    }
    // Finished: kept when the run died, else removed.
    void Keep(bool died) {
        if (!recorder_) return;
        // The recorder was built on writer_, so it goes first and the file is finished after it.
        // The member order gives the same sequence on destruction.
        recorder_.reset();
        writer_.Finish();
        std::error_code ec;
        if (!died) fs::remove(path_, ec);
    }

private:
    std::string path_;
    engine::replay::RecordingWriter writer_;
    std::unique_ptr<RunRecorder> recorder_;
};

// The settings every worker's scene is built with, read once before the first fork.
std::optional<GameSettings>& Settings() {
    static std::optional<GameSettings> settings;
    return settings;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        // A pipe may take only part of the text, so the rest is offered again from where it
        // stopped; an interrupting signal is no failure.
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string Contender::Name() const {
    return player.person ? std::string(player.person->name) : fmt::format("bot {:g}", mistakes);
}

BalancePass::BalancePass(PassOptions options) : options_(std::move(options)) {
    for (int level : options_.levels) {
        for (size_t c = 0; c < options_.contenders.size(); ++c) {
            const auto runs = static_cast<size_t>(options_.RunsAt(level));
            // Room for every run is made up front, because results come back in the order workers
            // finish. A point's place in results_ is the number that jobs and workers' lines refer
            // to, and seen_ runs parallel to it, so neither may be reordered.
            results_.push_back({level, static_cast<int>(c), std::vector<RunOutcome>(runs)});
            seen_.emplace_back(runs, false);
        }
    }
}

int BalancePass::TotalRuns() const {
    int total = 0;
    for (const PointResult& p : results_) total += static_cast<int>(p.runs.size());
    return total;
}

const PointResult* BalancePass::At(int level, int contender) const {
    for (const PointResult& p : results_) {
        if (p.level == level && p.contender == contender) return &p;
    }
    return nullptr;
}

uint64_t BalancePass::RunSeed(uint64_t seed, int level, const Contender& who, int run) {
    // The bot's runs keep the seeds they had before persons played: its
    // figures stay comparable with earlier passes.
    float key = who.mistakes;
    if (who.player.person) {
        const auto& skills = PersonSkill::All();
        for (size_t i = 0; i < skills.size(); ++i) {
            // Persons get the keys -1, -2, -3 and on by their place in PersonSkill::All(), which
            // can't meet a bot's chance of 0 to 1. Reordering that list changes the seeds of
            // persons' runs.
            if (std::string_view(skills[i].name) == who.player.person->name) key = -1.0f - static_cast<float>(i);
        }
    }
    // Only the seed, level, player and run number go in, not the job or worker, so a run gets the
    // same seed whatever --jobs is. Mixing after each one keeps swapped values, such as level 2
    // run 3 and level 3 run 2, apart.
    uint64_t h = SplitMix(seed);
    h = SplitMix(h ^ static_cast<uint64_t>(level));
    h = SplitMix(h ^ std::bit_cast<uint32_t>(key));
    return SplitMix(h ^ static_cast<uint64_t>(run));
}

RunOutcome BalancePass::PlayFreshRun(int level, const Contender& who, uint64_t seed, const PassOptions& options,
                                     const std::string& dataDir) {
    std::error_code ec;
    // A save left in the folder would make the run not fresh, so dataDir must belong to this
    // worker alone.
    fs::remove_all(dataDir, ec);
    engine::Application::SetPersistentDataPath(dataDir);
    if (!engine::Application::EnsurePersistentDataPath()) std::_Exit(1);
    engine::PlayerPrefs::Open(dataDir);
    // Written before the scene is built, so that the game can find the start level as its saved
    // one.
    engine::PlayerPrefs::SetInt(GameManager::kLevelKey, level);
    // Without a rewarded video no continue is offered: a death ends the run.
    device::AdsSdk::behaviour.fill = options.continueOffered ? device::AdsBehaviour::Fill::Always
                                                               : device::AdsBehaviour::Fill::Never;
    device::AdsSdk::behaviour.viewer = device::AdsBehaviour::Viewer::WatchToEnd;
    // The runs of one job share a process, so what the run before left in the ads, the quit flag,
    // the random numbers and the clock is reset here, before the scene is built.
    device::AdsSdk::Reset();
    engine::Application::ResetQuit();
    engine::Random::InitState(seed);
    engine::Time::Reset();
    RunOutcome outcome;
    {
        // The block destroys the session, loop and scene before the preferences are closed and
        // their folder is deleted.
        engine::Scene scene;
        if (Settings()) MainScene::Build(scene, *Settings());
        else MainScene::Build(scene);
        if (!JSONManager::instance->loaded()) std::_Exit(3);
        engine::HostLoop loop(scene, engine::HostLoop::Options{});
        AutoplaySession::Options play;
        play.runs = 1;
        play.maxRunSeconds = options.maxRunSeconds;
        play.bot.mistakeChance = who.mistakes;
        play.player = who.player;
        DeathRecording recording(options.recordDeaths, level, who, seed, play, loop);
        loop.RunFrame();  // the scene starts: the menu opens
        AutoplaySession session(scene, play);
        RunWatch watch(level, options.untilCleared, session.player());
        loop.AddDriver(watch);
        session.Attach(loop, nullptr);
        recording.TakeInput();  // the player's input, as the session gave it to the loop
        loop.Run([&session] { return session.finished(); });
        session.Detach(loop);
        const auto runs = session.results();
        loop.RemoveDriver(watch);
        // finished is true for a death here and false for a run that was stopped, so only deaths
        // are kept; an empty list is a run the watch ended.
        recording.Keep(!runs.empty() && runs.front().finished);
        if (!runs.empty()) {
            const auto& r = runs.front();
            outcome = {r.endLevel > r.startLevel, !r.finished, r.seconds, r.endLevel, r.continues, {}};
        } else {  // ended on clearing the start level
            // The session has no result for a run cut short, so its length comes from the watch:
            // started at 1.5 and cleared at 31.5 gives 30 s.
            outcome = {true, true, watch.clearedAt - std::max(watch.startedAt, 0.0), level + 1, 0, {}};
        }
        outcome.rings = std::move(watch.rings);
    }
    engine::PlayerPrefs::Close();
    fs::remove_all(dataDir, ec);
    return outcome;
}

std::string BalancePass::Encode(const RunOutcome& o) {
    // Fields are split by spaces in the order Decode reads them, the ring count ahead of the
    // rings: "1 1 30.0000 6 0 1 12 0 2.500" is a run that cleared level 5 with one ring, record
    // 12, no death, longest wait 2.5 s. Changing one side means changing the other.
    std::string line = fmt::format("{} {} {:.4f} {} {} {}", o.cleared ? 1 : 0, o.stopped ? 1 : 0, o.seconds, o.endLevel,
                                   o.continues, o.rings.size());
    for (const RingOutcome& r : o.rings) line += fmt::format(" {} {} {:.3f}", r.record, r.died ? 1 : 0, r.longestWait);
    return line;
}

bool BalancePass::Decode(std::istream& in, RunOutcome& o) {
    int cleared = 0, stopped = 0;
    size_t rings = 0;
    in >> cleared >> stopped >> o.seconds >> o.endLevel >> o.continues >> rings;
    // The count is checked before memory is taken for it, so a damaged line can't ask for a huge
    // list.
    if (!in || rings > 100000) return false;
    o.cleared = cleared != 0;
    o.stopped = stopped != 0;
    o.rings.assign(rings, {});
    for (RingOutcome& r : o.rings) {
        int died = 0;
        in >> r.record >> died >> r.longestWait;
        r.died = died != 0;
    }
    return static_cast<bool>(in);
}

std::vector<BalancePass::Job> BalancePass::PlanJobs() const {
    // Small jobs keep every worker busy to the end: the hard levels' runs are
    // short and the easy levels' long.
    const int points = static_cast<int>(results_.size());
    const int total = TotalRuns();
    // Aims at eight jobs for each worker, between one run and options_.runs: 100 runs on one point
    // with 4 workers give 100 / 32 = 3 runs a job, so 34 jobs, the last with 1 run. The last max
    // keeps clamp's upper bound from falling below its lower.
    const int size = std::clamp(total / std::max(options_.jobs * 8, 1), 1, std::max(options_.runs, 1));
    std::vector<Job> jobs;
    for (int p = 0; p < points; ++p) {
        const int runs = static_cast<int>(results_[static_cast<size_t>(p)].runs.size());
        for (int first = 0; first < runs; first += size) jobs.push_back({p, first, std::min(size, runs - first)});
    }
    // Easy levels first: their long runs should not be the last ones left.
    std::stable_sort(jobs.begin(), jobs.end(),
                     [this](const Job& a, const Job& b) { return results_[a.point].level < results_[b.point].level; });
    return jobs;
}

// Runs in the forked child and never returns: it leaves through _Exit, or the child would carry on
// with the parent's loop.
void BalancePass::RunWorker(const Job& job, int writeFd, int workerId) const {
    engine::Debug::SetStderrThreshold(engine::LogKind::Error);
    const PointResult& point = results_[static_cast<size_t>(job.point)];
    const std::string dataDir = (fs::path(options_.workDir) / fmt::format("worker-{}", workerId)).string();
    for (int run = job.firstRun; run < job.firstRun + job.count; ++run) {
        const Contender& who = options_.contenders[static_cast<size_t>(point.contender)];
        // A salt gives the passes of one seed their own random streams; 0 leaves the seed as it
        // is.
        const uint64_t salted = options_.seedSalt ? SplitMix(options_.seed ^ SplitMix(options_.seedSalt)) : options_.seed;
        const RunOutcome o = PlayFreshRun(point.level, who, RunSeed(salted, point.level, who, run), options_, dataDir);
        if (!WriteAll(writeFd, fmt::format("{} {} {}\n", job.point, run, Encode(o)))) {
            std::_Exit(1);
        }
    }
    std::_Exit(0);
}

bool BalancePass::Take(const std::string& line, std::string& error) {
    std::istringstream in(line);
    int point = -1, run = -1;
    RunOutcome o;
    in >> point >> run;
    // The numbers are checked before they index the results, and a refused line changes no result
    // or figure.
    if (!in || point < 0 || point >= static_cast<int>(results_.size()) || run < 0 ||
        run >= static_cast<int>(results_[static_cast<size_t>(point)].runs.size()) ||
        !Decode(in, o)) {
        error = "a worker sent an unreadable line: " + line;
        return false;
    }
    figures_.gameSeconds += o.seconds;
    ++figures_.runs;
    results_[static_cast<size_t>(point)].runs[static_cast<size_t>(run)] = std::move(o);
    seen_[static_cast<size_t>(point)][static_cast<size_t>(run)] = true;
    return true;
}

namespace {
// CPU seconds of every worker this process has waited for so far.
double ChildrenCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
}  // namespace

bool BalancePass::Run(const std::function<void(int, int)>& progress, std::string& error) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuBefore = ChildrenCpuSeconds();
    std::string settingsError;
    Settings() = GameSettings::Load(settingsError);
    if (!Settings()) {
        error = settingsError;
        return false;
    }
    Settings()->Apply();
    std::error_code ec;
    fs::create_directories(options_.workDir, ec);
    if (ec) {
        error = "cannot create the work folder " + options_.workDir + ": " + ec.message();
        return false;
    }

    struct Worker {
        pid_t pid;
        int fd;
        Job job;
        std::string pending;
        int received = 0;
    };
    const std::vector<Job> jobs = PlanJobs();
    const int total = TotalRuns();
    std::map<int, Worker> workers;  // by pipe
    size_t next = 0;
    int workerIds = 0;
    bool ok = true;
    while (ok && (next < jobs.size() || !workers.empty())) {
        while (next < jobs.size() && static_cast<int>(workers.size()) < std::max(options_.jobs, 1)) {
            int fds[2];
            if (pipe(fds) != 0) {
                error = std::string("cannot open a pipe: ") + std::strerror(errno);
                ok = false;
                break;
            }
            // Empties the stdio buffers first, or the child would hold a copy of unwritten output
            // that could be printed a second time.
            std::fflush(nullptr);
            const pid_t pid = fork();
            if (pid < 0) {
                error = std::string("cannot start a worker: ") + std::strerror(errno);
                close(fds[0]);
                close(fds[1]);
                ok = false;
                break;
            }
            if (pid == 0) {
                close(fds[0]);
                // The child also inherits the read ends of the other workers' pipes. Held open
                // here, they would hide the parent's end from those workers, whose writes would
                // then not fail.
                for (const auto& [fd, w] : workers) close(fd);
                RunWorker(jobs[next], fds[1], workerIds);
            }
            // The parent must drop its copy of the write end, or read would never report the end
            // of this worker's output.
            close(fds[1]);
            workers[fds[0]] = Worker{pid, fds[0], jobs[next], {}, 0};
            ++next;
            ++workerIds;
        }
        if (!ok || workers.empty()) break;

        std::vector<pollfd> polls;
        // A separate list of the pipes, so workers can be erased from the map while the results
        // are gone through.
        for (const auto& [fd, w] : workers) polls.push_back({fd, POLLIN, 0});
        if (poll(polls.data(), polls.size(), -1) < 0) {
            if (errno == EINTR) continue;
            error = std::string("poll: ") + std::strerror(errno);
            ok = false;
            break;
        }
        for (const pollfd& p : polls) {
            if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Worker& w = workers.at(p.fd);
            char buffer[4096];
            const ssize_t n = read(p.fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n > 0) {
                w.pending.append(buffer, static_cast<size_t>(n));
                // A read can stop in the middle of a line or bring several; whole lines are taken
                // and the rest waits in pending.
                for (size_t eol; ok && (eol = w.pending.find('\n')) != std::string::npos;) {
                    ok = Take(w.pending.substr(0, eol), error);
                    w.pending.erase(0, eol + 1);
                    ++w.received;
                    if (ok && progress) progress(figures_.runs, total);
                }
                // Goes back to poll even when the pipe has hung up, so what is still in it is read
                // before the 0 that means the end.
                continue;
            }
            // The worker closed its end: it is done, or it failed.
            int status = 0;
            waitpid(w.pid, &status, 0);
            close(p.fd);
            // Exit status 0 isn't enough: the number of lines must match the job, or some runs
            // would be left at their defaults. ok is checked first so that an earlier error isn't
            // overwritten.
            if (ok && (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || w.received != w.job.count)) {
                const PointResult& point = results_[static_cast<size_t>(w.job.point)];
                error = fmt::format("a worker playing level {} for {} failed ({})", point.level,
                                    options_.contenders[static_cast<size_t>(point.contender)].Name(),
                                    WIFEXITED(status) ? fmt::format("exit status {}", WEXITSTATUS(status))
                                                      : fmt::format("signal {}", WTERMSIG(status)));
                ok = false;
            }
            workers.erase(p.fd);
        }
    }
    for (auto& [fd, w] : workers) {  // after a failure: stop the others
        kill(w.pid, SIGTERM);
        // Without this wait the stopped workers would stay as zombies and their CPU time would be
        // missing below.
        waitpid(w.pid, nullptr, 0);
        close(fd);
    }
    fs::remove_all(options_.workDir, ec);
    // Read after the last waitpid, since RUSAGE_CHILDREN leaves out children not yet waited for;
    // the difference drops the workers of earlier passes.
    figures_.cpuSeconds = ChildrenCpuSeconds() - cpuBefore;
    figures_.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ok;
}

}  // namespace glowshot::balance
