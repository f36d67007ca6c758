#include "cloud/local/LocalCloudBackend.h"

#ifndef __EMSCRIPTEN__
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>
#endif

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "cloud/core/CloudRoutes.h"
#include "platform/core/Log.h"
#include "platform/services/LocalService.h"

namespace swerve::cloud {

// ---- the page on loopback

#ifndef __EMSCRIPTEN__
// One browser of this machine asks for one page and a few pictures, so one thread answers one
// connection at a time and closes it after the answer. Nothing is parsed past the request line;
// a connection gets 2 s for its request, 2 s for its answer and 2 s to stop sending, so a stuck
// one holds the page up for no longer than that.
struct LocalCloudBackend::PageServer {
    using Clock = std::chrono::steady_clock;
    static constexpr size_t MAX_REQUEST = size_t{8} * 1024;

    int listenFd = -1;
    int wake[2] = {-1, -1};
    int port = 0;
    std::thread thread;
    std::mutex mutex;
    std::string page;  // what GET /leaderboards answers, written by the worker, read by the server
    std::map<std::string, std::filesystem::path> flags;

    ~PageServer() {
        if (thread.joinable()) {
            const char stop = 1;
            (void)!::write(wake[1], &stop, 1);
            thread.join();
        }
        for (int fd : {listenFd, wake[0], wake[1]})
            if (fd >= 0) ::close(fd);
    }

    bool Start() {
        listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listenFd < 0 || ::pipe2(wake, O_CLOEXEC) != 0) return false;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        socklen_t len = sizeof addr;
        if (::bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd, 16) != 0 ||
            ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return false;
        port = ntohs(addr.sin_port);
        thread = std::thread([this] { Loop(); });
        return true;
    }

    void Loop() {
        while (true) {
            pollfd fds[2] = {{listenFd, POLLIN, 0}, {wake[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents) return;
            if (!(fds[0].revents & POLLIN)) continue;
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) continue;
            Serve(fd);
            ::close(fd);
        }
    }

    // Waits until fd is ready for `events` or the deadline (or the backend stops) passes.
    bool Ready(int fd, short events, Clock::time_point deadline) {
        while (true) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return false;
            pollfd fds[2] = {{fd, events, 0}, {wake[0], POLLIN, 0}};
            const int n = ::poll(fds, 2, int(left));
            if (n < 0 && errno == EINTR) continue;
            return n > 0 && !fds[1].revents;
        }
    }

    void Serve(int fd) {
        std::string request;
        const auto readBy = Clock::now() + std::chrono::seconds(2);
        char buf[2048];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < MAX_REQUEST) {
            if (!Ready(fd, POLLIN, readBy)) return;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) return;
            request.append(buf, size_t(n));
        }
        Send(fd, Answer(request.substr(0, request.find("\r\n"))));
        // What the client still sends (a body nobody asked for) is read and thrown away for a
        // moment, so the close does not reset the connection under a client still writing.
        ::shutdown(fd, SHUT_WR);
        const auto drainBy = Clock::now() + std::chrono::seconds(2);
        for (size_t drained = 0; drained < size_t{4} * 1024 * 1024 && Ready(fd, POLLIN, drainBy);) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) break;
            drained += size_t(n);
        }
    }

    std::string Answer(const std::string& requestLine) {
        const size_t sp1 = requestLine.find(' ');
        const size_t sp2 = sp1 == std::string::npos ? sp1 : requestLine.find(' ', sp1 + 1);
        if (sp2 == std::string::npos) return Reply(400, "text/plain", "bad request");
        const std::string method = requestLine.substr(0, sp1);
        std::string path = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
        path = path.substr(0, path.find('?'));
        if (method != "GET") return Reply(405, "text/plain", "only GET");
        if (path == "/leaderboards") {
            std::lock_guard lock(mutex);
            return Reply(200, "text/html; charset=utf-8", page);
        }
        // /flags/CC with two letters: the code is looked up, never made into a file name.
        if (path.size() == 9 && path.rfind("/flags/", 0) == 0 && std::isalpha(static_cast<unsigned char>(path[7])) &&
            std::isalpha(static_cast<unsigned char>(path[8]))) {
            const auto it = flags.find(path.substr(7));
            std::ifstream in;
            if (it != flags.end()) in.open(it->second, std::ios::binary);
            if (in.is_open() && in) {
                std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                return Reply(200, "image/png", bytes);
            }
        }
        return Reply(404, "text/plain", "not found");
    }

    static std::string Reply(int status, const char* type, const std::string& body) {
        const char* reason = status == 200   ? "OK"
                             : status == 404 ? "Not Found"
                             : status == 405 ? "Method Not Allowed"
                                             : "Bad Request";
        std::ostringstream out;
        out << "HTTP/1.1 " << status << ' ' << reason << "\r\nContent-Type: " << type
            << "\r\nContent-Length: " << body.size() << "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n"
            << body;
        return out.str();
    }

    void Send(int fd, const std::string& bytes) {
        const auto writeBy = Clock::now() + std::chrono::seconds(2);
        size_t sent = 0;
        while (sent < bytes.size()) {
            if (!Ready(fd, POLLOUT, writeBy)) return;
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) return;
            sent += size_t(n);
        }
    }
};
#else
struct LocalCloudBackend::PageServer {};
#endif

