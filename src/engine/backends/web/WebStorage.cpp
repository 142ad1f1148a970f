#include "engine/backends/web/WebStorage.h"

#include <emscripten.h>

#include <memory>

namespace engine::web {

namespace {

// The browser side: the mount, the read-back, and write-backs one at a time
// of a folder whose fingerprint (names, sizes, times) changed. IndexedDB
// compares the same times, so a folder whose fingerprint holds needs none.
EM_JS(void, glowshot_storage_mount, (const char* folder, double batchMs), {
    var path = UTF8ToString(folder);
    var s = Module.glowshotStorage = {
        path: path, ready: false, problem: "", busy: false, again: false, last: "", lastAt: 0,
        batchMs: batchMs, writeBacks: 0, heldElsewhere: false, holding: false
    };
    s.fingerprint = function() {
        var parts = [];
        (function walk(dir) {
            FS.readdir(dir).forEach(function(name) {
                if (name === "." || name === "..") return;
                var full = dir + "/" + name, st = FS.stat(full);
                if (FS.isDir(st.mode)) walk(full);
                else parts.push(full + ":" + st.size + ":" + st.mtime.getTime());
            });
        })(s.path);
        return parts.join(";");
    };
    s.sync = function() {
        if (s.problem || s.heldElsewhere) return;  // nothing of this tab's to keep
        if (s.busy) { s.again = true; return; }
        var print = s.fingerprint();
        if (print === s.last) return;
        s.busy = true;
        FS.syncfs(false, function(error) {
            s.busy = false;
            s.writeBacks++;
            if (error) {
                s.problem = "the browser refused to store the data folder (" + error + ")";
                console.error("Storage: " + s.problem);
                return;
            }
            s.last = print;
            if (s.again) { s.again = false; s.sync(); }
        });
    };
    s.readBack = function() {
        FS.mkdirTree(path);
        try {
            if (typeof indexedDB === "undefined" || !indexedDB) throw new Error("this browser offers no IndexedDB");
            FS.mount(IDBFS, {}, path);
        } catch (e) {
            s.problem = "no IndexedDB here (" + (e.message || e) + ")";
            s.ready = true;
            return;
        }
        FS.syncfs(true, function(error) {
            if (error) s.problem = "IndexedDB cannot be opened (" + (error.message || error) + ")";
            else s.last = s.fingerprint();
            s.ready = true;
        });
    };
    s.refuse = function() {
        s.heldElsewhere = true;
        s.ready = true;
    };
    // Tabs of one origin share the folder, and each writes back its own copy over the
    // other's: the folder is held by one tab at a time, until that tab goes. Web Locks
    // (secure pages) let go with the tab by themselves; elsewhere the holder answers
    // on a broadcast channel.
    var name = "glowshot-data-folder:" + path;
    if (navigator.locks && navigator.locks.request) {
        navigator.locks.request(name, {ifAvailable: true}, function(lock) {
            if (!lock) { s.refuse(); return; }
            s.readBack();
            return new Promise(function() {});  // held while the page lives
        });
    } else if (typeof BroadcastChannel !== "undefined") {
        var channel = new BroadcastChannel(name), heard = false;
        channel.onmessage = function(event) {
            if (event.data === "here") heard = true;
            else if (event.data === "who" && s.holding) channel.postMessage("here");
        };
        channel.postMessage("who");
        // Long enough for a holder in a background tab on a busy phone to answer.
        setTimeout(function() {
            if (heard) { s.refuse(); return; }
            s.holding = true;
            s.readBack();
        }, 1000);
    } else {
        s.readBack();
    }
});

EM_JS(int, glowshot_storage_ready, (), { return Module.glowshotStorage && Module.glowshotStorage.ready ? 1 : 0; });

EM_JS(int, glowshot_storage_held_elsewhere, (), {
    return Module.glowshotStorage && Module.glowshotStorage.heldElsewhere ? 1 : 0;
});

EM_JS(char*, glowshot_storage_problem, (), {
    var text = Module.glowshotStorage ? Module.glowshotStorage.problem : "";
    var size = lengthBytesUTF8(text) + 1, p = _malloc(size);
    stringToUTF8(text, p, size);
    return p;
});

EM_JS(void, glowshot_storage_write_back, (int now), {
    var s = Module.glowshotStorage;
    if (!s || !s.ready) return;
    var t = performance.now();
    if (!now && t - s.lastAt < s.batchMs) return;
    s.lastAt = t;
    s.sync();
});

EM_JS(int, glowshot_storage_write_backs, (), { return Module.glowshotStorage ? Module.glowshotStorage.writeBacks : 0; });

}  // namespace

void WebStorage::Mount(const std::string& folder) { glowshot_storage_mount(folder.c_str(), kBatchSeconds * 1000); }

bool WebStorage::ready() { return glowshot_storage_ready() != 0; }

bool WebStorage::heldElsewhere() { return glowshot_storage_held_elsewhere() != 0; }

std::string WebStorage::problem() {
    const std::unique_ptr<char, decltype(&free)> text(glowshot_storage_problem(), &free);
    return text.get();
}

void WebStorage::WriteBack(bool now) { glowshot_storage_write_back(now ? 1 : 0); }

int WebStorage::writeBacks() { return glowshot_storage_write_backs(); }

}  // namespace engine::web
