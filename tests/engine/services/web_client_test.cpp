/*
 * Tests two web clients that hand out the same kind of request handle: a scripted fake, whose
 * requests advance by being polled, and a curl client that does real transfers. A test calls get,
 * polls done until it is true, and then reads the outcome from ok, status, error and bytes. The
 * curl transfers go to a small server that answers from its own thread on the loopback interface,
 * or to bare sockets that refuse or never reply.
 */
#include "engine/services/web_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "engine/base/log.h"

namespace {

// Polls like a frame loop would, giving up after `seconds`.
bool waitDone(const sb::Request& r, double seconds = 10.0) {
    // The steady clock keeps a change of the system time from stretching or cutting the wait. done
    // is asked before the deadline is checked, so a finished request passes even with a limit of
    // 0.
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!r.done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::string text(const sb::Request& r) { return std::string(r.bytes().begin(), r.bytes().end()); }

// ---- fake ----

TEST(FakeWebClient, CompletesOnTheNthPoll) {
    sb::FakeWebClient web;
    web.respond("https://songs.example/kite.mp3", "ID3 audio", 3);
    sb::Request r = web.get("https://songs.example/kite.mp3");
    // Only done counts as a poll. Reading ok and bytes first does not use up any of the three, so
    // the first two done calls are false and the third is true.
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.bytes().empty());
    EXPECT_FALSE(r.done());
    EXPECT_FALSE(r.done());
    EXPECT_GT(r.progress(), 0.5f);
    EXPECT_TRUE(r.done());
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.status(), 200);
    EXPECT_EQ(text(r), "ID3 audio");
    EXPECT_EQ(r.progress(), 1.0f);
    EXPECT_EQ(web.requested(), std::vector<std::string>{"https://songs.example/kite.mp3"});
}

TEST(FakeWebClient, ScriptedFailuresAndUnknownAddresses) {
    sb::FakeWebClient web;
    web.fail("https://songs.example/a.mp3", "Could not resolve host", 2);
    web.respond("https://songs.example/b.mp3", "Not Found", 1, 404);

    sb::Request a = web.get("https://songs.example/a.mp3");
    EXPECT_FALSE(a.done());
    ASSERT_TRUE(a.done());
    EXPECT_FALSE(a.ok());
    EXPECT_EQ(a.error(), "Could not resolve host");

    sb::Request b = web.get("https://songs.example/b.mp3");
    ASSERT_TRUE(b.done());
    // An HTTP error status is a failure, but the status and the body that came with it stay
    // readable.
    EXPECT_FALSE(b.ok());
    EXPECT_EQ(b.status(), 404);
    EXPECT_EQ(b.error(), "HTTP 404");
    EXPECT_EQ(text(b), "Not Found");

    // An address nobody scripted fails at the first poll instead of staying pending, so a test
    // with a wrong address does not hang.
    sb::Request c = web.get("https://songs.example/none.mp3");
    ASSERT_TRUE(c.done());
    EXPECT_FALSE(c.ok());

    web.respond("https://songs.example/slow.mp3", "x", 5);
    sb::Request d = web.get("https://songs.example/slow.mp3");
    // Ends the request at the next poll, although its script asks for five.
    d.cancel();
    ASSERT_TRUE(d.done());
    EXPECT_EQ(d.error(), "cancelled");
}

// ---- curl: scheme checks (no network) ----

TEST(WebClientUrls, OnlyHttpAndHttpsAreFetchable) {
    struct Case {
        const char* url;
        bool fetchable;
    };
    const Case cases[] = {
        {"http://example.com/a.mp3", true},    {"https://example.com/a.mp3", true},
        {"HTTPS://example.com/a.mp3", true},   {"file:///etc/passwd", false},
        {"ftp://example.com/a.mp3", false},    {"gopher://example.com/", false},
        {"example.com/a.mp3", false},          {"", false},
        {"http://", false},                    {"http:///etc/passwd", false},
        {"javascript:alert(1)", false},        {" http://example.com", false},
    };
    for (const auto& c : cases) EXPECT_EQ(sb::isFetchableUrl(c.url), c.fetchable) << c.url;
}

TEST(CurlWebClient, RefusesOtherSchemesAtOnce) {
    // Catches the warning checked at the end, which has to name the refused address.
    sb::log::Capture log;
    sb::CurlWebClient web;
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "no scheme"}) {
        sb::Request r = web.get(url);
        ASSERT_TRUE(r.done()) << url;  // no worker round trip
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.bytes().empty());
        EXPECT_NE(r.error().find("only http and https"), std::string::npos) << r.error();
    }
    EXPECT_TRUE(log.containsAt(sb::log::Level::Warning, "file:///etc/passwd"));
}

// ---- curl against a server on the loopback interface (no outside network) ----

