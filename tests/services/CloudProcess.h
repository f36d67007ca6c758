// CloudProcess: a real swerve-cloud on a free loopback port for one test, stopped (SIGTERM, then
// SIGKILL after a few seconds) when the object goes, whatever the test's outcome.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace swerve::test {

class CloudProcess {
public:
    explicit CloudProcess(std::vector<std::string> args) {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            std::vector<std::string> full{std::string(SWERVE_BINARY_DIR) + "/cloud/swerve-cloud", "--port", "0",
                                          "--bind", "127.0.0.1"};
            full.insert(full.end(), args.begin(), args.end());
            std::vector<char*> argv;
            argv.reserve(full.size());
            for (std::string& a : full) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        out_ = out[0];
        // The first line names the port; give the process ten seconds to print it.
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buf[256];
            const ssize_t n = read(out_, buf, sizeof buf);
            if (n <= 0) break;
            line.append(buf, size_t(n));
        }
        const auto colon = line.rfind(':', line.find(" ("));
        if (line.find("listening on") != std::string::npos && colon != std::string::npos)
            port_ = std::atoi(line.c_str() + colon + 1);
        banner_ = line;
    }
    ~CloudProcess() {
        Stop(SIGTERM);
        if (out_ >= 0) close(out_);
    }
    CloudProcess(const CloudProcess&) = delete;
    CloudProcess& operator=(const CloudProcess&) = delete;

    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    const std::string& banner() const { return banner_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // Sends sig and waits for the exit (SIGKILL after 5 s); the exit status as waitpid gives it.
    int Stop(int sig) {
        if (pid_ <= 0) return status_;
        kill(pid_, sig);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (waitpid(pid_, &status_, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status_, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
        return status_;
    }
    // What the process printed after its first line (read once it has exited).
    std::string RestOfOutput() {
        std::string text;
        char buf[256];
        fcntl(out_, F_SETFL, O_NONBLOCK);
        for (ssize_t n; (n = read(out_, buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
        return text;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int port_ = 0;
    int status_ = 0;
    std::string banner_;
};

}  // namespace swerve::test
