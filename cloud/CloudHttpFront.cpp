// Sections: answers | the front's state (limits, buckets, connection counts) | a connection |
// routes | listening and stopping.
//
// A connection lives on its own strand: reading, the decision to answer and writing never race.
// The service's rules run on the thread that read the request; a connection has at most one
// request being worked on at a time, and `threads` threads serve all connections.
#include <utility>  // Boost 1.74's Asio uses std::exchange without including it

#include "CloudHttpFront.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "CloudHttpBody.h"
#include "cloud/core/CloudRoutes.h"
#include "platform/core/Log.h"

namespace swerve::cloud {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using nlohmann::json;

namespace {

int Threads(int wanted) { return std::max(1, wanted); }

// ---- answers

struct Answer {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    bool close = false;  // the request's body was not read: the connection must not go on
};

Answer FromReply(const Reply& reply) { return Answer{reply.status, "application/json", reply.body.dump(), {}, false}; }

Answer Error(int status, const std::string& code, const std::string& message, bool close = false) {
    Answer a = FromReply(ErrorReply(status, code, message));
    a.close = close;
    return a;
}

std::chrono::steady_clock::duration Seconds(double s) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

std::string Trim(std::string_view s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string_view::npos) return {};
    const size_t b = s.find_last_not_of(" \t");
    return std::string(s.substr(a, b - a + 1));
}

std::string AddressText(const net::ip::address& a) {
    if (a.is_v6() && a.to_v6().is_v4_mapped())
        return net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6()).to_string();
    return a.to_string();
}

// nullopt for an If-Match that is not a revision; an empty optional inside for none.
std::optional<std::optional<int64_t>> IfMatch(std::string_view header, bool present) {
    if (!present) return std::optional<int64_t>();
    std::string v = Trim(header);
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    if (v.empty() || v.size() > 18 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::optional<int64_t>(std::stoll(v));
}

}  // namespace

// ---- the front's state

class CloudHttpFront::Impl {
public:
    Impl(CloudService& service, HttpFrontSettings settings)
        : service_(service), settings_(std::move(settings)), io_(Threads(settings_.threads)), acceptor_(io_) {}

    CloudService& service_;
    const HttpFrontSettings settings_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> working_{0};  // requests being worked on
    std::thread stopper_;

    // Connections, in total and by address (trusted proxies count toward the total only).
    std::mutex connectionsMutex_;
    int connections_ = 0;
    std::map<std::string, int> byAddress_;

    struct Bucket {
        double tokens = 0;
        std::chrono::steady_clock::time_point last;
    };
    std::mutex bucketsMutex_;
    std::map<std::string, Bucket> buckets_;

    // Refusals are logged, at most a few lines a second, so a flood cannot fill the disk.
    std::mutex logMutex_;
    std::chrono::steady_clock::time_point logSecond_;
    int logLines_ = 0, logSuppressed_ = 0;

    // Declared after the state above: destroying the context destroys the connections it still
    // holds, and they give back their counts on the way.
    net::io_context io_;
    tcp::acceptor acceptor_;

    bool Trusted(const std::string& address) const {
        return std::find(settings_.trustedProxies.begin(), settings_.trustedProxies.end(), address) !=
               settings_.trustedProxies.end();
    }

    bool OriginAllowed(std::string_view origin) const {
        return !origin.empty() && std::find(settings_.allowOrigins.begin(), settings_.allowOrigins.end(), origin) !=
                                      settings_.allowOrigins.end();
    }

    void Drop(const std::string& address, const std::string& why) {
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(logMutex_);
        if (now - logSecond_ > std::chrono::seconds(1)) {
            if (logSuppressed_ > 0)
                Log::Line(LogLevel::Warning, "cloud http: ", logSuppressed_, " more refusals not logged");
            logSecond_ = now;
            logLines_ = 0;
            logSuppressed_ = 0;
        }
        if (++logLines_ <= 20) Log::Line(LogLevel::Warning, "cloud http: ", address, ": ", why);
        else ++logSuppressed_;
    }

    bool OpenConnection(const std::string& address) {
        std::lock_guard lock(connectionsMutex_);
        if (connections_ >= settings_.maxConnections) return false;
        if (!Trusted(address) && settings_.maxConnectionsPerAddress > 0) {
            int& n = byAddress_[address];
            if (n >= settings_.maxConnectionsPerAddress) return false;
            ++n;
        }
        ++connections_;
        return true;
    }