// Answers each connection with the response `reply` returns for the request line.
class LoopbackServer {
public:
    // The port is left at 0, so the system picks a free one and getsockname reads it back for url.
    // Listening starts before the constructor returns, so a client can connect at once even if the
    // thread has not reached accept yet.
    explicit LoopbackServer(std::function<std::string(const std::string&)> reply) : reply_(std::move(reply)) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(fd_, 8);
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // The flag is set before the shutdown that wakes the thread out of accept, and the join comes
    // last so that serve cannot touch members that are already destroyed.
    ~LoopbackServer() {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    // Handles one connection at a time, so simultaneous requests wait in the listen queue. reply_
    // runs on this thread, so whatever it captures must outlive the server.
    void serve() {
        while (!stop_) {
            int c = accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            std::string request;
            char buf[1024];
            // The headers may arrive in several pieces; an empty line marks their end. No request
            // body is read.
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = read(c, buf, sizeof buf);
                if (n <= 0) break;
                request.append(buf, static_cast<size_t>(n));
            }
            // Passes on just the first line, such as "GET /song.mp3 HTTP/1.1".
            std::string response = reply_(request.substr(0, request.find("\r\n")));
            size_t sent = 0;
            while (sent < response.size()) {
                // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a
                // connection closed by the client into an error return; otherwise SIGPIPE could
                // end the whole test process.
                ssize_t n = send(c, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<size_t>(n);
            }
            close(c);
        }
    }

    std::function<std::string(const std::string&)> reply_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Each header line in `extra` must bring its own line ending, because the empty line that closes
// the headers follows it directly.
std::string httpResponse(int status, const std::string& body, const std::string& extra = "") {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + extra + "\r\n" + body;
}

TEST(CurlWebClient, DownloadsIntoMemoryAndReportsFailures) {
    // Three times the limit of 100000 set below. Declared before the server because the reply
    // lambda refers to it from the server thread.
    const std::string big(300000, 'z');
    LoopbackServer server([&](const std::string& line) {
        if (line.find("/song.mp3") != std::string::npos) return httpResponse(200, "ID3 bytes");
        if (line.find("/big.mp3") != std::string::npos) return httpResponse(200, big);
        // A redirect must not lead out of http and https, so this request has to fail with no
        // bytes. The relative redirect to /song.mp3 below is followed and ends with that song's
        // body.
        if (line.find("/to-file") != std::string::npos) return httpResponse(302, "", "Location: file:///etc/passwd\r\n");
        if (line.find("/moved") != std::string::npos) return httpResponse(301, "", "Location: /song.mp3\r\n");
        return httpResponse(404, "Not Found");
    });
    sb::log::Capture log;
    sb::WebClientOptions options;
    options.maxBytes = 100000;
    sb::CurlWebClient web(options);

    // Several at once, completed in any order.
    sb::Request song = web.get(server.url("/song.mp3"));
    sb::Request moved = web.get(server.url("/moved"));
    sb::Request missing = web.get(server.url("/missing.mp3"));
    sb::Request big_ = web.get(server.url("/big.mp3"));
    sb::Request toFile = web.get(server.url("/to-file"));

    ASSERT_TRUE(waitDone(song));
    EXPECT_TRUE(song.ok()) << song.error();
    EXPECT_EQ(song.status(), 200);
    EXPECT_EQ(text(song), "ID3 bytes");
    EXPECT_EQ(song.progress(), 1.0f);

    ASSERT_TRUE(waitDone(moved));
    EXPECT_TRUE(moved.ok()) << moved.error();
    EXPECT_EQ(text(moved), "ID3 bytes");

    ASSERT_TRUE(waitDone(missing));
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(missing.status(), 404);
    EXPECT_EQ(missing.error(), "HTTP 404");

    ASSERT_TRUE(waitDone(big_));
    EXPECT_FALSE(big_.ok());
    EXPECT_NE(big_.error().find("larger than 100000"), std::string::npos) << big_.error();

    ASSERT_TRUE(waitDone(toFile));
    EXPECT_FALSE(toFile.ok());
    EXPECT_TRUE(toFile.bytes().empty());
}

TEST(CurlWebClient, ClosedPortAndCancelComplete) {
    // Binding without listening obtains a port number that was free a moment ago; after the close,
    // a connection to it is refused.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    const std::string closed = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/a.mp3";
    close(fd);  // nothing listens there now

    // A server that never answers, so only a cancel ends the request.
    int silent = socket(AF_INET, SOCK_STREAM, 0);
    // addr still holds the first port from getsockname, so it is cleared to ask for a new one.
    addr.sin_port = 0;
    bind(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    // The system completes connections to a listening socket without any accept call, so a client
    // connects and then waits for a reply that never comes.
    listen(silent, 4);
    getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &len);
    const std::string hanging = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/a.mp3";

    sb::log::Capture log;
    sb::CurlWebClient web;
    sb::Request refused = web.get(closed);
    ASSERT_TRUE(waitDone(refused));
    EXPECT_FALSE(refused.ok());
    EXPECT_FALSE(refused.error().empty());

    sb::Request r = web.get(hanging);
    // Gives the transfer time to get under way, so the cancel meets a running request and not one
    // still waiting to start.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(r.done());
    r.cancel();
    ASSERT_TRUE(waitDone(r, 5.0));
    EXPECT_EQ(r.error(), "cancelled");

    sb::Request dropped = web.get(hanging);  // dropped at once: the client must not wait for it
    close(silent);
}

}  // namespace
