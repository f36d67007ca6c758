#include "platform/services/CloudBackend.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/fetch.h>

#include <map>
#else
#include <utility>  // Boost 1.74's Asio uses std::exchange without including it

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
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

// Works byte by byte, so a character of several UTF-8 bytes becomes several escapes: the bytes C3
// A9 turn into %C3%A9. The comma stays bare; it separates the entries of list values such as
// testDevices.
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

// Maps the two capital letters in a file name to its path: "001_AB.png" is stored under "AB".
// Other names are skipped, and a folder that can't be opened gives an empty map. If two files
// share the letters, the one listed first stays, and the listing order is not defined.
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

// ---- HTTP -------------------------------------------------------------------------------------

std::optional<std::string> HttpCloudBackend::NormalizeUrl(const std::string& url, std::string* why) {
    auto out = NormalizeServiceUrl(url, why);
#ifndef __EMSCRIPTEN__
    // The desktop client carries no TLS; the page's fetch has the browser's.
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
#else
struct HttpCloudBackend::Fetches {};

void HttpCloudBackend::EndOfJob() {}
// NOLINTNEXTLINE(performance-unnecessary-value-param): the signature of the build that keeps it
void HttpCloudBackend::SetOnAnswer(std::function<void()>) {}

HttpCloudBackend::HttpCloudBackend(std::string baseUrl, double timeoutSeconds)
    : baseUrl_(std::move(baseUrl)), timeoutSeconds_(timeoutSeconds) {}

HttpCloudBackend::~HttpCloudBackend() = default;

void HttpCloudBackend::Abort() { aborted_ = true; }

namespace {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// The most of an answer the game reads: the service's largest (a board of 100 rows) is a few
// kilobytes, so anything near this is not the service.
constexpr uint64_t MAX_ANSWER_BYTES = uint64_t{4} * 1024 * 1024;
}  // namespace

Reply HttpCloudBackend::Call(const CloudRequest& r) {
    const http::verb verb = r.method == "GET"      ? http::verb::get
                            : r.method == "PUT"    ? http::verb::put
                            : r.method == "POST"   ? http::verb::post
                            : r.method == "DELETE" ? http::verb::delete_
                                                   : http::verb::unknown;
    if (verb == http::verb::unknown) return ErrorReply(STATUS_UNREACHABLE, "bad_method", "no such method " + r.method);
    if (aborted_) return ErrorReply(STATUS_UNREACHABLE, "not_sent", "the run is ending");
    // baseUrl_ is http://HOST[:PORT] (NormalizeUrl): a bracketed IPv6 host keeps its colons inside.
    const std::string authority = baseUrl_.substr(baseUrl_.find("//") + 2);
    const size_t colon = authority.rfind(':');
    const bool hasPort = colon != std::string::npos && authority.find(']', colon) == std::string::npos;
    std::string host = hasPort ? authority.substr(0, colon) : authority;
    const std::string port = hasPort ? authority.substr(colon + 1) : "80";
    if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);

    http::request<http::string_body> req{verb, Target(r), 11};
    req.set(http::field::host, authority);
    req.set(http::field::accept, "application/json");
    req.set(http::field::connection, "close");
    if (!r.token.empty()) req.set(http::field::authorization, "Bearer " + r.token);
    if (r.ifMatch) req.set(http::field::if_match, "\"" + std::to_string(*r.ifMatch) + "\"");
    if (verb == http::verb::put || verb == http::verb::post) {
        req.set(http::field::content_type, "application/json");
        req.body() = r.body.is_null() ? std::string("{}") : r.body.dump();
    }
    req.prepare_payload();

    asio::io_context io;
    tcp::resolver resolver(io);
    beast::tcp_stream stream(io);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(MAX_ANSWER_BYTES);
    const auto step =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(timeoutSeconds_));
    beast::error_code failure;
    bool connected = false, finished = false;
    auto fail = [&](beast::error_code ec) {
        failure = ec;
        finished = true;
    };
    resolver.async_resolve(host, port, [&](beast::error_code ec, const tcp::resolver::results_type& found) {
        if (ec) return fail(ec);
        stream.expires_after(step);
        stream.async_connect(found, [&](beast::error_code ec2, const tcp::endpoint&) {
            if (ec2) return fail(ec2);
            connected = true;
            // The headers and the body leave together instead of a delayed acknowledgement apart.
            beast::error_code ignored;
            stream.socket().set_option(tcp::no_delay(true), ignored);
            stream.expires_after(step);
            http::async_write(stream, req, [&](beast::error_code ec3, size_t) {
                if (ec3) return fail(ec3);
                stream.expires_after(step);
                http::async_read(stream, buffer, parser, [&](beast::error_code ec4, size_t) { fail(ec4); });
            });
        });
    });
    // Each step has its own time-out (the stream's); the whole call has twice one, however slowly
    // the service trickles, and ends early when the run quits.
    const auto deadline = std::chrono::steady_clock::now() + 2 * step;
    bool cut = false;
    while (!finished) {
        io.run_for(std::chrono::milliseconds(20));
        if (finished) break;
        if (aborted_ || std::chrono::steady_clock::now() >= deadline) {
            cut = true;
            resolver.cancel();
            beast::error_code ignored;
            stream.socket().close(ignored);
            io.run();
            break;
        }
    }
    if (cut || failure) {
        // A connection that never opened carried nothing: the caller may add to what it sends.
        const char* code = connected ? "unreachable" : "not_sent";
        const std::string why = cut ? (aborted_ ? "the run is ending" : "the call took too long") : failure.message();
        return ErrorReply(STATUS_UNREACHABLE, code, "the service did not answer: " + why);
    }
    return ParseReply(int(parser.get().result_int()), parser.get().body());
}
#endif

}  // namespace swerve::cloud