    void CloseConnection(const std::string& address) {
        std::lock_guard lock(connectionsMutex_);
        --connections_;
        if (Trusted(address) || settings_.maxConnectionsPerAddress <= 0) return;
        const auto it = byAddress_.find(address);
        if (it != byAddress_.end() && --it->second <= 0) byAddress_.erase(it);
    }

    bool Admit(const std::string& address) {
        if (settings_.ratePerSecond <= 0) return true;
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(bucketsMutex_);
        // Bounded memory under many addresses: forget those whose buckets have refilled.
        if (buckets_.size() > 10'000) {
            for (auto it = buckets_.begin(); it != buckets_.end();) {
                const double idle = std::chrono::duration<double>(now - it->second.last).count();
                it = idle * settings_.ratePerSecond >= settings_.rateBurst ? buckets_.erase(it) : std::next(it);
            }
        }
        auto [it, fresh] = buckets_.try_emplace(address, Bucket{settings_.rateBurst, now});
        Bucket& b = it->second;
        if (!fresh) {
            b.tokens = std::min(settings_.rateBurst, b.tokens + std::chrono::duration<double>(now - b.last).count() *
                                                                    settings_.ratePerSecond);
            b.last = now;
        }
        if (b.tokens < 1) return false;
        b.tokens -= 1;
        return true;
    }

    // ---- routes
    Answer Dispatch(const std::string& method, const std::string& target, const CloudRequest& base);

    void Accept();
};

namespace {

// ---- a connection

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(CloudHttpFront::Impl& front, tcp::socket socket, std::string address)
        : front_(front), stream_(std::move(socket)), address_(std::move(address)), client_(address_) {}
    ~Session() { front_.CloseConnection(address_); }

    void Start() { WaitForRequest(); }

private:
    using Parser = http::request_parser<http::string_body>;

    // Between requests the connection may sit idle; once a request's first byte is in, its
    // headers must follow within the header deadline, however slowly they trickle.
    void WaitForRequest() {
        if (front_.stopping_) return Close();
        if (buffer_.size() > 0) return ReadHeader();
        stream_.expires_after(Seconds(front_.settings_.idleSeconds));
        stream_.async_read_some(buffer_.prepare(4096), [self = shared_from_this()](beast::error_code ec, size_t n) {
            if (ec) return self->Close();
            self->buffer_.commit(n);
            self->ReadHeader();
        });
    }

