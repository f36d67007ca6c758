#include "platform/services/CloudBackend.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/fetch.h>

#include <map>
#else
#include <httplib.h>
#include <iterator>
#include <mutex>
#endif

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <thread>

#include "platform/core/Log.h"
#include "platform/services/CloudUrl.h"

namespace swerve::cloud {

using nlohmann::json;

namespace {

std::string QueryValue(const CloudRequest& r, const std::string& name) {
    for (const auto& [k, v] : r.query)
        if (k == name) return v;
    return {};
}

std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == sep) {
            out.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

std::string PercentEncode(const std::string& s) {
    static const char* HEX = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == ',') {
            out += char(c);
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
    return out;
}

}  // namespace

std::map<std::string, std::filesystem::path> FindFlagPictures(const std::filesystem::path& folder) {
    std::map<std::string, std::filesystem::path> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // NNN_CC.png
        if (name.size() != 10 || name.compare(6, 4, ".png") != 0 || name[3] != '_') continue;
        if (!std::isdigit(static_cast<unsigned char>(name[0])) || !std::isupper(static_cast<unsigned char>(name[4])) ||
            !std::isupper(static_cast<unsigned char>(name[5])))
            continue;
        out.emplace(name.substr(4, 2), entry.path());
    }
    return out;
}

Reply Route(CloudService& service, const CloudRequest& r) {
    const std::string& p = r.path;
    const json& body = r.body;
    if (r.method == "GET" && p == "info")
        return Reply{200,
                     json{{"service", "swerve-cloud"},
                          {"production", service.settings().production},
                          {"database", service.store().Dialect() == SqlDialect::Sqlite ? "sqlite" : "postgresql"}}};
    if (r.method == "POST") {
        if (p == "auth/device") return service.SignInDevice(body);
        if (p == "auth/token") return service.ExchangeCode(body);
        if (p == "auth/refresh") return service.Refresh(body);
        if (p == "auth/signout") return service.SignOut(r.token);
        if (p == "auth/transfer") return service.StartTransfer(r.token);
        if (p == "auth/transfer/claim") return service.ClaimTransfer(body);
        if (p == "events") return service.PostEvents(r.token, body);
        const auto parts = Split(p, '/');
        if (parts.size() == 3 && parts[0] == "leaderboards" && parts[2] == "scores")
            return service.PostScore(r.token, parts[1], body);
    }
    if (StartsWith(p, "data/")) {
        const std::string path = p.substr(5);
        if (r.method == "GET") return service.Read(r.token, path);
        if (r.method == "PUT") return service.Replace(r.token, path, body, r.ifMatch);
        if (r.method == "DELETE") return service.Remove(r.token, path, r.ifMatch);
    }
    if (r.method == "GET" && StartsWith(p, "leaderboards/")) {
        const std::string limit = QueryValue(r, "limit");
        int n = 10;
        if (!limit.empty()) {
            if (limit.size() > 4 || limit.find_first_not_of("0123456789") != std::string::npos)
                return ErrorReply(400, "bad_limit", "limit must be a number");
            n = std::stoi(limit);
        }
        return service.Top(p.substr(13), n);
    }
    if (r.method == "GET" && StartsWith(p, "ads/")) {
        std::vector<std::string> testDevices;
        for (const std::string& d : Split(QueryValue(r, "testDevices"), ','))
            if (!d.empty() && testDevices.size() < 8) testDevices.push_back(d);
        return service.Ad(p.substr(4), QueryValue(r, "device"), testDevices);
    }
    return ErrorReply(404, "not_found", "no route " + r.method + " " + p);
}

// ---- local ------------------------------------------------------------------------------------

#ifndef __EMSCRIPTEN__
struct LocalCloudBackend::PageServer {
    httplib::Server server;
    std::thread thread;
    std::mutex mutex;
    std::string page;  // what GET /leaderboards answers, written by the worker, read by the server
    int port = 0;
    ~PageServer() {
        server.stop();
        if (thread.joinable()) thread.join();
    }
};
#else
struct LocalCloudBackend::PageServer {};
#endif

