// RawService: a loopback TCP listener that misbehaves as a broken or hostile service would, for
// the game's HTTP client: it trickles its answer a byte at a time, accepts and never answers,
// answers garbage, or answers 500 to everything. Bounded: it serves for at most `lifetime`
// seconds and stops when the object goes, whatever the test's outcome.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace swerve::test {

// Accepts connections on a port the kernel picks and acts out one fixed Mode on all of them from a
// single background thread. The constructor listens before it starts that thread, so a client can
// connect as soon as the object exists. Serve() then works in rounds: accept at most one
// connection, drain what clients sent, send what the mode calls for. While the thread runs it
// alone touches clients_, and the destructor reads it only after the join, so just stop_ and
// connections_ need to be atomic.
class RawService {
public:
    enum class Mode { Trickle, Silent, Garbage, Error500 };

    explicit RawService(Mode mode, double lifetime = 60) : mode_(mode) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        // The port was bound as 0, so getsockname has to read back the one chosen. If any step
        // fails, port() stays 0 and no thread starts.
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 64) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        port_ = ntohs(addr.sin_port);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(int64_t(lifetime * 1000));
        thread_ = std::thread([this, until] { Serve(until); });
    }
    ~RawService() {
        // Flag, join, then close: closing earlier would pull descriptors from under Serve().
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (int c : clients_) ::close(c);
        if (fd_ >= 0) ::close(fd_);
    }
    RawService(const RawService&) = delete;
    RawService& operator=(const RawService&) = delete;

    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int connections() const { return connections_; }

private:
    void Serve(std::chrono::steady_clock::time_point until) {
        static const std::string TRICKLE = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nX-Slow: ";
        std::vector<size_t> sent;
        while (!stop_ && std::chrono::steady_clock::now() < until) {
            pollfd p{fd_, POLLIN, 0};
            // This wait paces the rounds and bounds how long stop_ goes unnoticed; a new
            // connection cuts it short.
            if (::poll(&p, 1, 100) > 0) {
                // Non-blocking, so the recv loop below ends once a client's input is drained
                // instead of stalling every other client.
                const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (c >= 0) {
                    clients_.push_back(c);
                    // Entry i belongs to clients_[i]; neither list shrinks during the run, so the
                    // indexes stay matched even after a client hangs up.
                    sent.push_back(0);
                    ++connections_;
                }
            }
            for (size_t i = 0; i < clients_.size(); ++i) {
                char buf[4096];
                while (::recv(clients_[i], buf, sizeof buf, 0) > 0) {
                }
                switch (mode_) {
                    case Mode::Silent: break;
                    case Mode::Trickle: {
                        // One byte every tenth of a second, a header that never ends.
                        const char byte = sent[i] < TRICKLE.size() ? TRICKLE[sent[i]] : 'x';
                        // A byte counts only once the kernel takes it, so a full buffer means the
                        // same byte is tried again. MSG_NOSIGNAL keeps a departed client from
                        // killing the test process with SIGPIPE.
                        if (::send(clients_[i], &byte, 1, MSG_NOSIGNAL) == 1) ++sent[i];
                        break;
                    }
                    case Mode::Garbage: {
                        // The bytes include a zero, so the length comes from sizeof, less the
                        // literal's terminator.
                        const char junk[] = "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03garbage\r\n\r\n";
                        ::send(clients_[i], junk, sizeof junk - 1, MSG_NOSIGNAL);
                        break;
                    }
                    case Mode::Error500: {
                        // Here sent[i] is just an answered flag, giving one reply per connection.
                        if (sent[i] == 0) {
                            const std::string body = "{\"error\":{\"code\":\"boom\",\"message\":\"for ever\"}}";
                            const std::string reply =
                                "HTTP/1.1 500 Internal Server Error\r\nContent-Type: "
                                "application/json\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
                            ::send(clients_[i], reply.data(), reply.size(), MSG_NOSIGNAL);
                            sent[i] = 1;
                        }
                        break;
                    }
                }
            }
        }
    }

    Mode mode_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::vector<int> clients_;
    std::thread thread_;
};

}  // namespace swerve::test