    void ReadHeader() {
        parser_.emplace();
        parser_->header_limit(std::uint32_t(front_.settings_.maxHeaderBytes));
        parser_->body_limit(front_.settings_.maxBodyBytes);
        stream_.expires_after(Seconds(front_.settings_.headerSeconds));
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = shared_from_this()](beast::error_code ec, size_t) { self->OnHeader(ec); });
    }

    void OnHeader(beast::error_code ec) {
        if (ec == http::error::end_of_stream || ec == net::error::eof || ec == net::error::connection_reset)
            return Close();
        if (ec == beast::error::timeout) {
            front_.Drop(address_, "headers not whole in time");
            return Close();
        }
        if (ec == http::error::header_limit) {
            front_.Drop(address_, "headers past the size limit");
            return Write(Error(431, "headers_too_large", "the request's headers are too large", true));
        }
        if (ec == http::error::body_limit) {
            // A Content-Length past the limit is refused before a byte of the body is read.
            front_.Drop(address_, "body past the limit (Content-Length)");
            return Write(Error(413, "too_large", "the request body is too large", true));
        }
        if (ec) {
            front_.Drop(address_, "malformed request: " + ec.message());
            return Write(Error(400, "bad_request", "malformed HTTP request", true));
        }
        const auto& req = parser_->get();
        if (size_t(std::distance(req.begin(), req.end())) > front_.settings_.maxHeaderCount) {
            front_.Drop(address_, "too many headers");
            return Write(Error(431, "headers_too_large", "the request has too many headers", true));
        }
        origin_ = std::string(req[http::field::origin]);
        if (front_.Trusted(address_)) {
            // The proxy appends the address it saw; whatever stands before it came from the client.
            std::string forwarded;
            for (auto [it, end] = req.equal_range("X-Forwarded-For"); it != end; ++it)
                forwarded = std::string(it->value());
            const std::string last =
                Trim(forwarded.substr(forwarded.rfind(',') == std::string::npos ? 0 : forwarded.rfind(',') + 1));
            beast::error_code bad;
            const auto parsed = net::ip::make_address(last, bad);
            client_ = bad ? address_ : AddressText(parsed);
        }
        if (!front_.Admit(client_)) {
            front_.Drop(client_, "rate limited");
            Answer a = Error(429, "rate_limited", "too many requests from this address; slow down", true);
            a.headers.emplace_back("Retry-After", "1");
            return Write(std::move(a));
        }
        const std::string encoding = std::string(req[http::field::content_encoding]);
        if (DecodeBody(encoding, std::string(), front_.settings_.maxBodyBytes).outcome ==
            DecodedBody::Outcome::UnknownEncoding) {
            front_.Drop(client_, "unknown Content-Encoding " + encoding);
            return Write(Error(415, "bad_encoding", "Content-Encoding must be identity, gzip or deflate", true));
        }
        if (beast::iequals(req[http::field::expect], "100-continue")) {
            continue_.emplace(http::status::continue_, req.version());
            stream_.expires_after(Seconds(front_.settings_.writeSeconds));
            return http::async_write(stream_, *continue_, [self = shared_from_this()](beast::error_code e, size_t) {
                if (e) return self->Close();
                self->ReadBody();
            });
        }
        ReadBody();
    }

    void ReadBody() {
        stream_.expires_after(Seconds(front_.settings_.bodySeconds));
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, size_t) { self->OnBody(ec); });
    }

    void OnBody(beast::error_code ec) {
        if (ec == http::error::body_limit) {
            front_.Drop(client_, "body past the limit");
            return Write(Error(413, "too_large", "the request body is too large", true));
        }
        if (ec == beast::error::timeout) {
            front_.Drop(client_, "body not whole in time");
            return Close();
        }
        if (ec == http::error::end_of_stream || ec == net::error::eof || ec == net::error::connection_reset)
            return Close();
        if (ec) {
            front_.Drop(client_, "malformed body: " + ec.message());
            return Write(Error(400, "bad_request", "malformed HTTP request body", true));
        }
        auto& req = parser_->get();
        keepAlive_ = req.keep_alive();
        const DecodedBody body = DecodeBody(std::string(req[http::field::content_encoding]), std::move(req.body()),
                                            front_.settings_.maxBodyBytes);
        if (body.outcome == DecodedBody::Outcome::TooLarge) {
            front_.Drop(client_, "body past the limit once inflated");
            return Write(Error(413, "too_large", "the request body is too large once inflated"));
        }
        if (body.outcome != DecodedBody::Outcome::Ok) {
            front_.Drop(client_, "body not in its Content-Encoding");
            return Write(Error(400, "bad_encoding", "the body is not in its Content-Encoding"));
        }

        const std::string method = std::string(req.method_string());
        if (method == "OPTIONS") return Write(Preflight(req));
        CloudRequest request;
        request.method = method;
        if (!body.text.empty()) {
            if (!JsonDepthWithin(body.text, front_.settings_.maxJsonDepth)) {
                front_.Drop(client_, "JSON nested too deep");
                return Write(
                    Error(400, "too_deep",
                          "JSON nested more than " + std::to_string(front_.settings_.maxJsonDepth) + " levels"));
            }
            request.body = json::parse(body.text, nullptr, /*allow_exceptions=*/false);
            if (request.body.is_discarded()) return Write(Error(400, "bad_json", "the body is not JSON"));
        }
        const auto authorization = req[http::field::authorization];
        if (authorization.size() > 7 && beast::iequals(authorization.substr(0, 7), "Bearer "))
            request.token = std::string(authorization.substr(7));
        if (method == "PUT" || method == "DELETE") {
            const auto ifMatch = IfMatch(req[http::field::if_match], req.find(http::field::if_match) != req.end());
            if (!ifMatch) return Write(Error(400, "bad_revision", "If-Match must be a revision number"));
            request.ifMatch = *ifMatch;
        }
        const std::string target = std::string(req.target());

        // The rules run here, on one of the threads: reads and the changes themselves are short,
        // so no hand-over to another thread and back (on a busy machine each would wait for a
        // core). What is long is the sync of the changes' group: the thread does not wait for it.
        // The answer waits instead, and is written when the store's writer reports the group on
        // disk, so an acknowledged change still survives a kill or a power cut.
        ++front_.working_;
        Answer answer;
        CloudStore::Ticket ticket;
        try {
            CloudStore::DeferDurability defer;
            answer = front_.Dispatch(method, target, request);
            ticket = defer.Taken();
        } catch (const std::exception& e) {
            Log::Line(LogLevel::Error, "cloud http: ", e.what());
            answer = Error(500, "internal", "internal error");
        }
        front_.service_.store().WhenDurable(
            ticket, [self = shared_from_this(), answer = std::move(answer)](bool durable) mutable {
                // The store's thread calls this, maybe while the front is stopping: the session
                // goes into the posted handler (the context destroys it if it never runs), and
                // only then does the front stop counting this request, so the front outlives
                // everything here that reaches it.
                CloudHttpFront::Impl& front = self->front_;
                const auto executor = self->stream_.get_executor();
                net::post(executor, [self = std::move(self), answer = std::move(answer), durable]() mutable {
                    // Nothing of the request's changes is on disk: what it was told must not stand.
                    if (!durable)
                        answer = Error(503, "storage_unavailable", "the service's storage failed; try again later");
                    self->Write(std::move(answer));
                });
                --front.working_;
            });
    }

    Answer Preflight(const http::request<http::string_body>& req) {
        if (!front_.OriginAllowed(origin_))
            return Error(403, "origin_not_allowed", "this origin may not call the service");
        Answer a{204, "", "", {}, false};
        a.headers = {{"Access-Control-Allow-Methods", "GET, PUT, POST, DELETE, OPTIONS"},
                     {"Access-Control-Allow-Headers", "Authorization, Content-Type, Content-Encoding, If-Match"},
                     {"Access-Control-Max-Age", "600"}};
        (void)req;
        return a;
    }

    void Write(Answer answer) {
        response_.emplace();
        response_->version(11);
        response_->result(unsigned(answer.status));
        if (!answer.contentType.empty()) response_->set(http::field::content_type, answer.contentType);
        for (const auto& [name, value] : answer.headers) response_->set(name, value);
        if (front_.OriginAllowed(origin_)) {
            response_->set(http::field::access_control_allow_origin, origin_);
            response_->set(http::field::vary, "Origin");
            response_->set(http::field::access_control_expose_headers, "ETag, Retry-After");
        }
        response_->body() = std::move(answer.body);
        closeAfter_ = answer.close || !keepAlive_ || front_.stopping_;
        response_->keep_alive(!closeAfter_);
        response_->prepare_payload();
        stream_.expires_after(Seconds(front_.settings_.writeSeconds));
        http::async_write(stream_, *response_,
                          [self = shared_from_this(), unread = answer.close](beast::error_code ec, size_t) {
                              if (ec) return self->Close();
                              if (unread) return self->Linger();
                              if (self->closeAfter_) return self->Close();
                              self->keepAlive_ = true;
                              self->WaitForRequest();
                          });
    }

    // After an answer to a request whose body was not read: stop sending, and read (and throw
    // away, never parse) what the client still sends for a moment, so the close does not reset the
    // connection before the client has read the answer.
    void Linger() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.expires_after(std::chrono::seconds(2));
        DrainSome();
    }
    void DrainSome() {
        stream_.async_read_some(net::buffer(scratch_), [self = shared_from_this()](beast::error_code ec, size_t n) {
            self->drained_ += n;
            if (ec || self->drained_ > size_t{256} * 1024) return self->Close();
            self->DrainSome();
        });
    }

    void Close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.socket().close(ignored);
    }

    CloudHttpFront::Impl& front_;
    beast::tcp_stream stream_;
    const std::string address_;  // the socket's peer
    std::string client_;         // who the rate limit counts: the peer, or the address a trusted proxy names
    beast::flat_buffer buffer_{front_.settings_.maxHeaderBytes + 4096};
    std::optional<Parser> parser_;
    std::optional<http::response<http::empty_body>> continue_;
    std::optional<http::response<http::string_body>> response_;
    std::string origin_;
    bool keepAlive_ = true;
    bool closeAfter_ = false;
    size_t drained_ = 0;
    std::array<char, 8192> scratch_{};
};

}  // namespace

