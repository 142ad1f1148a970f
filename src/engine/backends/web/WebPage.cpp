#include "engine/backends/web/WebPage.h"

#include <emscripten.h>
#include <emscripten/heap.h>
#include <malloc.h>

#include <map>
#include <memory>

#include "engine/backends/web/WebStorage.h"

namespace engine::web {

namespace {

struct Frames {
    std::function<bool()> frame;
    bool running = false;  // inside a frame: a nested FrameNow waits for the next one
    bool stopped = false;
};

Frames& TheFrames() {
    static Frames frames;
    return frames;
}

std::map<std::string, std::function<std::string()>>& Queries() {
    static std::map<std::string, std::function<std::string()>> queries;
    return queries;
}

void RunOne(bool urgent) {
    Frames& f = TheFrames();
    if (!f.frame || f.running || f.stopped) return;
    f.running = true;
    const bool more = f.frame();
    f.running = false;
    if (!more) {
        f.stopped = true;
        emscripten_cancel_main_loop();
    }
    // What the frame saved goes back to IndexedDB; at once when the page may not come back.
    WebStorage::WriteBack(urgent || f.stopped);
}

void OnBrowserFrame() { RunOne(false); }

EM_JS(void, glowshot_show_line, (const char* id, const char* text, int offerAgain), {
    var element = document.getElementById(UTF8ToString(id));
    if (!element) return;
    delete element.dataset.loading;
    var line = element.querySelector("#message-text") || element;
    line.textContent = UTF8ToString(text);
    element.hidden = false;
    if (UTF8ToString(id) === "message") {
        var canvas = document.getElementById("canvas");
        if (canvas) canvas.hidden = true;
        var again = document.getElementById("again");
        if (again) again.hidden = !offerAgain;
    } else {
        // A note is read once; then it no longer covers the foot of the game.
        clearTimeout(element.timer);
        element.timer = setTimeout(function() { element.hidden = true; }, 8000);
    }
});

// The page's "Loading…" goes once the game has drawn.
EM_JS(void, glowshot_loaded, (), {
    var element = document.getElementById("message");
    if (element && element.dataset.loading) {
        delete element.dataset.loading;
        element.hidden = true;
    }
});

}  // namespace

void WebPage::RunFrames(std::function<bool()> frame) {
    TheFrames().frame = std::move(frame);
    // fps 0: the browser's own frame callback (requestAnimationFrame), which
    // also stops while the page is hidden.
    emscripten_set_main_loop(OnBrowserFrame, 0, 0);
}

void WebPage::FrameNow() { RunOne(true); }

void WebPage::ShowMessage(const std::string& text, bool offerAgain) {
    glowshot_show_line("message", text.c_str(), offerAgain ? 1 : 0);
}

void WebPage::ShowNote(const std::string& text) { glowshot_show_line("note", text.c_str(), 0); }

void WebPage::Expose(const std::string& name, std::function<std::string()> answer) { Queries()[name] = std::move(answer); }

double WebPage::MsSinceNavigation() { return emscripten_get_now(); }

void WebPage::FrameDrawn() {
    if (firstFrameMs_ != 0) return;
    firstFrameMs_ = MsSinceNavigation();
    glowshot_loaded();
}

size_t WebPage::HeapBytes() { return emscripten_get_heap_size(); }

size_t WebPage::HeapInUseBytes() { return mallinfo().uordblks; }

}  // namespace engine::web

// The page's script asks through Module.glowshot.query(name): a JSON text, or
// "null" for a name nobody answers.
extern "C" EMSCRIPTEN_KEEPALIVE const char* glowshot_web_query(const char* name) {
    static std::string answer;
    const auto& queries = engine::web::Queries();
    const auto found = queries.find(name);
    answer = found == queries.end() ? "null" : found->second();
    return answer.c_str();
}