LocalCloudBackend::LocalCloudBackend(const std::string& databaseSpec, std::filesystem::path pageFile,
                                     CloudSettings settings)
    : pageFile_(std::move(pageFile)) {
    // One connection: the game is the only client, and SQLite serialises writes anyway.
    std::shared_ptr<CloudStore> store = CloudStore::Open(databaseSpec, 1);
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
        PageServer* s = server.get();
        s->server.set_payload_max_length(1024);
        s->server.set_read_timeout(2, 0);
        s->server.set_write_timeout(2, 0);
        s->server.set_keep_alive_max_count(4);
        s->server.Get("/leaderboards", [s](const httplib::Request&, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(s->mutex);
            res.set_content(s->page, "text/html; charset=utf-8");
        });
        const auto flags = flagFiles_;
        s->server.Get(R"(/flags/([A-Za-z]{2}))", [flags](const httplib::Request& req, httplib::Response& res) {
            const auto it = flags.find(req.matches[1].str());
            std::ifstream in;
            if (it != flags.end()) in.open(it->second, std::ios::binary);
            if (!in.is_open() || !in) {
                res.status = 404;
                return;
            }
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            res.set_content(std::move(bytes), "image/png");
        });
        s->port = s->server.bind_to_any_port("127.0.0.1");
        if (s->port <= 0) {
            Log::Line(LogLevel::Error, "cloud: the leaderboard page could not be served on loopback");
            return {};
        }
        s->thread = std::thread([s] { s->server.listen_after_bind(); });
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

// ---- HTTP -------------------------------------------------------------------------------------

std::optional<std::string> HttpCloudBackend::NormalizeUrl(const std::string& url, std::string* why) {
    auto out = NormalizeServiceUrl(url, why);
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
    if (out && out->rfind("https://", 0) == 0) {
        if (why) *why = "this build speaks http only; put the service behind http://";
        return std::nullopt;
    }
#endif
    return out;
}

namespace {
std::string Target(const CloudRequest& r) {
    std::string target = "/v1/" + r.path;
    for (size_t i = 0; i < r.query.size(); ++i)
        target += (i == 0 ? "?" : "&") + PercentEncode(r.query[i].first) + "=" + PercentEncode(r.query[i].second);
    return target;
}

Reply ParseReply(int status, const std::string& body) {
    json parsed = json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded())
        return ErrorReply(STATUS_UNREACHABLE, "bad_reply",
                          "the service's answer is not JSON (HTTP " + std::to_string(status) + ")");
    return Reply{status, std::move(parsed)};
}
}  // namespace

#ifdef __EMSCRIPTEN__
struct HttpCloudBackend::Watch {};
// The page's fetches. A job asks for a request's answer; the first time, the fetch goes out and
// the job stops (CallPending); when it runs again the same request, the n-th of its kind in that
// run, finds the answer that came. A job's answers go when it ends; a fetch that a finished job
// left behind finds nobody to answer and is dropped.
struct HttpCloudBackend::Fetches {
    struct Answer {
        bool done = false;
        Reply reply;
    };
    struct Ticket {
        std::weak_ptr<Fetches> owner;
        uint64_t job = 0;
        std::string key;
        size_t occurrence = 0;
        // What the fetch reads while it is under way: it keeps pointers into these.
        std::string url, method, body;
        std::vector<std::string> headerText;
        std::vector<const char*> headers;
    };
    uint64_t job = 1;
    std::function<void()> onAnswer;
    std::map<std::string, std::vector<Answer>> answers;  // by request, in the order the job made them
    std::map<std::string, size_t> seenThisRun;

    static void Done(emscripten_fetch_t* fetch) {
        auto* ticket = static_cast<Ticket*>(fetch->userData);
        const int status = fetch->status;
        std::string body(fetch->data ? fetch->data : "", fetch->data ? size_t(fetch->numBytes) : 0);
        emscripten_fetch_close(fetch);
        if (auto self = ticket->owner.lock(); self && self->job == ticket->job) {
            auto it = self->answers.find(ticket->key);
            if (it != self->answers.end() && ticket->occurrence < it->second.size()) {
                Answer& a = it->second[ticket->occurrence];
                a.done = true;
                // Status 0: no answer at all (refused, a time-out, or a CORS refusal, which the
                // page is not told apart from one).
                a.reply = status == 0 ? ErrorReply(STATUS_UNREACHABLE, "unreachable", "the service did not answer")
                                      : ParseReply(status, body);
            }
            delete ticket;
            if (self->onAnswer) self->onAnswer();
            return;
        }
        delete ticket;
    }
};