// ---- routes

Answer CloudHttpFront::Impl::Dispatch(const std::string& method, const std::string& target, const CloudRequest& base) {
    const size_t q = target.find('?');
    const std::string path = target.substr(0, q);
    CloudRequest request = base;
    if (q != std::string::npos) {
        // Every value the routes read is of [A-Za-z0-9_,-], so a value is taken as it stands; an
        // escaped one simply matches nothing.
        std::stringstream query(target.substr(q + 1));
        for (std::string pair; std::getline(query, pair, '&') && request.query.size() < 16;) {
            const size_t eq = pair.find('=');
            request.query.emplace_back(pair.substr(0, eq),
                                       eq == std::string::npos ? std::string() : pair.substr(eq + 1));
        }
    }
    if (path.rfind("/v1/", 0) == 0) {
        request.path = path.substr(4);
        const Reply reply = Route(service_, request);
        Answer a = FromReply(reply);
        if (method == "GET" && reply.ok() && request.path.rfind("data/", 0) == 0 && reply.body.contains("revision"))
            a.headers.emplace_back("ETag", "\"" + std::to_string(reply.body["revision"].get<int64_t>()) + "\"");
        return a;
    }
    if (method == "GET" && path == "/leaderboards") {
        // ?me=<uid>: the game opens the page so, to show the player's own row and rank.
        std::string me;
        for (const auto& [k, v] : request.query)
            if (k == "me" && !v.empty() && v.size() <= 64 &&
                v.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-") ==
                    std::string::npos)
                me = v;
        return Answer{
            200, "text/html; charset=utf-8", service_.LeaderboardPage(20, me), {{"Cache-Control", "no-store"}}, false};
    }
    if (method == "GET" && path == "/") return Answer{302, "text/plain", "", {{"Location", "/leaderboards"}}, false};
    if (method == "GET" && path.size() == 13 && path.rfind("/flags/", 0) == 0 && path.compare(9, 4, ".png") == 0) {
        const std::string code = path.substr(7, 2);
        const auto it = settings_.flagFiles.find(code);
        std::ifstream in(it == settings_.flagFiles.end() ? std::string() : it->second, std::ios::binary);
        if (!in) return Error(404, "not_found", "no flag " + code);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return Answer{200, "image/png", bytes.str(), {{"Cache-Control", "max-age=86400"}}, false};
    }
    return Error(404, "not_found", "no route " + method + " " + path);
}

