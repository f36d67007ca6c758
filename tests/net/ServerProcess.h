// ServerProcess: a real swerve-server on a free loopback port for one test. It is stopped with
// SIGTERM when the object goes (killed if it does not exit within two seconds), whatever the
// test's outcome. Its stderr goes to a file the test can read (status lines, disconnect logs).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace swerve::nettest {

class ServerProcess {
public:
    explicit ServerProcess(std::vector<std::string> extraArgs = {}) {
        static int counter = 0;
        logPath_ = std::string(SWERVE_BINARY_DIR) + "/server-test-" + std::to_string(getpid()) + "-" +
                   std::to_string(counter++) + ".log";
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            const int err = open(logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, 2);
            close(out[0]);
            std::vector<std::string> args = {std::string(SWERVE_BINARY_DIR) + "/swerve-server",
                                             "--port",
                                             "0",
                                             "--bind",
                                             "127.0.0.1",
                                             "--log-level",
                                             "info"};
            args.insert(args.end(), extraArgs.begin(), extraArgs.end());
            std::vector<char*> argv;
            argv.reserve(args.size());
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        // The first line on stdout names the port; with --hosts, a second one the others.
        bool hosts = false;
        for (const std::string& a : extraArgs) hosts = hosts || a == "--hosts";
        const size_t lines = hosts ? 2 : 1;
        std::string line;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (size_t(std::count(line.begin(), line.end(), '\n')) < lines && std::chrono::steady_clock::now() < until) {
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                char buf[256];
                const ssize_t n = read(out[0], buf, sizeof buf);
                if (n <= 0) break;
                line.append(buf, size_t(n));
            }
        }
        close(out[0]);
        const std::string first = line.substr(0, line.find('\n'));
        const auto colon = first.rfind(':');
        if (first.find("listening on") == std::string::npos || colon == std::string::npos) {
            Stop();
            throw std::runtime_error("swerve-server did not start: '" + line + "'");
        }
        port_ = static_cast<uint16_t>(std::stoi(first.substr(colon + 1)));
        ports_ = {port_};
        if (hosts) {
            // "swerve-server: more ENet hosts on ports P,P,..."
            const auto at = line.find("ports", first.size());
            std::istringstream more(at == std::string::npos ? "" : line.substr(at + 5));
            for (int p; more >> p;) {
                ports_.push_back(static_cast<uint16_t>(p));
                if (more.peek() == ',') more.get();
            }
        }
    }
    ~ServerProcess() { Stop(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    uint16_t port() const { return port_; }
    const std::vector<uint16_t>& ports() const { return ports_; }  // every ENet host's, port() first
    pid_t pid() const { return pid_; }

    // SIGTERM (or the signal given), then the exit status (or -1 when it had to be killed).
    int Stop(int signal = SIGTERM) {
        if (pid_ <= 0) return exitCode_;
        kill(pid_, signal);
        int status = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < until) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                pid_ = -1;
                return exitCode_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        pid_ = -1;
        exitCode_ = -1;
        return exitCode_;
    }

    std::string Log() const {
        std::ifstream in(logPath_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Asks for a status line (SIGUSR1) and returns its counters: "rooms", "peers", "in", "out" and
    // each drop cause by name.
    std::map<std::string, long> Status() {
        const size_t before = CountStatus();
        kill(pid_, SIGUSR1);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (CountStatus() == before && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const std::string log = Log();
        const auto at = log.rfind("[swerve-server status] ");
        std::map<std::string, long> out;
        if (at == std::string::npos) return out;
        std::string line = log.substr(at + 23, log.find('\n', at) - at - 23);
        for (char& c : line) {
            if (c == ',') c = ' ';
        }
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        for (size_t i = 0; i + 1 < w.size(); ++i) {
            if (w[i] == "messages" || w[i] == "dropped") continue;
            try {
                out[w[i]] = std::stol(w[i + 1]);
                ++i;
            } catch (...) {
            }
        }
        return out;
    }

private:
    size_t CountStatus() const {
        const std::string log = Log();
        size_t n = 0;
        for (size_t at = log.find("[swerve-server status]"); at != std::string::npos;
             at = log.find("[swerve-server status]", at + 1))
            ++n;
        return n;
    }

    pid_t pid_ = -1;
    uint16_t port_ = 0;
    std::vector<uint16_t> ports_;
    int exitCode_ = -1;
    std::string logPath_;
};

}  // namespace swerve::nettest