Reply HttpCloudBackend::Call(const CloudRequest& r) {
    if (r.method != "GET" && r.method != "PUT" && r.method != "POST" && r.method != "DELETE")
        return ErrorReply(STATUS_UNREACHABLE, "bad_method", "no such method " + r.method);
    Fetches& f = *fetches_;
    const std::string target = Target(r);
    const std::string payload = r.method == "GET" || r.method == "DELETE" ? std::string()
                                : r.body.is_null()                        ? std::string("{}")
                                                                          : r.body.dump();
    const std::string key = r.method + " " + target + "\n" + r.token + "\n" +
                            (r.ifMatch ? std::to_string(*r.ifMatch) : "") + "\n" + payload;
    const size_t occurrence = f.seenThisRun[key]++;
    auto& answers = f.answers[key];
    if (occurrence < answers.size()) {
        if (answers[occurrence].done) return answers[occurrence].reply;
        f.seenThisRun.clear();
        throw CallPending{};
    }
    answers.push_back({});
    auto* ticket = new Fetches::Ticket;
    ticket->owner = fetches_;
    ticket->job = f.job;
    ticket->key = key;
    ticket->occurrence = occurrence;
    ticket->url = baseUrl_ + target;
    ticket->method = r.method;
    ticket->body = payload;
    // No cookies are sent or wanted: the service knows the player by the bearer token alone.
    ticket->headerText = {"Accept", "application/json"};
    if (!payload.empty()) ticket->headerText.insert(ticket->headerText.end(), {"Content-Type", "application/json"});
    if (!r.token.empty()) ticket->headerText.insert(ticket->headerText.end(), {"Authorization", "Bearer " + r.token});
    if (r.ifMatch)
        ticket->headerText.insert(ticket->headerText.end(), {"If-Match", "\"" + std::to_string(*r.ifMatch) + "\""});
    for (const std::string& h : ticket->headerText) ticket->headers.push_back(h.c_str());
    ticket->headers.push_back(nullptr);
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::snprintf(attr.requestMethod, sizeof attr.requestMethod, "%s", ticket->method.c_str());
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.requestHeaders = ticket->headers.data();
    if (!ticket->body.empty()) {
        attr.requestData = ticket->body.data();
        attr.requestDataSize = ticket->body.size();
    }
    attr.timeoutMSecs = static_cast<unsigned long>(timeoutSeconds_ * 1000);
    attr.userData = ticket;
    attr.onsuccess = Fetches::Done;
    attr.onerror = Fetches::Done;
    if (!emscripten_fetch(&attr, ticket->url.c_str())) {
        delete ticket;
        answers.back().done = true;
        answers.back().reply = ErrorReply(STATUS_UNREACHABLE, "unreachable", "the browser would not send the request");
        return answers.back().reply;
    }
    f.seenThisRun.clear();
    throw CallPending{};
}

void HttpCloudBackend::SetOnAnswer(std::function<void()> onAnswer) { fetches_->onAnswer = std::move(onAnswer); }

void HttpCloudBackend::EndOfJob() {
    fetches_->answers.clear();
    fetches_->seenThisRun.clear();
    ++fetches_->job;
}

HttpCloudBackend::HttpCloudBackend(std::string baseUrl, double timeoutSeconds)
    : baseUrl_(std::move(baseUrl)), timeoutSeconds_(timeoutSeconds), fetches_(std::make_shared<Fetches>()) {}
HttpCloudBackend::~HttpCloudBackend() = default;
// A page is never held by its requests (they do not block), and it never quits.
void HttpCloudBackend::Abort() {}
void HttpCloudBackend::WatchLoop() {}
#else
struct HttpCloudBackend::Fetches {};

