// swerve-cloud under attack, through the real process on loopback with raw sockets: bodies built
// to crash it, bodies past the limit in every framing and encoding, header floods, idle and slow
// connections, a request hidden in the body of a refused one. After each the service must still
// answer a normal client, and its memory must not have grown past a few megabytes.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CloudHttpBody.h"
#include "services/CloudProcess.h"
#include "support/TempDir.h"

namespace swerve::test {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// One TCP connection to the service, driven byte by byte.
class Raw {
public:
    explicit Raw(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(fd_);
            fd_ = -1;
        }
        const int one = 1;
        if (fd_ >= 0) setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~Raw() {
        if (fd_ >= 0) close(fd_);
    }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;
    bool ok() const { return fd_ >= 0; }

    bool Send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(size_t(n));
        }
        return true;
    }
    // Whatever arrives within `seconds`; stops early when the service closes.
    std::string Read(double seconds) {
        std::string text;
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (!closed_ && Clock::now() < end) ReadSome(&text, 20);
        return text;
    }
    // Reads until a whole answer (headers and Content-Length body) is in, or `seconds` pass.
    std::string ReadAnswer(double seconds = 5) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (!closed_ && Clock::now() < end && !Whole(pending_)) ReadSome(&pending_, 20);
        const size_t size = Whole(pending_);
        std::string one = pending_.substr(0, size ? size : pending_.size());
        pending_.erase(0, one.size());
        return one;
    }
    // Polls once for up to ms; appends what came. Sets closed() on an end of stream or a reset.
    void ReadSome(std::string* text, int ms) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return;
        char buf[65536];
        const ssize_t n = recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) closed_ = true;
        else text->append(buf, size_t(n));
    }
    bool closed() const { return closed_; }
    // Whether the service closes this connection within `seconds`.
    bool ClosedWithin(double seconds) {
        std::string ignored;
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (!closed_ && Clock::now() < end) ReadSome(&ignored, 50);
        return closed_;
    }

private:
    // The length of the first whole answer in text, 0 if none yet.
    static size_t Whole(const std::string& text) {
        const size_t head = text.find("\r\n\r\n");
        if (head == std::string::npos) return 0;
        size_t length = 0;
        const size_t at = text.find("Content-Length: ");
        if (at != std::string::npos && at < head) length = std::stoul(text.substr(at + 16));
        return text.size() >= head + 4 + length ? head + 4 + length : 0;
    }
    int fd_ = -1;
    bool closed_ = false;
    std::string pending_;
};

int StatusOf(const std::string& answer) {
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
}
std::string BodyOf(const std::string& answer) {
    const size_t head = answer.find("\r\n\r\n");
    return head == std::string::npos ? std::string() : answer.substr(head + 4);
}
std::string CodeOf(const std::string& answer) {
    const json body = json::parse(BodyOf(answer), nullptr, false);
    return body.is_object() && body.contains("error") ? body["error"].value("code", "") : "";
}
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

long RssKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

