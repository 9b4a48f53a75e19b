#pragma once
// Web client: GET a URL into memory, completion polled once per frame on the main thread.
//
// `get` returns a `Request` handle at once. The caller polls `done()`; after it turns true, `ok()`,
// `error()`, `status()` and `bytes()` are final. `ok()` means a 2xx response received in full; any
// other status is an error ("HTTP 404") that still carries the received bytes. `progress()` runs 0..1
// (0 while the size is unknown, 1 when done). `cancel()`, or dropping the last copy of the handle, stops
// the transfer; a cancelled request completes with the error "cancelled".
//
// CurlWebClient downloads on one worker thread (libcurl multi interface), so any number of requests
// can run at once. Only http and https are fetched, also across redirects; any other scheme (file://,
// ftp://) is refused at once with a completed, failed request. Downloads are capped in size and time
// (WebClientOptions, or the settings "web.max_bytes", "web.timeout_seconds",
// "web.connect_timeout_seconds").
//
// FakeWebClient serves scripted answers for tests: each URL maps to bytes or an error, completing on
// the Nth call of done().
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/settings.h"

namespace sb {

// The shared result a client fills in. Fields other than the atomics are written once, before `done`
// is released, and read only after `done` is seen.
class RequestState {
public:
    virtual ~RequestState() = default;
    // Called by every Request::done() before it reads `done`; the fake counts polls here.
    virtual void onPoll() {}

    void finish(bool ok, int status, std::string error, std::vector<std::uint8_t> bytes);

    std::string url;
    std::atomic<bool> done{false};
    std::atomic<bool> cancelled{false};
    std::atomic<float> progress{0.0f};
    bool ok = false;
    int status = 0;
    std::string error;
    std::vector<std::uint8_t> bytes;
};

class Request {
public:
    Request() = default;
    explicit Request(std::shared_ptr<RequestState> state);

    bool valid() const { return static_cast<bool>(handle_); }
    bool done() const;
    bool ok() const;
    // Empty until done; empty on success.
    const std::string& error() const;
    // The HTTP status, 0 when none was received.
    int status() const;
    const std::vector<std::uint8_t>& bytes() const;
    float progress() const;
    const std::string& url() const;
    void cancel();

private:
    // One per get(); cancels the transfer when the last Request copy lets go.
    struct Handle {
        Handle() = default;
        Handle(const Handle&) = delete;
        Handle& operator=(const Handle&) = delete;
        ~Handle();
        std::shared_ptr<RequestState> state;
    };
    std::shared_ptr<Handle> handle_;
};

class WebClient {
public:
    virtual ~WebClient() = default;
    virtual Request get(const std::string& url) = 0;
};

struct WebClientOptions {
    std::size_t maxBytes = 64u << 20;  // bytes; larger downloads fail
    long timeoutSeconds = 120;         // whole transfer, seconds
    long connectTimeoutSeconds = 15;   // seconds
    long maxRedirects = 5;

    static WebClientOptions fromSettings(const Settings& settings);
};

// True for "http://..." and "https://..." (any letter case); the only URLs the web client fetches.
bool isFetchableUrl(std::string_view url);

class CurlWebClient final : public WebClient {
public:
    explicit CurlWebClient(WebClientOptions options = {});
    ~CurlWebClient() override;
    CurlWebClient(const CurlWebClient&) = delete;
    CurlWebClient& operator=(const CurlWebClient&) = delete;

    Request get(const std::string& url) override;

private:
    struct Worker;
    WebClientOptions options_;
    std::unique_ptr<Worker> worker_;
};

class FakeWebClient final : public WebClient {
public:
    // `polls`: the call of done() that first returns true (0: done at once).
    void respond(const std::string& url, std::vector<std::uint8_t> bytes, int polls = 1, int status = 200);
    void respond(const std::string& url, std::string_view text, int polls = 1, int status = 200);
    void fail(const std::string& url, std::string error, int polls = 1);

    // An URL with no scripted answer fails with "no scripted response" after one poll.
    Request get(const std::string& url) override;
    const std::vector<std::string>& requested() const { return requested_; }

private:
    struct Answer {
        bool ok;
        int status;
        std::string error;
        std::vector<std::uint8_t> bytes;
        int polls;
    };
    std::map<std::string, Answer> answers_;
    std::vector<std::string> requested_;
};

// The process-wide client; a CurlWebClient with default options until one is installed.
WebClient& webClient();
std::unique_ptr<WebClient> installWebClient(std::unique_ptr<WebClient> client);

}  // namespace sb
