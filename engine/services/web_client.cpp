/*
 * Downloads URLs into memory on a worker thread and passes each result back through a shared
 * RequestState. get() queues a state under the worker's mutex and wakes the thread; run() starts a
 * curl transfer for it and drives it until complete() fills the state with finish(). The caller's
 * side reads the plain result fields only after loading `done`, while a cancel travels the other
 * way through an atomic flag. The scripted client fills the same kind of state from the caller's
 * own done() calls, with no worker involved.
 */
#include "engine/services/web_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <thread>

#include "engine/base/log.h"
#include "engine/services/service_slot.h"

namespace sb {

// ---- Request ----

void RequestState::finish(bool okValue, int statusValue, std::string errorValue, std::vector<std::uint8_t> data) {
    ok = okValue;
    status = statusValue;
    error = std::move(errorValue);
    bytes = std::move(data);
    progress.store(1.0f, std::memory_order_relaxed);
    // Stored last and with release: a reader that sees `done` with acquire also sees the plain
    // fields written above. They must not change after this.
    done.store(true, std::memory_order_release);
}

Request::Request(std::shared_ptr<RequestState> state) : handle_(std::make_shared<Handle>()) {
    handle_->state = std::move(state);
}

Request::Handle::~Handle() {
    // The worker keeps its own reference to the state, so it can still finish a transfer whose
    // handle is gone; the flag just tells it to stop.
    if (state) state->cancelled.store(true, std::memory_order_relaxed);
}

namespace {
// The accessors return references, so their empty results need static storage to outlive the call.
const std::string& emptyText() {
    static const std::string s;
    return s;
}
const std::vector<std::uint8_t>& emptyBytes() {
    static const std::vector<std::uint8_t> b;
    return b;
}
}  // namespace

bool Request::done() const {
    // An empty Request counts as done, so a loop waiting on it ends; ok() is then false and
    // error() gives "no request".
    if (!handle_) return true;
    handle_->state->onPoll();
    return handle_->state->done.load(std::memory_order_acquire);
}

bool Request::ok() const {
    // The order of the && terms matters: the worker writes `ok` without a lock, so it may be read
    // only after `done` was seen.
    return handle_ && handle_->state->done.load(std::memory_order_acquire) && handle_->state->ok;
}

const std::string& Request::error() const {
    if (!handle_) {
        static const std::string none = "no request";
        return none;
    }
    return handle_->state->done.load(std::memory_order_acquire) ? handle_->state->error : emptyText();
}

int Request::status() const {
    return handle_ && handle_->state->done.load(std::memory_order_acquire) ? handle_->state->status : 0;
}

const std::vector<std::uint8_t>& Request::bytes() const {
    return handle_ && handle_->state->done.load(std::memory_order_acquire) ? handle_->state->bytes : emptyBytes();
}

float Request::progress() const {
    return handle_ ? handle_->state->progress.load(std::memory_order_relaxed) : 0.0f;
}

const std::string& Request::url() const { return handle_ ? handle_->state->url : emptyText(); }

void Request::cancel() {
    if (handle_) handle_->state->cancelled.store(true, std::memory_order_relaxed);
}

// ---- options and scheme check ----

WebClientOptions WebClientOptions::fromSettings(const Settings& settings) {
    WebClientOptions o;
    std::int64_t maxBytes = settings.getInt64("web.max_bytes", static_cast<std::int64_t>(o.maxBytes));
    // Zero or less keeps the built-in cap; a negative number cast to size_t would become a huge
    // one.
    if (maxBytes > 0) o.maxBytes = static_cast<std::size_t>(maxBytes);
    // At least 1, because curl takes a total timeout of 0 as no limit.
    o.timeoutSeconds = std::max<long>(1, settings.getInt("web.timeout_seconds", static_cast<int>(o.timeoutSeconds)));
    o.connectTimeoutSeconds =
        std::max<long>(1, settings.getInt("web.connect_timeout_seconds", static_cast<int>(o.connectTimeoutSeconds)));
    return o;
}

bool isFetchableUrl(std::string_view url) {
    auto colon = url.find("://");
    if (colon == std::string_view::npos) return false;
    std::string scheme(url.substr(0, colon));
    for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "http" && scheme != "https") return false;
    // A host must follow; "http://" alone or "http:///path" is not fetchable.
    auto rest = url.substr(colon + 3);
    return !rest.empty() && rest.front() != '/';
}

// ---- CurlWebClient ----

namespace {

// One running download. curl holds raw pointers to this object and to its errorBuffer, so it must
// keep its address until the easy handle is cleaned up.
struct Transfer {
    std::shared_ptr<RequestState> state;
    CURL* easy = nullptr;
    std::vector<std::uint8_t> data;
    std::size_t maxBytes = 0;
    bool tooLarge = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};
};

