// Whole-game figures: cold start of the headless game to the open menu, with
// where the time goes, and a 100-run autoplay session with analytics on
// against a local HTTPS collector: runs per second, peak memory, and the
// resident memory after run 10 and after run 100.
#include <httplib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "analytics/Analytics.h"
#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/PlayerPrefs.h"
#include "engine/Random.h"
#include "engine/Resources.h"
#include "engine/HostLoop.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "drivers/autoplay/AutoplaySession.h"
#include "scene/MainScene.h"
#include "support/LocalCertificate.h"

using namespace glowshot;
using namespace engine;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// The second number in statm is the resident page count, so the first is read only to get past it.
// With 4096-byte pages, 25600 pages give 100 MB. If the file cannot be read, the result is 0.
double ResidentMb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Neighbouring steps share a clock reading, so the three parts add up to the total. The data path
// and the asset root must be set before the call.
void ColdStart(const std::string& dir) {
    const auto t0 = Clock::now();
    PlayerPrefs::Open(dir);
    const auto t1 = Clock::now();
    Scene scene;
    MainScene::Build(scene);
    const auto t2 = Clock::now();
    engine::HostLoop loop(scene, engine::HostLoop::Options{});
    loop.RunFrame();  // the first frame: the menu opens
    const auto t3 = Clock::now();
    std::printf("cold start to the open menu: %.2f ms (preferences %.2f, scene build with the level table, pools "
                "and analytics start-up %.2f, first frame %.2f)\n",
                Ms(t0, t3), Ms(t0, t1), Ms(t1, t2), Ms(t2, t3));
    loop.Quit();
    PlayerPrefs::Close();
}

}  // namespace

int main(int argc, char** argv) {
    Debug::SetStderrThreshold(LogKind::Error);
    const std::string self = argc > 0 ? argv[0] : "";
    const std::string dir = (std::filesystem::temp_directory_path() / "glowshot-bench-session").string();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    Application::SetPersistentDataPath(dir);
    Resources::SetRoot(GLOWSHOT_ASSETS_DIR);

    ColdStart(dir);
    Zentrofa::Analytics::Analytics::ResetForTests();

    // A local collector with a certificate made for the run.
    const std::string key = testing_support::LocalCertificate::KeyFile(), cert = testing_support::LocalCertificate::CertFile();
    httplib::SSLServer server(cert.c_str(), key.c_str());
    long received = 0;
    // A content reader takes the body whole: the plain form handler stops at 8 KB.
    server.Post("/eventv5", [&](const httplib::Request&, httplib::Response& res, const httplib::ContentReader& read) {
        std::string body;
        read([&](const char* data, size_t n) {
            body.append(data, n);
            return true;
        });
        ++received;
        res.set_content("ok", "text/plain");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread listener([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    PlayerPrefs::Open(dir);
    Random::InitState(1);
    Time::Reset();
    Zentrofa::Analytics::Analytics::Builder.SetCollector("https://127.0.0.1:" + std::to_string(port), cert);
    Scene scene;
    MainScene::Build(scene);
    engine::HostLoop loop(scene, engine::HostLoop::Options{});
    loop.RunFrame();  // the scene starts: the menu opens
    AutoplaySession::Options options;
    options.bot.mistakeChance = 0.1f;  // shorter runs
    const auto start = Clock::now();
    options.runs = 10;
    AutoplaySession(scene, options).Play(loop, nullptr);
    const double at10 = ResidentMb();
    options.runs = 90;
    AutoplaySession(scene, options).Play(loop, nullptr);
    const double at100 = ResidentMb();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("100 runs with analytics on: %.1f runs/s, %ld uploads received, %zu records waiting, peak memory %.1f MB, "
                "resident %.1f MB after run 10 and %.1f MB after run 100\n",
                100 / wall, received, Zentrofa::Analytics::Analytics::EventLog().size(), usage.ru_maxrss / 1024.0,
                at10, at100);
    scene.SendApplicationQuit();
    server.stop();
    listener.join();
    PlayerPrefs::Close();
    std::filesystem::remove_all(dir);
    return 0;
}
