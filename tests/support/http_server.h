#pragma once
// A small HTTP/1.1 server on 127.0.0.1 inside the test process, for the real web client: each path
// answers with a scripted status and body, optionally cut short (the connection closes after half the
// body it announced) or held back for a while before the body. One thread per connection.
//
// Header-only so that any test folder can include it ("support/http_server.h").
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace support {

class HttpServer {
public:
    struct Answer {
        int status = 200;
        std::string body;
        bool truncate = false;  // announce the whole body, send half, close
        int delayMs = 0;        // wait this long after the headers before the body
    };

    HttpServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 16);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        accept_ = std::thread([this] { acceptLoop(); });
    }
    ~HttpServer() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        accept_.join();
        for (auto& t : workers_) t.join();
    }
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    void answer(const std::string& path, Answer a) {
        std::lock_guard<std::mutex> lock(mutex_);
        answers_[path] = std::move(a);
    }
    int requests() const { return requests_; }

    // A port nothing listens on (bound, then closed).
    static int closedPort() {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        ::close(fd);
        return ntohs(a.sin_port);
    }

private:
    void acceptLoop() {
        while (!stop_) {
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            std::lock_guard<std::mutex> lock(mutex_);
            workers_.emplace_back([this, c] { serve(c); });
        }
    }
    void serve(int c) {
        std::string req;
        char buf[2048];
        while (req.find("\r\n\r\n") == std::string::npos) {
            const auto n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            req.append(buf, static_cast<std::size_t>(n));
        }
        ++requests_;
        std::string path = "/";
        if (auto sp = req.find(' '); sp != std::string::npos) path = req.substr(sp + 1, req.find(' ', sp + 1) - sp - 1);
        Answer a{404, "no such file", false, 0};
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (auto it = answers_.find(path); it != answers_.end()) a = it->second;
        }
        std::string head = "HTTP/1.1 " + std::to_string(a.status) + " X\r\nContent-Length: " +
                           std::to_string(a.body.size()) + "\r\nConnection: close\r\n\r\n";
        send(c, head);
        for (int waited = 0; waited < a.delayMs && !stop_; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!stop_) send(c, a.truncate ? a.body.substr(0, a.body.size() / 2) : a.body);
        ::shutdown(c, SHUT_RDWR);
        ::close(c);
    }
    static void send(int c, const std::string& s) {
        std::size_t at = 0;
        while (at < s.size()) {
            const auto n = ::send(c, s.data() + at, s.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return;
            at += static_cast<std::size_t>(n);
        }
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::thread accept_;
    std::vector<std::thread> workers_;
};

}  // namespace support