size_t onData(char* ptr, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    // Tested on each chunk, so the cap holds even when the server announces no size. With a cap of
    // 100 and 90 bytes kept, a chunk of 10 is stored and one of 11 stops the transfer.
    if (t->data.size() + n > t->maxBytes) {
        t->tooLarge = true;
        return 0;  // makes curl stop with a write error
    }
    t->data.insert(t->data.end(), reinterpret_cast<std::uint8_t*>(ptr), reinterpret_cast<std::uint8_t*>(ptr) + n);
    return n;
}

int onProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    // The total is 0 while the size is unknown; progress then keeps its value and nothing is
    // divided by zero.
    if (total > 0)
        t->state->progress.store(static_cast<float>(static_cast<double>(now) / static_cast<double>(total)),
                                 std::memory_order_relaxed);
    // A nonzero return makes curl abort with CURLE_ABORTED_BY_CALLBACK.
    return t->state->cancelled.load(std::memory_order_relaxed) ? 1 : 0;
}

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// `mutex` guards `incoming` and `stop`, which both threads touch while the worker runs. The
// transfers and the multi handle belong to the worker thread during that time, except for
// curl_multi_wakeup, which curl allows from other threads.
struct CurlWebClient::Worker {
    WebClientOptions options;
    CURLM* multi = nullptr;
    std::mutex mutex;
    std::vector<std::shared_ptr<RequestState>> incoming;
    bool stop = false;
    std::map<CURL*, std::unique_ptr<Transfer>> transfers;
    std::thread thread;

    void start(const std::shared_ptr<RequestState>& state) {
        auto t = std::make_unique<Transfer>();
        t->state = state;
        t->maxBytes = options.maxBytes;
        t->easy = curl_easy_init();
        if (!t->easy) {
            // Finishing the state here lets a caller that polls done() stop waiting.
            state->finish(false, 0, "cannot start a transfer", {});
            return;
        }
        CURL* e = t->easy;
        curl_easy_setopt(e, CURLOPT_URL, state->url.c_str());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        // get() checks just the first address, so redirect targets need their own limit on
        // schemes.
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, options.maxRedirects);
        // Keeps curl from using signals for timeouts, which do not mix with threads.
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_TIMEOUT, options.timeoutSeconds);
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(e, CURLOPT_USERAGENT, "Skybeat");
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onData);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
        // curl calls onProgress only with this set to 0; both the progress value and cancelling
        // during a transfer depend on it.
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
        curl_multi_add_handle(multi, e);
        // Moving the unique_ptr leaves the Transfer where it is, so the pointers given to curl
        // stay valid.
        transfers.emplace(e, std::move(t));
    }

    void complete(CURL* easy, CURLcode result) {
        auto it = transfers.find(easy);
        if (it == transfers.end()) return;
        // Moved out so the Transfer outlives its map entry: curl may use it until the cleanup
        // below, and its error text and data are read after that.
        std::unique_ptr<Transfer> t = std::move(it->second);
        transfers.erase(it);
        long status = 0;
        // The status has to be read before cleanup frees the handle, and the handle has to leave
        // the multi before it is freed.
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);

        std::string error;
        // The order picks the message. A cancel wins even over a finished download, and the size
        // test comes before the general one because a stop by onData reaches here as a plain write
        // error.
        if (t->state->cancelled.load(std::memory_order_relaxed) || result == CURLE_ABORTED_BY_CALLBACK) {
            error = "cancelled";
        } else if (t->tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
            error = "download larger than " + std::to_string(options.maxBytes) + " bytes";
        } else if (result != CURLE_OK) {
            // curl does not fill the buffer for every failure, so the generic text for the code
            // stands in when it is empty.
            error = t->errorBuffer[0] ? t->errorBuffer : curl_easy_strerror(result);
        } else if (status < 200 || status > 299) {
            error = "HTTP " + std::to_string(status);
        }
        // No log line here: the log is main-thread only; callers report failures in their own words.
        bool ok = error.empty();
        t->state->finish(ok, static_cast<int>(status), std::move(error), std::move(t->data));
    }

    void run() {
        while (true) {
            {
                std::lock_guard lock(mutex);
                // Requests are started even when `stop` is set, so the loop at the end of run()
                // finishes them as cancelled and their callers are not left waiting.
                for (auto& s : incoming) start(s);
                incoming.clear();
                if (stop) break;
            }
            // Cancelled transfers end at once rather than at curl's next progress call.
            std::vector<CURL*> cancelled;
            // Collected first, because complete() erases from `transfers` and would invalidate
            // this loop's iterator.
            for (auto& [easy, t] : transfers)
                if (t->state->cancelled.load(std::memory_order_relaxed)) cancelled.push_back(easy);
            for (CURL* easy : cancelled) complete(easy, CURLE_ABORTED_BY_CALLBACK);

            int running = 0;
            curl_multi_perform(multi, &running);
            int queued = 0;
            // complete() removes the handle, which invalidates `msg`; its fields are read as
            // arguments before that happens.
            while (CURLMsg* msg = curl_multi_info_read(multi, &queued))
                if (msg->msg == CURLMSG_DONE) complete(msg->easy_handle, msg->data.result);
            // Sleeps up to 100 ms, or until a socket is ready or a wakeup arrives. cancel() sends
            // no wakeup, so on a quiet connection it may take that long to be noticed.
            curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        }
        while (!transfers.empty()) {
            auto it = transfers.begin();
            it->second->state->cancelled.store(true, std::memory_order_relaxed);
            complete(it->first, CURLE_ABORTED_BY_CALLBACK);
        }
    }
};