// ---- the backend

LocalCloudBackend::LocalCloudBackend(const std::string& databaseSpec, std::filesystem::path pageFile,
                                     CloudSettings settings)
    : pageFile_(std::move(pageFile)) {
    const std::string file = databaseSpec.rfind("sqlite:", 0) == 0 ? databaseSpec.substr(7) : databaseSpec;
    // One connection: the game is the only client, and SQLite serialises writes anyway.
    std::shared_ptr<CloudStore> store = CloudStore::OpenSqlite(file, 1);
    service_ = std::make_unique<CloudService>(std::move(store), std::move(settings));
}

LocalCloudBackend::~LocalCloudBackend() = default;

void LocalCloudBackend::SetFlagFiles(std::map<std::string, std::filesystem::path> flagFiles) {
    flagFiles_ = std::move(flagFiles);
}

Reply LocalCloudBackend::Call(const CloudRequest& request) { return Route(*service_, request); }

std::string LocalCloudBackend::LeaderboardPageUrl() {
    std::string page = service_->LeaderboardPage();
    {
        // Kept beside the data, for whoever wants to look at it without the game.
        const std::filesystem::path temp = pageFile_.string() + ".tmp";
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << page;
        std::error_code ec;
        if (out.close(), !out) {
            Log::Line(LogLevel::Warning, "cloud: the leaderboard page could not be written to ", temp.string());
        } else {
            std::filesystem::rename(temp, pageFile_, ec);
        }
    }
#ifdef __EMSCRIPTEN__
    return {};
#else
    if (!pageServer_) {
        auto server = std::make_unique<PageServer>();
        server->flags = flagFiles_;
        if (!server->Start()) {
            Log::Line(LogLevel::Error, "cloud: the leaderboard page could not be served on loopback");
            return {};
        }
        pageServer_ = std::move(server);
        Log::Line(LogLevel::Info, "cloud: the leaderboards are served at http://127.0.0.1:", pageServer_->port,
                  "/leaderboards");
    }
    {
        std::lock_guard<std::mutex> lock(pageServer_->mutex);
        pageServer_->page = std::move(page);
    }
    return "http://127.0.0.1:" + std::to_string(pageServer_->port) + "/leaderboards";
#endif
}

// ---- the opener the game's programs hand to CloudSetup

namespace {
std::vector<HouseAd> ReadAds(const std::filesystem::path& file) {
    std::vector<HouseAd> ads;
    std::ifstream in(file, std::ios::binary);
    if (!in) return ads;
    std::stringstream text;
    text << in.rdbuf();
    const nlohmann::json list = nlohmann::json::parse(text.str(), nullptr, false);
    if (!list.is_array()) {
        Log::Line(LogLevel::Error, "cloud: ", file.string(), " is not a JSON list of ads; the local service has none");
        return ads;
    }
    for (const auto& a : list) {
        if (!a.is_object() || !a.value("unit", nlohmann::json()).is_string() ||
            !a.value("text", nlohmann::json()).is_string())
            continue;
        std::string texts, why;
        if (!CloudService::CreativeTexts(a, texts, why)) {
            Log::Line(LogLevel::Error, "cloud: ", file.string(), ": a creative left out: ", why);
            continue;
        }
        ads.push_back({a["unit"], a["text"], a.value("picture", ""), a.value("link", ""), texts});
    }
    return ads;
}
}  // namespace

std::unique_ptr<ICloudBackend> OpenLocalService(const LocalServiceFiles& files) {
    CloudSettings settings;
    // The local service's boards hold this player alone, and swerve-sim plays far faster than a
    // person: no pace to hold the save to.
    settings.minMatchMs = 0;
    std::map<std::string, std::filesystem::path> flagFiles;
    if (!files.flagFolder.empty()) {
        for (const auto& [code, file] : FindFlagPictures(files.flagFolder))
            flagFiles[code] = std::filesystem::absolute(file);
        // The page is served on loopback with the pictures beside it.
        settings.flagPicture = [flags = flagFiles](const std::string& code) {
            return flags.count(code) ? "/flags/" + code : std::string();
        };
    }
    auto backend = std::make_unique<LocalCloudBackend>("sqlite:" + (files.dataDir / "cloud.sqlite").string(),
                                                       files.dataDir / "leaderboards.html", std::move(settings));
    backend->SetFlagFiles(std::move(flagFiles));
    if (!files.adsFile.empty()) {
        if (auto ads = ReadAds(files.adsFile); !ads.empty()) backend->service().store().ReplaceAds(ads);
    }
    return backend;
}

}  // namespace swerve::cloud