void HttpCloudBackend::EndOfJob() {}
void HttpCloudBackend::SetOnAnswer(std::function<void()>) {}

// The calls under way, each with the moment it must be over by.
struct HttpCloudBackend::Watch {
    using Clock = std::chrono::steady_clock;
    std::mutex mutex;
    std::condition_variable wake;
    std::map<httplib::Client*, Clock::time_point> calls;
    bool aborted = false;
    bool stopping = false;
    std::thread thread;
};

HttpCloudBackend::HttpCloudBackend(std::string baseUrl, double timeoutSeconds)
    : baseUrl_(std::move(baseUrl)), timeoutSeconds_(timeoutSeconds), watch_(std::make_unique<Watch>()) {
    watch_->thread = std::thread([this] { WatchLoop(); });
}

HttpCloudBackend::~HttpCloudBackend() {
    {
        std::lock_guard lock(watch_->mutex);
        watch_->stopping = true;
    }
    watch_->wake.notify_all();
    watch_->thread.join();
}

void HttpCloudBackend::WatchLoop() {
    Watch& w = *watch_;
    std::unique_lock lock(w.mutex);
    while (!w.stopping) {
        auto next = Watch::Clock::time_point::max();
        const auto now = Watch::Clock::now();
        for (auto& [client, deadline] : w.calls) {
            if (w.aborted || deadline <= now) {
                // Shuts the socket: the read it waits in returns at once.
                client->stop();
                deadline = Watch::Clock::time_point::max();
            }
            next = std::min(next, deadline);
        }
        if (next == Watch::Clock::time_point::max()) {
            w.wake.wait(lock);
        } else {
            w.wake.wait_until(lock, next);
        }
    }
}

void HttpCloudBackend::Abort() {
    {
        std::lock_guard lock(watch_->mutex);
        watch_->aborted = true;
    }
    watch_->wake.notify_all();
}

Reply HttpCloudBackend::Call(const CloudRequest& r) {
    httplib::Client client(baseUrl_);
    const auto sec = time_t(timeoutSeconds_);
    const auto usec = time_t((timeoutSeconds_ - double(sec)) * 1e6);
    client.set_connection_timeout(sec, usec);
    client.set_read_timeout(sec, usec);
    client.set_write_timeout(sec, usec);
    // A PUT's headers and body leave together instead of a delayed acknowledgement apart.
    client.set_tcp_nodelay(true);
    httplib::Headers headers;
    if (!r.token.empty()) headers.emplace("Authorization", "Bearer " + r.token);
    if (r.ifMatch) headers.emplace("If-Match", "\"" + std::to_string(*r.ifMatch) + "\"");
    const std::string target = Target(r);
    const std::string payload = r.body.is_null() ? std::string("{}") : r.body.dump();
    if (r.method != "GET" && r.method != "PUT" && r.method != "POST" && r.method != "DELETE")
        return ErrorReply(STATUS_UNREACHABLE, "bad_method", "no such method " + r.method);
    {
        std::lock_guard lock(watch_->mutex);
        if (watch_->aborted) return ErrorReply(STATUS_UNREACHABLE, "not_sent", "the run is ending");
        const auto whole = std::chrono::duration<double>(2.0 * timeoutSeconds_);
        watch_->calls[&client] = Watch::Clock::now() + std::chrono::duration_cast<Watch::Clock::duration>(whole);
    }
    watch_->wake.notify_all();
    httplib::Result res = r.method == "GET"    ? client.Get(target, headers)
                          : r.method == "PUT"  ? client.Put(target, headers, payload, "application/json")
                          : r.method == "POST" ? client.Post(target, headers, payload, "application/json")
                                               : client.Delete(target, headers);
    {
        std::lock_guard lock(watch_->mutex);
        watch_->calls.erase(&client);
    }
    if (!res) {
        // A connection that never opened carried nothing: the caller may add to what it sends.
        const char* code = res.error() == httplib::Error::Connection ? "not_sent" : "unreachable";
        return ErrorReply(STATUS_UNREACHABLE, code, "the service did not answer: " + httplib::to_string(res.error()));
    }
    return ParseReply(res->status, res->body);
}
#endif

}  // namespace swerve::cloud