// ---- listening and stopping

void CloudHttpFront::Impl::Accept() {
    acceptor_.async_accept(net::make_strand(io_), [this](beast::error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted || !acceptor_.is_open()) return;
        if (!ec) {
            beast::error_code peerError;
            const auto peer = socket.remote_endpoint(peerError);
            const std::string address = peerError ? std::string("?") : AddressText(peer.address());
            if (!peerError && OpenConnection(address)) {
                socket.set_option(tcp::no_delay(true), peerError);
                std::make_shared<Session>(*this, std::move(socket), address)->Start();
            } else {
                Drop(address, "connection refused: too many connections");
                socket.close(peerError);
            }
        } else if (ec == net::error::no_descriptors) {
            // Out of file descriptors: give the open connections a moment to end.
            Drop("-", "accept: " + ec.message());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        Accept();
    });
}

CloudHttpFront::CloudHttpFront(CloudService& service, HttpFrontSettings settings)
    : impl_(std::make_unique<Impl>(service, std::move(settings))) {}

CloudHttpFront::~CloudHttpFront() {
    Stop();
    if (impl_->stopper_.joinable()) impl_->stopper_.join();
    // An answer still waiting for the store's sync is told by the store's thread, which touches
    // the front: it must have been told before the front goes (a sync ends, well or not).
    while (impl_->working_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

int CloudHttpFront::Listen(const std::string& address, int port, std::string* why) {
    beast::error_code ec;
    const auto ip = net::ip::make_address(address, ec);
    if (ec) {
        if (why) *why = "not an address: " + address;
        return -1;
    }
    const tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
    auto& a = impl_->acceptor_;
    a.open(endpoint.protocol(), ec);
    if (!ec) a.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) a.bind(endpoint, ec);
    if (!ec) a.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        if (why) *why = ec.message();
        return -1;
    }
    return a.local_endpoint().port();
}

void CloudHttpFront::Run() {
    Impl& s = *impl_;
    if (s.stopping_) return;
    net::post(s.acceptor_.get_executor(), [&s] { s.Accept(); });
    std::vector<std::thread> threads;
    for (int i = 1; i < Threads(s.settings_.threads); ++i) threads.emplace_back([&s] { s.io_.run(); });
    s.io_.run();
    for (auto& t : threads) t.join();
}

void CloudHttpFront::Stop() {
    Impl& s = *impl_;
    if (s.stopping_.exchange(true)) return;
    net::post(s.io_, [&s] {
        beast::error_code ignored;
        s.acceptor_.close(ignored);
    });
    // Requests being worked on get their answers written; then everything stops.
    s.stopper_ = std::thread([&s] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (s.working_ > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        s.io_.stop();
    });
}

}  // namespace swerve::cloud
