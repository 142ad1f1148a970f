#pragma once
// The page around the game: the browser's frame callback that runs the
// frames (never a blocking loop), the frame run at once when the page is
// hidden or goes away (its next frame callback may never come), the data
// folder's write-back after each frame, lines shown on the page, and the
// queries a test reads from the page's script.
//
// Every place the browser build touches: this folder (the canvas and WebGL 2
// context, input, the page, the data folder on IndexedDB, and the HTTP
// transport HttpRequestFetch.cpp, built into glowshot_device); src/app/WebMain.cpp
// (its main: the query string's options, the start, the page's queries);
// backends/gl (WebGL 2 is ES 3.0) and backends/openal (Web Audio) as they
// are; engine/Threads.h and analytics/StoreWriter (no threads: GLOWSHOT_THREADS=0);
// the EMSCRIPTEN branches of CMakeLists.txt and backends/CMakeLists.txt;
// cmake/Web.cmake (the libraries) and cmake/WebPage.cmake (the page's
// files); web/ (index.html); scripts/setup-web.sh and scripts/build-web.sh;
// tests/web/ (the page driven in Chromium).
#include <functional>
#include <string>

namespace engine::web {

class WebPage {
public:
    // Calls frame once per browser frame until it returns false. Returns at
    // once: the browser calls back after main() has returned.
    static void RunFrames(std::function<bool()> frame);
    // Runs a frame now, outside the frame callback (the page was hidden or is
    // going away); nothing when frames do not run or one is running.
    static void FrameNow();

    // A line over the page where the canvas would be (no WebGL 2, a bad
    // address, the game's end), with a button that starts the page again
    // when offerAgain; or a note at its foot for eight seconds (progress not kept).
    static void ShowMessage(const std::string& text, bool offerAgain = false);
    static void ShowNote(const std::string& text);

    // Answers Module.glowshot.query(name) in the page (the browser tests).
    static void Expose(const std::string& name, std::function<std::string()> answer);

    // Milliseconds from the page's navigation to now, and to the end of the
    // first frame that drew (0 until then).
    static double MsSinceNavigation();
    static double firstFrameMs() { return firstFrameMs_; }
    // The WebAssembly memory, and the part malloc has handed out, in bytes.
    static size_t HeapBytes();
    static size_t HeapInUseBytes();

    // The web backend notes that a frame drew something.
    static void FrameDrawn();

private:
    static inline double firstFrameMs_ = 0;
};

}  // namespace engine::web