CurlWebClient::CurlWebClient(WebClientOptions options) : options_(options), worker_(std::make_unique<Worker>()) {
    // Must come before the first curl call. The options and the multi handle are then set before
    // the thread starts, since run() uses them without the lock.
    globalInit();
    worker_->options = options_;
    worker_->multi = curl_multi_init();
    worker_->thread = std::thread([w = worker_.get()] { w->run(); });
}

// The wakeup ends the worker's sleep, and the join lets run() detach the remaining transfers. Only
// then can the multi handle be freed.
CurlWebClient::~CurlWebClient() {
    {
        std::lock_guard lock(worker_->mutex);
        worker_->stop = true;
    }
    curl_multi_wakeup(worker_->multi);
    worker_->thread.join();
    curl_multi_cleanup(worker_->multi);
}

Request CurlWebClient::get(const std::string& url) {
    auto state = std::make_shared<RequestState>();
    state->url = url;
    if (!isFetchableUrl(url)) {
        log::warning("Refused to fetch " + url + ": only http and https addresses are fetched");
        state->finish(false, 0, "refused: only http and https addresses are fetched", {});
        return Request(state);
    }
    {
        std::lock_guard lock(worker_->mutex);
        worker_->incoming.push_back(state);
    }
    // Without this the new request could wait out the worker's sleep.
    curl_multi_wakeup(worker_->multi);
    return Request(state);
}

// ---- FakeWebClient ----

namespace {

class FakeState final : public RequestState {
public:
    int polls = 0;
    int needed = 1;
    bool answerOk = false;
    int answerStatus = 0;
    std::string answerError;
    std::vector<std::uint8_t> answerBytes;

    // Runs inside done(). With `needed` at 3, the first two calls set progress to 1/3 and 2/3 and
    // the third finishes. The early return keeps later calls from finishing again with answers
    // already moved out.
    void onPoll() override {
        if (done.load(std::memory_order_relaxed)) return;
        if (cancelled.load(std::memory_order_relaxed)) {
            finish(false, 0, "cancelled", {});
            return;
        }
        ++polls;
        progress.store(static_cast<float>(polls) / static_cast<float>(needed), std::memory_order_relaxed);
        if (polls >= needed) finish(answerOk, answerStatus, std::move(answerError), std::move(answerBytes));
    }
};

}  // namespace

void FakeWebClient::respond(const std::string& url, std::vector<std::uint8_t> bytes, int polls, int status) {
    bool ok = status >= 200 && status <= 299;
    answers_[url] = Answer{ok, status, ok ? "" : "HTTP " + std::to_string(status), std::move(bytes), polls};
}

void FakeWebClient::respond(const std::string& url, std::string_view text, int polls, int status) {
    respond(url, std::vector<std::uint8_t>(text.begin(), text.end()), polls, status);
}

void FakeWebClient::fail(const std::string& url, std::string error, int polls) {
    answers_[url] = Answer{false, 0, std::move(error), {}, polls};
}

Request FakeWebClient::get(const std::string& url) {
    requested_.push_back(url);
    auto state = std::make_shared<FakeState>();
    state->url = url;
    auto it = answers_.find(url);
    // Copied, so the same URL can be requested again with its bytes intact.
    Answer answer = it != answers_.end() ? it->second : Answer{false, 0, "no scripted response", {}, 1};
    state->needed = std::max(answer.polls, 1);
    state->answerOk = answer.ok;
    state->answerStatus = answer.status;
    state->answerError = std::move(answer.error);
    state->answerBytes = std::move(answer.bytes);
    // With 0 polls the state is finished before the caller gets it, so ok() is final even without
    // a call to done().
    if (answer.polls <= 0) state->finish(state->answerOk, state->answerStatus, state->answerError, state->answerBytes);
    return Request(state);
}

// ---- process-wide client ----

WebClient& webClient() {
    return ServiceSlot<WebClient>::get([] { return std::make_unique<CurlWebClient>(); });
}

std::unique_ptr<WebClient> installWebClient(std::unique_ptr<WebClient> client) {
    return ServiceSlot<WebClient>::install(std::move(client));
}

}  // namespace sb
