// HttpRequest in the browser: the page's Fetch API, behind the same header
// libcurl serves on the desktop. The same request (a form POST), the same
// outcomes: the status, or a network error with the reason the browser
// gives. Certificate checks are the browser's; the address must be https,
// and a redirect is not followed (the browser would not say whether it leads
// to https before sending the body along).
#include <emscripten.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>

#include <fmt/format.h>

#include "device/HttpRequest.h"

// The header's transfer fields beside easy_ are libcurl's; the browser needs one handle.
#pragma clang diagnostic ignored "-Wunused-private-field"

namespace glowshot::device {

namespace {

// The page keeps each fetch's outcome until the request is released; the
// request asks after it at each Poll (the frame's), so nothing calls back.
EM_JS(int, glowshot_fetch_start, (const char* url, const uint8_t* body, int bodySize, double timeoutMs), {
    var all = Module.glowshotFetches = Module.glowshotFetches || { next: 1, live: {} };
    var id = all.next++;
    var entry = all.live[id] = { done: false, status: 0, network: false, error: "", controller: new AbortController() };
    var finish = function() { entry.done = true; clearTimeout(entry.timer); };
    entry.timer = setTimeout(function() {
        entry.timedOut = true;
        entry.controller.abort();
    }, timeoutMs);
    fetch(UTF8ToString(url), {
        method: "POST",
        headers: { "Content-Type": "application/x-www-form-urlencoded" },
        body: HEAPU8.slice(body, body + bodySize),
        redirect: "manual",
        credentials: "omit",
        cache: "no-store",
        signal: entry.controller.signal
    }).then(function(response) {
        if (response.type === "opaqueredirect") {
            entry.network = true;
            entry.error = "the collector answered with a redirect, which is not followed";
        } else {
            entry.status = response.status;
        }
        if (response.body) response.body.cancel().catch(function() {});  // the answer's body is never read
        finish();
    }, function(error) {
        entry.network = true;
        entry.error = entry.timedOut ? "no answer within " + Math.round(timeoutMs / 1000) + " s"
            // The browser keeps the cause to itself: refused, unreachable, a certificate
            // it does not trust, or an answer without the CORS headers.
            : "the browser refused the request or got no answer (" + (error && error.message || error) + ")";
        finish();
    });
    return id;
});

// 0 while running; 1 when done, with the status, the network flag and the time-out flag written out.
EM_JS(int, glowshot_fetch_poll, (int id, long* status, int* network, int* timedOut), {
    var entry = Module.glowshotFetches.live[id];
    if (!entry || !entry.done) return 0;
    HEAP32[status >> 2] = entry.status;
    HEAP32[network >> 2] = entry.network ? 1 : 0;
    HEAP32[timedOut >> 2] = entry.timedOut ? 1 : 0;
    return 1;
});

EM_JS(char*, glowshot_fetch_error, (int id), {
    var entry = Module.glowshotFetches.live[id];
    var text = entry ? entry.error : "";
    var size = lengthBytesUTF8(text) + 1, p = _malloc(size);
    stringToUTF8(text, p, size);
    return p;
});

EM_JS(void, glowshot_fetch_release, (int id), {
    var entry = Module.glowshotFetches.live[id];
    if (!entry) return;
    if (!entry.done) entry.controller.abort();
    clearTimeout(entry.timer);
    delete Module.glowshotFetches.live[id];
});

// The browser queues the body and sends it whether or not the page lives on;
// a form body needs no preflight, and nothing of the answer reaches the page.
EM_JS(int, glowshot_send_beacon, (const char* url, const uint8_t* body, int bodySize), {
    if (!navigator.sendBeacon) return 0;
    var blob = new Blob([HEAPU8.slice(body, body + bodySize)], { type: "application/x-www-form-urlencoded" });
    try {
        return navigator.sendBeacon(UTF8ToString(url), blob) ? 1 : 0;
    } catch (e) {
        return 0;
    }
});

// easy_ holds the page's number for the fetch: there is no transfer object here.
int FetchId(void* handle) { return static_cast<int>(reinterpret_cast<intptr_t>(handle)); }

}  // namespace

std::unique_ptr<HttpRequest> HttpRequest::PostForm(const std::string& url, std::string body, const Options& options) {
    std::unique_ptr<HttpRequest> r(new HttpRequest());
    r->body_ = std::move(body);
    r->url_ = url;
    if (url.compare(0, 8, "https://") != 0) {
        r->error_ = "only https addresses are used: " + url;
        r->Finish(1);
        return r;
    }
    // The browser shows no progress of the body going out: the request gets as
    // long as the slowest transfer the desktop would let go on, then the wait
    // for its answer; running out of it counts as the answer's time-out.
    const double seconds = options.connectTimeoutSeconds +
                           static_cast<double>(r->body_.size()) / std::max(1L, options.stallBytesPerSecond) +
                           std::max(static_cast<double>(options.stallSeconds), options.answerWaitSeconds);
    const int id = glowshot_fetch_start(r->url_.c_str(), reinterpret_cast<const uint8_t*>(r->body_.data()),
                                        static_cast<int>(r->body_.size()), std::ceil(seconds) * 1000);
    r->easy_ = reinterpret_cast<void*>(static_cast<intptr_t>(id));
    return r;
}

// One thread: the body is made here, at once.
std::unique_ptr<HttpRequest> HttpRequest::PostForm(const std::string& url, std::function<std::string()> makeBody,
                                                   const Options& options) {
    return PostForm(url, makeBody(), options);
}

HttpRequest::~HttpRequest() {
    if (easy_) glowshot_fetch_release(FetchId(easy_));
}

void HttpRequest::Finish(int result) {
    done_ = true;
    if (result != 0) {
        networkError_ = true;
    } else if (httpError()) {
        error_ = fmt::format("HTTP {}", status_);
    }
}

bool HttpRequest::Poll() {
    if (done_) return true;
    long status = 0;
    int network = 0, timedOut = 0;
    if (!glowshot_fetch_poll(FetchId(easy_), &status, &network, &timedOut)) return false;
    status_ = status;
    answerTimedOut_ = timedOut != 0;
    if (network) {
        const std::unique_ptr<char, decltype(&std::free)> text(glowshot_fetch_error(FetchId(easy_)), &std::free);
        error_ = text.get();
    }
    Finish(network);
    return true;
}

bool HttpRequest::SendBeacon(const std::string& url, const std::string& body) {
    if (url.compare(0, 8, "https://") != 0) return false;
    return glowshot_send_beacon(url.c_str(), reinterpret_cast<const uint8_t*>(body.data()),
                                static_cast<int>(body.size())) != 0;
}

// bytes: what browsers let a page have queued for sending after it is gone.
size_t HttpRequest::BeaconBytes() { return 64 * 1024; }

// The page's one thread cannot wait: the answer comes only between frames.
bool HttpRequest::Wait(double) { return Poll(); }

}  // namespace glowshot::device
