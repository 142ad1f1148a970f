// HttpRequest on the desktop: libcurl, built into glowshot_device (the
// browser's transport is backends/web/HttpRequestFetch.cpp).
#include "device/HttpRequest.h"

#include <curl/curl.h>

#include <chrono>

#include <fmt/format.h>

namespace glowshot::device {

namespace {

void GlobalInit() {
    // libcurl's global set-up must run once before other libcurl calls; the flag makes requests
    // that start together on several threads wait for that single run.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The answer's body is never read.
size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

// Seconds on a clock that never steps back, so only differences between two readings mean
// anything.
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

constexpr int kTurnMilliseconds = 250;  // the transfer's thread looks at a cancel this often at least

}  // namespace

struct HttpRequest::Callbacks {
    static int Progress(void* self, curl_off_t, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow) {
        // A non-zero return makes libcurl abort the transfer, which then ends through Finish like
        // any other failure.
        return static_cast<HttpRequest*>(self)->Watch(dlnow, ultotal, ulnow) ? 1 : 0;
    }
    static size_t Header(char*, size_t size, size_t count, void* self) {
        // Ends the wait for the answer in Watch, which clears the flag again after a redirect.
        static_cast<HttpRequest*>(self)->answerStarted_ = true;
        return size * count;
    }
};

std::unique_ptr<HttpRequest> HttpRequest::PostForm(const std::string& url, std::string body, const Options& options) {
    // The maker gives its string away, so it works for one call only; Start makes just that one.
    return PostForm(url, [body = std::move(body)]() mutable { return std::move(body); }, options);
}

std::unique_ptr<HttpRequest> HttpRequest::PostForm(const std::string& url, std::function<std::string()> makeBody,
                                                   const Options& options) {
    GlobalInit();
    // libcurl may write up to CURL_ERROR_SIZE bytes of message into this buffer.
    static_assert(sizeof(HttpRequest::detail_) >= CURL_ERROR_SIZE);
    std::unique_ptr<HttpRequest> r(new HttpRequest());
    r->url_ = url;
    r->options_ = options;
    r->multi_ = curl_multi_init();  // made here: the destructor wakes its wait from this thread
#if GLOWSHOT_THREADS
    HttpRequest* self = r.get();
    // The thread holds a bare pointer to the request, which stays valid because the destructor
    // joins the thread before anything is freed. The body is made on this thread too, so a slow
    // maker does not hold up the caller.
    r->thread_ = std::thread([self, makeBody = std::move(makeBody)]() mutable {
        self->Start(std::move(makeBody));
        while (!self->done() && !self->cancel_.load()) {
            self->Step();
            // Sleeps until a socket is ready, the destructor's wake-up arrives or the turn runs
            // out.
            if (!self->done()) curl_multi_poll(static_cast<CURLM*>(self->multi_), nullptr, 0, kTurnMilliseconds, nullptr);
        }
        { std::lock_guard lock(self->mutex_); }
        // The mutex was taken and dropped after done_ was set: a waiter that had just seen it
        // unset is asleep on the condition by now, so this wake-up cannot slip past it.
        self->finished_.notify_all();
    });
#else
    r->Start(std::move(makeBody));
    r->Poll();
#endif
    return r;
}

// A process that quits waits for its answer instead (briefly).
bool HttpRequest::SendBeacon(const std::string&, const std::string&) { return false; }
size_t HttpRequest::BeaconBytes() { return 0; }

void HttpRequest::Start(std::function<std::string()> makeBody) {
    body_ = makeBody();
    makeBody = nullptr;  // whatever it held goes now, not with the request
    CURL* easy = curl_easy_init();
    easy_ = easy;
    auto* multi = static_cast<CURLM*>(multi_);
    if (!easy || !multi) {
        // Being done from here on, the request never reaches Step's libcurl calls with a null
        // handle.
        Finish(CURLE_FAILED_INIT);
        return;
    }
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
    headers = curl_slist_append(headers, "Expect:");  // no 100-continue round trip for large batches
    headers_ = headers;
    curl_easy_setopt(easy, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    // libcurl keeps this pointer and does not copy the bytes, so body_ must stay untouched until
    // the transfer is over. The size is given apart, so a zero byte does not cut the body short.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body_.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Discard);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, Callbacks::Header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    // Progress calls are off by default; without this line Watch would never run, and neither the
    // stall nor the answer limit would apply.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, Callbacks::Progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    // Keeps libcurl from using signals for its time-outs, which does not work well with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, detail_);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    // A moved collector is followed, a few hops, to https only, with the POST
    // and its body kept; a redirect that is not followed is a failure.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 3L);
    curl_easy_setopt(easy, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    if (!options_.caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, options_.caFile.c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connectTimeoutSeconds * 1000));
    // Large socket buffers: a loopback or a fast link is not held to 64 KB a turn.
    curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, 2L * 1024 * 1024);
    curl_multi_add_handle(multi, easy);
    // The stall clock runs from the hand-over, not from the first byte moved.
    markTime_ = Now();
}

// The thread uses the handles without a lock, so it has to end first. Then the easy handle leaves
// the multi handle before either is cleaned up, and the header list goes last because the transfer
// refers to it. A request cancelled here never gets to Finish.
HttpRequest::~HttpRequest() {
#if GLOWSHOT_THREADS
    if (thread_.joinable()) {
        cancel_ = true;
        if (multi_) curl_multi_wakeup(static_cast<CURLM*>(multi_));
        thread_.join();
    }
#endif
    if (multi_ && easy_) curl_multi_remove_handle(static_cast<CURLM*>(multi_), static_cast<CURL*>(easy_));
    if (easy_) curl_easy_cleanup(static_cast<CURL*>(easy_));
    if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
    if (headers_) curl_slist_free_all(static_cast<curl_slist*>(headers_));
}

// Decides on each progress call whether to give up, returning true with the reason in stopReason_.
// While the body is on its way or the answer is arriving, the speed limit counts; between the two,
// only the answer limit does.
bool HttpRequest::Watch(long long receivedBytes, long long sentTotal, long long sentBytes) {
    const double now = Now();
    long redirects = 0;
    curl_easy_getinfo(static_cast<CURL*>(easy_), CURLINFO_REDIRECT_COUNT, &redirects);
    const long long moved = receivedBytes + sentBytes;
    if (redirects != redirects_) {  // a new request of its own: the body goes out again
        redirects_ = redirects;
        bodySentAt_ = -1;
        answerStarted_ = false;
        markTime_ = now;
        markBytes_ = moved;
    }
    // Both counts are 0 before the upload begins, and without the check on the total that would
    // pass for a body fully sent.
    if (bodySentAt_ < 0 && sentTotal > 0 && sentBytes >= sentTotal) bodySentAt_ = now;
    if (bodySentAt_ >= 0 && !answerStarted_) {
        // Waiting for the answer: a quiet collector is not a stalled link.
        markTime_ = now;
        // Moving the mark along keeps this silence out of the speed measured once the answer
        // starts.
        markBytes_ = moved;
        if (options_.answerWaitSeconds > 0 && now - bodySentAt_ >= options_.answerWaitSeconds) {
            answerTimedOut_ = true;
            stopReason_ = fmt::format("no answer within {} s of sending the whole body", options_.answerWaitSeconds);
            return true;
        }
        return false;
    }
    // Zero or less in either option turns the speed check off.
    if (options_.stallSeconds <= 0 || options_.stallBytesPerSecond <= 0) return false;
    const double since = now - markTime_;
    // With a limit of 100 bytes/s, 250 bytes in the 2 s since the mark beat the 200 needed and the
    // mark moves up. With 150 bytes the mark stays, and the time since it grows until the rate
    // recovers or stallSeconds is reached.
    if (static_cast<double>(moved - markBytes_) >= static_cast<double>(options_.stallBytesPerSecond) * since) {
        markTime_ = now;  // as fast as asked since the mark: measure afresh
        markBytes_ = moved;
        return false;
    }
    if (since < static_cast<double>(options_.stallSeconds)) return false;
    stopReason_ = fmt::format("Operation too slow: less than {} bytes/s for {} s", options_.stallBytesPerSecond,
                              options_.stallSeconds);
    return true;
}

// Settles the outcome. A reason set by Watch goes first, since libcurl would only report that a
// callback aborted; then libcurl's detailed message, then its general text for the code.
void HttpRequest::Finish(int result) {
    if (easy_) curl_easy_getinfo(static_cast<CURL*>(easy_), CURLINFO_RESPONSE_CODE, &status_);
    if (result != CURLE_OK) {
        networkError_ = true;
        // The detail says which: the certificate's problem, the address refused, the time-out.
        error_ = !stopReason_.empty() ? stopReason_
                 : detail_[0]         ? std::string(detail_)
                                      : std::string(curl_easy_strerror(static_cast<CURLcode>(result)));
    } else if (httpError()) {
        error_ = fmt::format("HTTP/1.1 {}", status_);
    }
    // Stored last and with release order, so a thread that sees it through an acquiring load also
    // sees the status and error written above.
    done_.store(true, std::memory_order_release);
}

void HttpRequest::Step() {
    if (done()) return;
    auto* multi = static_cast<CURLM*>(multi_);
    int running = 0;
    // This reports trouble with the multi handle itself; a failed transfer arrives as a message
    // below.
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
        Finish(CURLE_FAILED_INIT);
        return;
    }
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
        if (msg->msg == CURLMSG_DONE) Finish(msg->data.result);
    }
}

// With threads this only reads the flag. Without them it is what moves the transfer on, so the
// caller has to keep calling it.
bool HttpRequest::Poll() {
#if !GLOWSHOT_THREADS
    Step();
#endif
    return done();
}

// Returns false when the time runs out, and the request carries on regardless.
bool HttpRequest::Wait(double seconds) {
#if GLOWSHOT_THREADS
    std::unique_lock lock(mutex_);
    return finished_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return done(); });
#else
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!Poll()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        // Wakes early on socket activity; the 20 ms cap keeps the deadline checked.
        curl_multi_wait(static_cast<CURLM*>(multi_), nullptr, 0, 20, nullptr);
    }
    return true;
#endif
}

}  // namespace glowshot::device
