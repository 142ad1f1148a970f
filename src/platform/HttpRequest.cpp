/*
 * Runs one form POST on a libcurl easy handle inside a multi handle of its own. PostForm sets up
 * the transfer and makes the first Poll; later calls to Poll move it on until curl reports the
 * end, and Finish then records the status and error text. Wait is the same Poll in a loop with a
 * deadline. Destroying the object in mid-transfer abandons the request.
 */
#include "platform/HttpRequest.h"

#include <curl/curl.h>

#include <chrono>
#include <mutex>

#include <fmt/format.h>

namespace glowshot::platform {

namespace {

void GlobalInit() {
    // curl's global set-up must run once before any handle is made, even if two threads make their
    // first request together.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The answer's body is never read.
size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

}  // namespace

std::unique_ptr<HttpRequest> HttpRequest::PostForm(const std::string& url, std::string body, const Options& options) {
    GlobalInit();
    static_assert(sizeof(HttpRequest::detail_) >= CURL_ERROR_SIZE);
    std::unique_ptr<HttpRequest> r(new HttpRequest());
    // curl keeps a pointer to the POST body and does not copy it, so the body must live in the
    // object as long as the transfer does.
    r->body_ = std::move(body);
    r->url_ = url;
    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    r->easy_ = easy;
    r->multi_ = multi;
    // The caller still gets an object, already done and with networkError set, so there is no null
    // to handle.
    if (!easy || !multi) {
        r->Finish(CURLE_FAILED_INIT);
        return r;
    }
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
    headers = curl_slist_append(headers, "Expect:");  // no 100-continue round trip for large batches
    r->headers_ = headers;
    curl_easy_setopt(easy, CURLOPT_URL, r->url_.c_str());
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r->body_.data());
    // An explicit size keeps curl from measuring the body with strlen.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r->body_.size()));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Discard);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, r->detail_);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    // A moved collector is followed, a few hops, to https only, with the POST
    // and its body kept; a redirect that is not followed is a failure.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    // A fourth redirect ends the transfer with a curl error, so it is reported as a network error.
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 3L);
    // Without this curl turns the POST into a GET after a 301, 302 or 303.
    curl_easy_setopt(easy, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    if (!options.caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, options.caFile.c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeoutSeconds * 1000));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, options.stallBytesPerSecond);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, options.stallSeconds);
    curl_multi_add_handle(multi, easy);
    r->Poll();
    return r;
}

HttpRequest::~HttpRequest() {
    // The easy handle leaves the multi handle before either is cleaned up, and the header list
    // goes last because the easy handle points to it.
    if (multi_ && easy_) curl_multi_remove_handle(static_cast<CURLM*>(multi_), static_cast<CURL*>(easy_));
    if (easy_) curl_easy_cleanup(static_cast<CURL*>(easy_));
    if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
    if (headers_) curl_slist_free_all(static_cast<curl_slist*>(headers_));
}

// Status and transport result are separate: a 404 is CURLE_OK to curl, so networkError stays false
// and the error reads "HTTP/1.1 404".
void HttpRequest::Finish(int result) {
    done_ = true;
    if (easy_) curl_easy_getinfo(static_cast<CURL*>(easy_), CURLINFO_RESPONSE_CODE, &status_);
    if (result != CURLE_OK) {
        networkError_ = true;
        // The detail says which: the certificate's problem, the address refused, the time-out.
        error_ = detail_[0] ? detail_ : curl_easy_strerror(static_cast<CURLcode>(result));
    } else if (httpError()) {
        error_ = fmt::format("HTTP/1.1 {}", status_);
    }
}

bool HttpRequest::Poll() {
    // This must come first: after a failed set-up multi_ may be null, and a finished request must
    // not be finished again.
    if (done_) return true;
    auto* multi = static_cast<CURLM*>(multi_);
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
        Finish(CURLE_FAILED_INIT);
        return true;
    }
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
        if (msg->msg == CURLMSG_DONE) Finish(msg->data.result);
    }
    return done_;
}

bool HttpRequest::Wait(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Poll runs before the clock is read, so even a wait of zero seconds moves the transfer on
    // once.
    while (!Poll()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        // Sleeps until there is socket activity, for at most 20 ms, so the loop does not spin.
        curl_multi_wait(static_cast<CURLM*>(multi_), nullptr, 0, 20, nullptr);
    }
    return true;
}

}  // namespace glowshot::platform
