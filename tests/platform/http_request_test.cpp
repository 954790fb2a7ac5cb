// The HTTP request service against a server on 127.0.0.1 that the test runs:
// answers, failing statuses, time-out, size limit, redirects, cookies, headers,
// refused addresses, and the fake client.
#include "platform/http_request.h"

#include <gtest/gtest.h>

#include "tests/platform/local_http_server.h"

using namespace lexiscope::platform;
using lexiscope::testing::LocalHttpServer;

namespace {

// True when one header line of the request head equals `line`.
bool HeadHas(const std::string& head, const std::string& line) {
    // The added line break lets the last header match too, because Heads() cuts the head off
    // before its final break. The break required in front rules out the request line and partial
    // names: "Agent: x" does not match "User-Agent: x". The comparison is case-sensitive.
    return (head + "\r\n").find("\r\n" + line + "\r\n") != std::string::npos;
}

// GoogleTest builds a new fixture object for each test, so routes and recorded heads start out
// empty every time and the counts of heads below are exact.
class HttpRequestTest : public ::testing::Test {
protected:
    HttpRequest Request(const std::string& path, double timeout = 5) {
        HttpRequest request;
        request.url = server_.Url(path);
        request.timeoutSeconds = timeout;
        return request;
    }
    // Declared before the client, so it is destroyed after it. Its destructor stops and joins the
    // server thread.
    LocalHttpServer server_;
    CurlHttpClient client_{1024};  // a small body limit, so the limit is easy to pass
};

TEST_F(HttpRequestTest, AnswerWithBody) {
    // The port stays 0 when the server could not bind or listen, and then no request could
    // succeed.
    ASSERT_GT(server_.port(), 0);
    // The escaped bytes are two three-byte UTF-8 characters. The body has to come back byte for
    // byte.
    server_.Route("/ok", {200, "hello \xE4\xB8\x96\xE7\x95\x8C", {}});
    const HttpResult result = client_.Get(Request("/ok"));
    EXPECT_EQ(result.error, HttpErrorKind::kNone);
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, "hello \xE4\xB8\x96\xE7\x95\x8C");
}

TEST_F(HttpRequestTest, StatusOutside2xxIsAFailureThatKeepsTheBody) {
    struct Case {
        int status;
        const char* body;
    };
    // 304 lies in the 3xx range but carries no Location, so it is reported as a plain status
    // failure with an empty body.
    const Case cases[] = {{404, "not here"}, {500, "broken"}, {304, ""}};
    for (const Case& c : cases) {
        // Routing the same path again replaces the previous reply.
        server_.Route("/s", {c.status, c.body, {}});
        const HttpResult result = client_.Get(Request("/s"));
        EXPECT_EQ(result.error, HttpErrorKind::kHttpStatus) << c.status;
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.body, c.body);
        EXPECT_EQ(result.message, "HTTP status " + std::to_string(c.status));
    }
    EXPECT_EQ(UrlErrorCode(HttpErrorKind::kHttpStatus), -1011);
}

TEST_F(HttpRequestTest, SlowAnswerTimesOut) {
    LocalHttpServer::Reply slow{200, "late", {}};
    // The delay is far longer than the 0.3 second limit of the request. The server stops waiting
    // once the client hangs up, so the test does not last the full five seconds.
    slow.delayMs = 5000;
    server_.Route("/slow", slow);
    const HttpResult result = client_.Get(Request("/slow", 0.3));
    EXPECT_EQ(result.error, HttpErrorKind::kTimedOut);
    EXPECT_EQ(UrlErrorCode(result.error), -1001);
    EXPECT_TRUE(result.body.empty());
}

TEST_F(HttpRequestTest, BodyPastTheLimitIsRefused) {
    // With a declared length (refused from the head) and without (refused while reading).
    server_.Route("/declared", {200, std::string(4096, 'x'), {}});
    LocalHttpServer::Reply undeclared{200, std::string(4096, 'y'), {}};
    // Without Content-Length the client learns the size only by counting what it reads, so this
    // takes another path than the declared 4096 bytes.
    undeclared.omitLength = true;
    server_.Route("/undeclared", undeclared);
    // Exactly as long as the client's limit of 1024 bytes: the limit itself is still allowed.
    LocalHttpServer::Reply fits{200, std::string(1024, 'z'), {}};
    fits.omitLength = true;
    server_.Route("/fits", fits);
    for (const char* path : {"/declared", "/undeclared"}) {
        const HttpResult result = client_.Get(Request(path));
        EXPECT_EQ(result.error, HttpErrorKind::kTooLarge) << path;
        // The part read before the limit was passed is not handed out.
        EXPECT_TRUE(result.body.empty()) << path;
    }
    const HttpResult exact = client_.Get(Request("/fits"));
    EXPECT_EQ(exact.error, HttpErrorKind::kNone);
    EXPECT_EQ(exact.body.size(), 1024u);
}

TEST_F(HttpRequestTest, HeadersAreSentAndCookiesAreNot) {
    // The redirect sets a cookie for the whole site. A client that stored cookies would send it
    // with the redirected request or with the later one, which uses the same client.
    server_.Route("/login", {302, "", {"Location: /page", "Set-Cookie: session=secret; Path=/"}});
    server_.Route("/page", {200, "page", {}});
    HttpRequest request = Request("/login");
    request.headers = {{"User-Agent", "Mozilla/5.0 (test)"}};
    EXPECT_EQ(client_.Get(request).body, "page");
    request.url = server_.Url("/page");
    EXPECT_EQ(client_.Get(request).body, "page");
    // Three heads are expected: /login, the /page reached through the redirect, and the /page
    // asked for directly.
    const std::vector<std::string> heads = server_.Heads();
    ASSERT_EQ(heads.size(), 3u);
    EXPECT_EQ(heads[0].substr(0, 16), "GET /login HTTP/");
    EXPECT_EQ(heads[1].substr(0, 15), "GET /page HTTP/");
    for (const std::string& head : heads) {
        // The second head belongs to the redirected request, so the caller's headers must survive
        // a redirect.
        EXPECT_TRUE(HeadHas(head, "User-Agent: Mozilla/5.0 (test)")) << head;
        EXPECT_EQ(head.find("Cookie"), std::string::npos) << head;
    }
}