std::string Gzip(const std::string& data, bool gzip = true) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, gzip ? 31 : 15, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, uLong(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string Post(const std::string& path, const std::string& body, const std::string& extraHeaders = "") {
    return "POST " + path + " HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\n" + extraHeaders +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string Chunked(const std::string& path, const std::string& body, const std::string& extraHeaders = "") {
    std::string out = "POST " + path + " HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\n" + extraHeaders +
                      "Transfer-Encoding: chunked\r\n\r\n";
    for (size_t at = 0; at < body.size(); at += 4000) {
        const std::string piece = body.substr(at, 4000);
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        out += size + piece + "\r\n";
    }
    return out + "0\r\n\r\n";
}

// A normal client still gets its answer.
::testing::AssertionResult Serves(int port) {
    httplib::Client http("127.0.0.1", port);
    http.set_connection_timeout(3, 0);
    http.set_read_timeout(3, 0);
    auto r = http.Get("/v1/info");
    if (!r) return ::testing::AssertionFailure() << "no answer: " << httplib::to_string(r.error());
    if (r->status != 200) return ::testing::AssertionFailure() << "HTTP " << r->status;
    return ::testing::AssertionSuccess();
}

class CloudAttack : public ::testing::Test {
protected:
    void Start(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--db", "sqlite:" + (dir / "attack.sqlite").string(), "--rate", "0"};
        args.insert(args.end(), extra.begin(), extra.end());
        cloud = std::make_unique<CloudProcess>(args);
        ASSERT_GT(cloud->port(), 0) << cloud->banner();
        ASSERT_TRUE(Serves(cloud->port()));
        rssBefore = RssKb(cloud->pid());
    }
    // Memory after the attack, against the first figure: a few MB of caches may come, never the
    // tens or hundreds that keeping an attacker's bytes would take.
    void ExpectMemoryHeld(long slackKb = 24L * 1024) {
        const long now = RssKb(cloud->pid());
        EXPECT_LT(now, rssBefore + slackKb) << "RSS " << rssBefore << " kB before, " << now << " kB after";
    }
    TempDir dir{"cloud-attack"};
    std::unique_ptr<CloudProcess> cloud;
    long rssBefore = 0;
};

TEST_F(CloudAttack, CrashBodiesAreRefusedOnEveryRouteThatReadsABody) {
    Start();
    const std::string deep(1'000'000, '[');
    const std::string gzipBomb = Gzip(deep);  // about 2 KB that inflate to a million nested arrays
    ASSERT_LT(gzipBomb.size(), 4000u);
    const std::string deepWithinLimit = std::string(30'000, '[') + std::string(30'000, ']');
    const std::string deepInStrings = "{\"a\":\"" + std::string(60, '[') + "\",\"b\":[[[1]]]}";
    const char* routes[] = {"/v1/auth/device", "/v1/events", "/v1/leaderboards/wins/scores", "/v1/data/users/x/save",
                            "/v1/auth/token"};
    struct Case {
        const char* what;
        std::string request;  // for the route %s
        int status;
        const char* code;
    };
    for (const char* route : routes) {
        SCOPED_TRACE(route);
        const Case cases[] = {
            {"a gzip bomb of nested arrays", Post(route, gzipBomb, "Content-Encoding: gzip\r\n"), 413, "too_large"},
            {"nested arrays, chunked, past the limit", Chunked(route, std::string(200'000, '[')), 413, "too_large"},
            {"nested arrays within the size limit", Post(route, deepWithinLimit), 400, "too_deep"},
            {"nested arrays within the limit once inflated",
             Post(route, Gzip(deepWithinLimit), "Content-Encoding: gzip\r\n"), 400, "too_deep"},
            {"nested arrays, chunked, within the limit", Chunked(route, deepWithinLimit), 400, "too_deep"},
            {"33 levels", Post(route, std::string(33, '[') + std::string(33, ']')), 400, "too_deep"},
        };
        for (const Case& c : cases) {
            Raw raw(cloud->port());
            ASSERT_TRUE(raw.ok());
            raw.Send(c.request);
            const std::string answer = raw.ReadAnswer();
            EXPECT_EQ(StatusOf(answer), c.status) << c.what << ": " << answer.substr(0, 300);
            EXPECT_EQ(CodeOf(answer), c.code) << c.what;
        }
        // Brackets inside strings are text, and 32 levels are allowed: the rules answer, not the depth check.
        for (const std::string& body : {deepInStrings, std::string(32, '[') + std::string(32, ']')}) {
            Raw raw(cloud->port());
            raw.Send(Post(route, body));
            const std::string answer = raw.ReadAnswer();
            EXPECT_NE(CodeOf(answer), "too_deep") << answer;
            EXPECT_GT(StatusOf(answer), 0);
        }
    }
    EXPECT_TRUE(Serves(cloud->port()));
    ExpectMemoryHeld();
}

TEST_F(CloudAttack, BodiesPastTheLimitAreRefusedAsTheyArriveInEveryEncoding) {
    Start();
    // NOLINTNEXTLINE(bugprone-string-constructor): the attack is a body far past the limit, on purpose
    const std::string spaces(60'000'000, ' ');
    const std::string gzip60MB = Gzip(spaces), deflate60MB = Gzip(spaces, false);
    ASSERT_LT(gzip60MB.size(), 64'000u);
    struct Case {
        const char* what;
        std::string head;
        std::string body;  // sent after the head, while the service lets it
        int status;
        const char* code;
    };
    const Case cases[] = {
        {"Content-Length 100 MB, refused before the body",
         "POST /v1/events HTTP/1.1\r\nHost: t\r\nContent-Length: 100000000\r\n\r\n", "", 413, "too_large"},
        {"gzip of 61 KB inflating to 60 MB", Post("/v1/events", gzip60MB, "Content-Encoding: gzip\r\n"), "", 413,
         "too_large"},
        {"deflate inflating to 60 MB", Post("/v1/events", deflate60MB, "Content-Encoding: deflate\r\n"), "", 413,
         "too_large"},
        {"gzip that is not gzip", Post("/v1/events", "{\"events\":[]}", "Content-Encoding: gzip\r\n"), "", 400,
         "bad_encoding"},
        {"an encoding the service does not read", Post("/v1/events", "{}", "Content-Encoding: br\r\n"), "", 415,
         "bad_encoding"},
        {"two layers of gzip", Post("/v1/events", Gzip(Gzip("{}")), "Content-Encoding: gzip, gzip\r\n"), "", 415,
         "bad_encoding"},
        {"chunked, 100 MB in 64 KB chunks", "POST /v1/events HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n",
         "10000\r\n" + std::string(0x10000, 'x') + "\r\n", 413, "too_large"},
    };
    for (const Case& c : cases) {
        Raw raw(cloud->port());
        ASSERT_TRUE(raw.ok());
        raw.Send(c.head);
        std::string answer;
        // Stream the body (up to 100 MB) until the service answers or stops reading.
        for (size_t sent = 0; !c.body.empty() && sent < 100'000'000 && answer.empty() && !raw.closed();
             sent += c.body.size()) {
            if (!raw.Send(c.body)) break;
            raw.ReadSome(&answer, 0);
        }
        answer += raw.ReadAnswer();
        EXPECT_EQ(StatusOf(answer), c.status) << c.what << ": " << answer.substr(0, 300);
        EXPECT_EQ(CodeOf(answer), c.code) << c.what;
    }
    // A body within the limit in each framing is taken.
    const std::string batch = json{{"batch", "batch-0001"}, {"events", {{{"name", "x"}, {"time", "t"}}}}}.dump();
    for (const std::string& request : {Post("/v1/events", batch), Chunked("/v1/events", batch),
                                       Post("/v1/events", Gzip(batch), "Content-Encoding: gzip\r\n"),
                                       Post("/v1/events", Gzip(batch, false), "Content-Encoding: deflate\r\n")}) {
        Raw raw(cloud->port());
        raw.Send(request);
        EXPECT_EQ(StatusOf(raw.ReadAnswer()), 200) << request.substr(0, 120);
    }
    EXPECT_TRUE(Serves(cloud->port()));
    ExpectMemoryHeld();
}

TEST_F(CloudAttack, HeaderFloodsAreCutOffAtTheLimit) {
    Start();
    {
        // 200 MB of 100-byte headers: refused after the first 8 KB, and the connection closed.
        Raw raw(cloud->port());
        raw.Send("GET /v1/info HTTP/1.1\r\nHost: t\r\n");
        const std::string line = "X-Flood: " + std::string(89, 'a') + "\r\n";
        std::string block;
        for (int i = 0; i < 600; ++i) block += line;
        std::string answer;
        for (size_t sent = 0; sent < 200'000'000 && answer.empty() && !raw.closed(); sent += block.size()) {
            if (!raw.Send(block)) break;
            raw.ReadSome(&answer, 0);
        }
        answer += raw.ReadAnswer();
        EXPECT_EQ(StatusOf(answer), 431) << answer.substr(0, 200);
        EXPECT_TRUE(raw.ClosedWithin(3));
    }
    {
        // Many small headers, each well within the size.
        std::string request = "GET /v1/info HTTP/1.1\r\nHost: t\r\n";
        for (int i = 0; i < 80; ++i) request += "X-" + std::to_string(i) + ": 1\r\n";
        Raw raw(cloud->port());
        raw.Send(request + "\r\n");
        const std::string answer = raw.ReadAnswer();
        EXPECT_EQ(StatusOf(answer), 431) << answer;
        EXPECT_EQ(CodeOf(answer), "headers_too_large");
    }
    {
        // One header line longer than the limit, never ended.
        Raw raw(cloud->port());
        raw.Send("GET /v1/info HTTP/1.1\r\nX-Long: " + std::string(20'000, 'b'));
        EXPECT_EQ(StatusOf(raw.ReadAnswer()), 431);
    }
    EXPECT_TRUE(Serves(cloud->port()));
    ExpectMemoryHeld();
}

TEST_F(CloudAttack, IdleAndSlowConnectionsStarveNobody) {
    // The test opens a few thousand sockets of its own.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 8192);
    setrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < 4500) GTEST_SKIP() << "needs 4500 file descriptors, has " << limit.rlim_cur;

    Start({"--max-per-address", "0", "--max-connections", "2100", "--idle-timeout", "3", "--header-timeout", "2"});
    {
        std::vector<std::unique_ptr<Raw>> idle;
        idle.reserve(2000);
        for (int i = 0; i < 2000; ++i) idle.push_back(std::make_unique<Raw>(cloud->port()));
        EXPECT_TRUE(Serves(cloud->port())) << "with 2000 idle connections open";
        // Past the total, a new connection is closed at once.
        std::vector<std::unique_ptr<Raw>> more;
        more.reserve(150);
        for (int i = 0; i < 150; ++i) more.push_back(std::make_unique<Raw>(cloud->port()));
        EXPECT_TRUE(more.back()->ClosedWithin(2));
        // The idle ones are let go after the idle time-out, and the service serves again at once.
        more.clear();
        EXPECT_TRUE(idle.front()->ClosedWithin(6));
        EXPECT_TRUE(idle.back()->ClosedWithin(2));
    }
    EXPECT_TRUE(Serves(cloud->port()));
    {
        // 64 clients sending their headers one byte a second: others are served meanwhile, and the
        // slow ones are closed at the header deadline.
        std::vector<std::unique_ptr<Raw>> slow;
        slow.reserve(64);
        for (int i = 0; i < 64; ++i) slow.push_back(std::make_unique<Raw>(cloud->port()));
        const std::string request = "GET /v1/info HTTP/1.1\r\nHost: t\r\n\r\n";
        for (size_t b = 0; b < 4; ++b) {
            for (auto& s : slow) s->Send(request.substr(b, 1));
            EXPECT_TRUE(Serves(cloud->port())) << "after " << b + 1 << " s of slow clients";
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        for (auto& s : slow) s->Send(request.substr(4, 1));
        EXPECT_TRUE(slow.front()->ClosedWithin(1));
        EXPECT_TRUE(slow.back()->ClosedWithin(1));
    }
    EXPECT_TRUE(Serves(cloud->port()));
}

TEST_F(CloudAttack, ConnectionsPerAddressAreBoundedAndKeptOpenOnesLast) {
    Start({"--max-per-address", "16"});
    // Each held connection answered once, so that the service has counted it before the next one
    // comes: connections accepted side by side may be counted in any order.
    const std::string info = "GET /v1/info HTTP/1.1\r\nHost: t\r\n\r\n";
    std::vector<std::unique_ptr<Raw>> held;
    held.reserve(16);
    for (int i = 0; i < 16; ++i) {
        held.push_back(std::make_unique<Raw>(cloud->port()));
        ASSERT_TRUE(held.back()->Send(info));
        ASSERT_EQ(StatusOf(held.back()->ReadAnswer()), 200) << "held connection " << i + 1;
    }
    Raw extra(cloud->port());
    EXPECT_TRUE(extra.ClosedWithin(2)) << "the 17th connection from one address";
    held.pop_back();

    // One kept-open connection answers far more than 100 requests without closing. The freed
    // place is the service's to notice: a connection made before it has is turned away.
    std::unique_ptr<Raw> admitted;
    for (int attempt = 0; attempt < 50 && !admitted; ++attempt) {
        auto next = std::make_unique<Raw>(cloud->port());
        if (next->Send(info) && StatusOf(next->ReadAnswer(2)) == 200) {
            admitted = std::move(next);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ASSERT_TRUE(admitted) << "no connection admitted after one of the 16 closed";
    Raw& keep = *admitted;
    for (int i = 0; i < 250; ++i) {
        ASSERT_TRUE(keep.Send("GET /v1/info HTTP/1.1\r\nHost: t\r\n\r\n"));
        const std::string answer = keep.ReadAnswer();
        ASSERT_EQ(StatusOf(answer), 200) << "request " << i + 1 << ": " << answer;
        ASSERT_EQ(answer.find("Connection: close"), std::string::npos) << "request " << i + 1;
    }
    // Pipelined requests in one packet are answered in order.
    keep.Send("GET /v1/info HTTP/1.1\r\nHost: t\r\n\r\nGET /v1/nothing HTTP/1.1\r\nHost: t\r\n\r\n");
    EXPECT_EQ(StatusOf(keep.ReadAnswer()), 200);
    EXPECT_EQ(StatusOf(keep.ReadAnswer()), 404);
}

TEST_F(CloudAttack, ARequestHiddenInARefusedBodyIsNeverAnswered) {
    Start({"--rate", "1"});
    const std::string hidden = "GET /v1/info HTTP/1.1\r\nHost: t\r\n\r\n";
    // Spends the address's bucket (a burst of three): the next request is refused before its body.
    const auto spend = [&] {
        for (int i = 0; i < 10; ++i) {
            Raw raw(cloud->port());
            raw.Send(hidden);
            if (StatusOf(raw.ReadAnswer()) == 429) return;
        }
    };
    struct Case {
        const char* what;
        std::string request;
        int status;
    };
    const Case cases[] = {
        {"rate limited, Content-Length", Post("/v1/events", hidden), 429},
        {"rate limited, chunked", Chunked("/v1/events", hidden), 429},
        {"Content-Length past the limit",
         "POST /v1/events HTTP/1.1\r\nHost: t\r\nContent-Length: 70000\r\n\r\n" + hidden, 413},
        {"an unknown encoding", Post("/v1/events", hidden, "Content-Encoding: br\r\n"), 415},
    };
    for (const Case& c : cases) {
        // The size and encoding refusals need a token left to get that far.
        if (c.status == 429) spend();
        else std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        Raw raw(cloud->port());
        raw.Send(c.request);
        const std::string all = raw.Read(3);
        EXPECT_EQ(StatusOf(all), c.status) << c.what << ": " << all;
        EXPECT_EQ(Count(all, "HTTP/1.1 "), 1) << c.what << ": two answers on one connection:\n" << all;
        EXPECT_TRUE(raw.closed()) << c.what;
    }
}

TEST_F(CloudAttack, MalformedRequestsAreDroppedWithoutHarm) {
    Start();
    const std::string cases[] = {
        "GARBAGE\r\n\r\n",
        "GET / HTTP/9.9\r\n\r\n",
        "POST /v1/events HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 7\r\n\r\nabcdefg",
        "POST /v1/events HTTP/1.1\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
        "POST /v1/events HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
        "POST /v1/events HTTP/1.1\r\nContent-Length: -1\r\n\r\n",
        std::string("GET /\0 HTTP/1.1\r\n\r\n", 19),
    };
    for (const std::string& c : cases) {
        Raw raw(cloud->port());
        raw.Send(c);
        const std::string all = raw.Read(2);
        EXPECT_TRUE(raw.closed()) << c;
        EXPECT_LE(Count(all, "HTTP/1.1 "), 1) << c;
        if (!all.empty()) {
            EXPECT_EQ(StatusOf(all) / 100, 4) << c << "\n" << all;
        }
    }
    EXPECT_TRUE(Serves(cloud->port()));
}

TEST_F(CloudAttack, BrowsersOfNamedOriginsOnlyAndForwardedAddressesFromTheProxyOnly) {
    Start({"--allow-origin", "http://play.example:8080", "--trusted-proxy", "127.0.0.1", "--rate", "1",
           "--max-per-address", "2"});
    const auto ask = [&](const std::string& request) {
        Raw raw(cloud->port());
        raw.Send(request);
        return raw.ReadAnswer();
    };
    const std::string preflight =
        "OPTIONS /v1/data/users/u/save HTTP/1.1\r\nHost: t\r\nAccess-Control-Request-Method: PUT\r\n";
    const std::string good = ask(preflight + "Origin: http://play.example:8080\r\nX-Forwarded-For: 10.0.0.1\r\n\r\n");
    EXPECT_EQ(StatusOf(good), 204) << good;
    EXPECT_NE(good.find("Access-Control-Allow-Origin: http://play.example:8080\r\n"), std::string::npos) << good;
    EXPECT_NE(good.find("If-Match"), std::string::npos) << good;
    const std::string evil = ask(preflight + "Origin: http://evil.example\r\nX-Forwarded-For: 10.0.0.2\r\n\r\n");
    EXPECT_EQ(StatusOf(evil), 403) << evil;
    EXPECT_EQ(evil.find("Access-Control-Allow-Origin"), std::string::npos) << evil;
    const std::string get = ask(
        "GET /v1/info HTTP/1.1\r\nHost: t\r\nOrigin: http://play.example:8080\r\nX-Forwarded-For: 10.0.0.3\r\n\r\n");
    EXPECT_NE(get.find("Access-Control-Allow-Origin: http://play.example:8080\r\n"), std::string::npos) << get;
    EXPECT_NE(get.find("Vary: Origin"), std::string::npos) << get;
    for (const std::string& a : {good, evil, get}) EXPECT_EQ(a.find("Allow-Credentials"), std::string::npos) << a;

    // Behind the proxy the bucket is the forwarded client's: one client spent (a burst of three),
    // the next still served; an earlier entry of the client's own making changes nothing.
    const auto from = [&](const std::string& forwarded) {
        return StatusOf(ask("GET /v1/info HTTP/1.1\r\nHost: t\r\nX-Forwarded-For: " + forwarded + "\r\n\r\n"));
    };
    int served = 0;
    for (int i = 0; i < 6; ++i) served += from("10.0.0.9") == 200;
    EXPECT_EQ(served, 3);
    EXPECT_EQ(from("10.0.0.9"), 429);
    EXPECT_EQ(from("10.0.0.7"), 200);
    EXPECT_EQ(from("10.0.0.7, 10.0.0.9"), 429) << "the proxy's own entry comes last";
    EXPECT_EQ(from("10.0.0.9, 10.0.0.8"), 200);
    // The proxy's connections are not held to the per-address limit of two.
    std::vector<std::unique_ptr<Raw>> held;
    held.reserve(5);
    for (int i = 0; i < 5; ++i) held.push_back(std::make_unique<Raw>(cloud->port()));
    EXPECT_FALSE(held.back()->ClosedWithin(0.3));
}

TEST_F(CloudAttack, ForwardedAddressesOfAnyoneElseAreIgnored) {
    Start({"--rate", "1"});
    int served = 0;
    for (int i = 0; i < 6; ++i) {
        Raw raw(cloud->port());
        raw.Send("GET /v1/info HTTP/1.1\r\nHost: t\r\nX-Forwarded-For: 10.1.0." + std::to_string(i) + "\r\n\r\n");
        served += StatusOf(raw.ReadAnswer()) == 200;
    }
    EXPECT_EQ(served, 2)
        << "one bucket for the address, whatever it claims: a burst of three, one spent by the start's check";
    const std::string bin = std::string(SWERVE_BINARY_DIR) + "/cloud/swerve-cloud";
    for (const char* bad : {"'*'", "http://play.example/path", "play.example"})
        EXPECT_EQ(WEXITSTATUS(std::system((bin + " --port 0 --allow-origin " + bad + " 2>/dev/null").c_str())), 2)
            << bad;
    EXPECT_EQ(WEXITSTATUS(std::system((bin + " --port 0 --trusted-proxy proxy.example 2>/dev/null").c_str())), 2);
}

TEST(CloudHttpBody, DecodingAndTheDepthScan) {
    using cloud::DecodeBody;
    using cloud::DecodedBody;
    using Outcome = DecodedBody::Outcome;
    const std::string text = "{\"a\":[1,2,3]}";
    struct Case {
        const char* encoding;
        std::string raw;
        size_t limit;
        Outcome outcome;
    };
    const Case cases[] = {
        {"", text, 100, Outcome::Ok},
        {"identity", text, 5, Outcome::TooLarge},
        {"GZip", Gzip(text), 100, Outcome::Ok},
        {"deflate", Gzip(text, false), 100, Outcome::Ok},
        {"gzip", Gzip(text).substr(0, 10), 100, Outcome::BadEncoding},
        {"gzip", Gzip(text) + "trailing", 100, Outcome::BadEncoding},
        {"gzip", Gzip(std::string(1'000'000, 'a')), 65536, Outcome::TooLarge},
        {"gzip", Gzip(std::string(65536, 'a')), 65536, Outcome::Ok},
        {"br", text, 100, Outcome::UnknownEncoding},
        {"gzip, identity", text, 100, Outcome::UnknownEncoding},
    };
    for (const Case& c : cases) {
        const DecodedBody d = DecodeBody(c.encoding, c.raw, c.limit);
        EXPECT_EQ(int(d.outcome), int(c.outcome)) << c.encoding << " " << c.raw.size();
        if (d.outcome == Outcome::Ok && c.limit == 100) {
            EXPECT_EQ(d.text, text);
        }
    }
    EXPECT_TRUE(cloud::JsonDepthWithin("[[[]]]", 3));
    EXPECT_FALSE(cloud::JsonDepthWithin("[[[[]]]]", 3));
    EXPECT_FALSE(cloud::JsonDepthWithin("{\"a\":{\"b\":[[1]]}}", 3));
    EXPECT_TRUE(cloud::JsonDepthWithin("[\"[[[[\\\"[[[[\",[]]", 2))
        << "brackets in strings, an escaped quote among them";
    EXPECT_TRUE(cloud::JsonDepthWithin("]]]]]][[", 2)) << "closers first never lend depth";
    EXPECT_FALSE(cloud::JsonDepthWithin("]]]]]][[[", 2));
}

}  // namespace
}  // namespace swerve::test