TEST_F(HttpRequestTest, HeaderWithALineBreakIsRefused) {
    server_.Route("/ok", {200, "ok", {}});
    HttpRequest request = Request("/ok");
    // Sent as it stands, this value would end the User-Agent line and start a second header.
    request.headers = {{"User-Agent", "a\r\nX-Injected: 1"}};
    EXPECT_EQ(client_.Get(request).error, HttpErrorKind::kFailed);
    // No head was recorded, so the refusal comes before anything is sent.
    EXPECT_TRUE(server_.Heads().empty());
}

TEST_F(HttpRequestTest, RedirectsAreLimitedToHttp) {
    server_.Route("/ok", {200, "ok", {}});
    server_.Route("/once", {301, "", {"Location: /ok"}});
    server_.Route("/loop", {302, "", {"Location: /loop"}});
    server_.Route("/file", {302, "", {"Location: file:///etc/passwd"}});
    server_.Route("/ftp", {302, "", {"Location: ftp://127.0.0.1/x"}});
    EXPECT_EQ(client_.Get(Request("/once")).body, "ok");
    const HttpResult loop = client_.Get(Request("/loop"));
    EXPECT_EQ(loop.error, HttpErrorKind::kTooManyRedirects);
    size_t loops = 0;
    // The server has also recorded /once and /ok, so only heads that begin with the looping
    // request line count. Each comparison adds 0 or 1.
    for (const std::string& head : server_.Heads()) loops += head.rfind("GET /loop ", 0) == 0;
    // The first request is not a redirect, hence one more than the limit.
    EXPECT_EQ(loops, size_t(kMaxHttpRedirects) + 1);
    for (const char* path : {"/file", "/ftp"}) {
        const HttpResult result = client_.Get(Request(path));
        // A refused scheme met in a redirect has its own error. The same kind of address given as
        // the request URL yields kBadUrl instead.
        EXPECT_EQ(result.error, HttpErrorKind::kUnsupportedScheme) << path;
        EXPECT_TRUE(result.body.empty());
    }
}

TEST_F(HttpRequestTest, OnlyHttpAddressesAreFetched) {
    struct Case {
        const char* url;
        bool http;
    };
    const Case cases[] = {
        {"http://127.0.0.1:1/x", true}, {"https://example.org/a?b=c", true}, {"HTTP://example.org", true},
        {"ftp://example.org/", false},   {"file:///etc/passwd", false},     {"example.org/path", false},
        {"", false},                     {"http://", false},                {"gopher://h/", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsHttpUrl(c.url), c.http) << c.url;
        // Only the refused addresses are passed to Get, so the test makes no connection to an
        // outside host.
        if (!c.http) {
            const HttpResult result = client_.Get({c.url, 1, {}});
            EXPECT_EQ(result.error, HttpErrorKind::kBadUrl) << c.url;
        }
    }
}

TEST_F(HttpRequestTest, ClosedPortCannotConnect) {
    int port = 0;
    {
        // The inner scope ends the server's life, which closes its listener. That yields a port
        // number that was just free and on which this server no longer listens.
        LocalHttpServer gone;
        port = gone.port();
    }
    const HttpResult result = client_.Get({"http://127.0.0.1:" + std::to_string(port) + "/", 2, {}});
    EXPECT_EQ(result.error, HttpErrorKind::kCannotConnect);
    EXPECT_EQ(UrlErrorCode(result.error), -1004);
}

TEST(FakeHttpClientTest, CannedAnswersAndRecordedRequests) {
    FakeHttpClient fake;
    HttpResult page;
    page.error = HttpErrorKind::kNone;
    page.status = 200;
    page.body = "<p>hi</p>";
    fake.SetResult("http://dict.example/a", page);
    EXPECT_EQ(fake.Get({"http://dict.example/a", 7, {{"User-Agent", "UA"}}}).body, "<p>hi</p>");
    // An address without a canned result answers as if the server could not be reached.
    EXPECT_EQ(fake.Get({"http://dict.example/b", 7, {}}).error, HttpErrorKind::kCannotConnect);
    const std::vector<HttpRequest> requests = fake.Requests();
    // The request that had no canned result is recorded too.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].timeoutSeconds, 7);
    ASSERT_EQ(requests[0].headers.size(), 1u);
    EXPECT_EQ(requests[0].headers[0].second, "UA");

    // The fake lives on this test's stack, so it must be taken out of the default slot before the
    // test returns. Passing null brings back the client that was in place before.
    HttpClient* previous = SetDefaultHttpClient(&fake);
    EXPECT_EQ(&DefaultHttpClient(), &fake);
    EXPECT_EQ(DefaultHttpClient().Get({"http://dict.example/a", 1, {}}).body, "<p>hi</p>");
    SetDefaultHttpClient(nullptr);
    EXPECT_NE(&DefaultHttpClient(), &fake);
    EXPECT_EQ(previous, &DefaultHttpClient());
}

}  // namespace
