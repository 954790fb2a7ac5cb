// The WebKitGTK page loader against a server on 127.0.0.1 started by the
// test (needs a display: the test script runs the suites under Xvfb; skipped
// without one): a page built by its scripts from the address's fragment, the
// contrast with the HTTP loader, failing status, time-out and cancel (each
// followed by a load that works), the size cap, refused navigations, and a
// load asked from another thread while the GTK thread runs its context.
#include "platform/gui/gtk/page_loader_webkit.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "platform/html_document.h"
#include "tests/platform/local_http_server.h"

using namespace lexiscope::platform;
using lexiscope::platform::gui::MakeWebKitPageLoader;
using lexiscope::platform::gui::WebKitPageLoader;
using lexiscope::testing::LocalHttpServer;

namespace {

// A page that builds the dictionary card from the address's fragment, as the dictionary page does.
const char* const kScriptedPage =
    "<!DOCTYPE html><html><head><title>t</title></head><body><div id='out'></div><script>"
    "var words = decodeURIComponent(location.hash.substring(1)).split('/');"
    "document.getElementById('out').innerHTML = '<div class=\"gt-cd-c\">card</div>"
    "<div class=\"gt-cc\"><b>' + words[2] + '</b> (' + words[0] + ' to ' + words[1] + ')</div>';"
    "</script></body></html>";

class WebKitPageLoaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) loader_ = MakeWebKitPageLoader().release();
    }
    static void TearDownTestSuite() {
        delete loader_;
        loader_ = nullptr;
    }
    void SetUp() override {
        if (!loader_) GTEST_SKIP() << "no display: the WebKitGTK loader needs one";
        ASSERT_GT(server_.port(), 0);
    }

    static WebKitPageLoader* loader_;
    LocalHttpServer server_;
};

WebKitPageLoader* WebKitPageLoaderTest::loader_ = nullptr;

// An address on 127.0.0.1 whose port was just given up.
std::string ClosedPortUrl() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
}

std::optional<std::string> Card(const PageLoadResult& page) {
    const auto document = HtmlDocument::Parse(page.html);
    if (!document) return std::nullopt;
    const auto card = document->TextOfFirstElementWithClass("gt-cd-c");
    if (!card || card->empty()) return std::nullopt;
    return document->TextOfFirstElementWithClass("gt-cc");
}

TEST_F(WebKitPageLoaderTest, ScriptsBuildTheDocumentThatIsReturned) {
    server_.Route("/m/translate?hl=fr", {200, kScriptedPage, {"Content-Type: text/html; charset=utf-8"}});
    const std::string url = server_.Url("/m/translate?hl=fr") + "#en/fr/hello%20world";
    const PageLoadResult page = loader_->Load(url, 10);
    ASSERT_TRUE(page.ok) << page.errorCode << " " << page.message;
    EXPECT_EQ(Card(page), "hello world (en to fr)");
    // The HTTP loader gets the page as served: no card.
    const PageLoadResult served = HttpPageLoader().Load(url, 10);
    ASSERT_TRUE(served.ok);
    EXPECT_EQ(Card(served), std::nullopt);
    // The fragment never reaches the server.
    for (const std::string& head : server_.Heads()) EXPECT_EQ(head.find("hello"), std::string::npos) << head;
}

TEST_F(WebKitPageLoaderTest, FailuresUseTheLoadingErrorNumbers) {
    server_.Route("/slow", {200, "<p>late</p>", {"Content-Type: text/html"}, 4000});
    server_.Route("/page", {200, "<p class='gt-cd-c'>x</p>", {"Content-Type: text/html"}});
    struct Case {
        std::string url;
        double timeout;
        int64_t code;
    };
    const Case cases[] = {
        {server_.Url("/missing"), 10, -1011},  // a failing status
        {server_.Url("/slow"), 0.5, -1001},    // a time-out
        {"file:///etc/passwd", 10, -1000},     // not a web address
        {ClosedPortUrl(), 10, -1004},           // nothing listens there
        {"http://127.0.0.1:1/", 10, -1004},    // a port the engine refuses to use
    };
    for (const Case& c : cases) {
        const PageLoadResult page = loader_->Load(c.url, c.timeout);
        EXPECT_FALSE(page.ok) << c.url;
        EXPECT_EQ(page.errorCode, c.code) << c.url << " " << page.message;
        EXPECT_TRUE(page.html.empty());
        // The next load works: the failed one left nothing behind.
        const PageLoadResult next = loader_->Load(server_.Url("/page"), 10);
        ASSERT_TRUE(next.ok) << c.url << " " << next.message;
        EXPECT_NE(next.html.find("<p class=\"gt-cd-c\">x</p>"), std::string::npos) << next.html;
    }
}

TEST_F(WebKitPageLoaderTest, DocumentsOverTheCapAreRefused) {
    server_.Route("/big", {200,
                           "<html><body><script>document.body.textContent = 'a'.repeat(" +
                               std::to_string(kMaxHtmlBytes) + ");</script></body></html>",
                           {"Content-Type: text/html"}});
    server_.Route("/fits", {200,
                            "<html><body><script>document.body.textContent = 'a'.repeat(" +
                                std::to_string(kMaxHtmlBytes / 2) + ");</script></body></html>",
                            {"Content-Type: text/html"}});
    const PageLoadResult big = loader_->Load(server_.Url("/big"), 60);
    EXPECT_FALSE(big.ok);
    EXPECT_EQ(big.errorCode, -1103) << big.message;
    const PageLoadResult fits = loader_->Load(server_.Url("/fits"), 60);
    ASSERT_TRUE(fits.ok) << fits.message;
    EXPECT_GT(fits.html.size(), kMaxHtmlBytes / 2);
    EXPECT_LE(fits.html.size(), kMaxHtmlBytes);
}

TEST_F(WebKitPageLoaderTest, NavigationsAwayFromTheWebAndNewWindowsAreRefused) {
    server_.Route("/away", {200,
                            "<html><body><p id='mark'>stayed</p><script>"
                            "window.open('http://127.0.0.1:1/popup');"
                            "location.href = 'file:///etc/passwd';</script></body></html>",
                            {"Content-Type: text/html"}});
    const PageLoadResult page = loader_->Load(server_.Url("/away"), 10);
    ASSERT_TRUE(page.ok) << page.message;
    EXPECT_NE(page.html.find("stayed"), std::string::npos);
    EXPECT_EQ(page.html.find("root:"), std::string::npos);
}

TEST_F(WebKitPageLoaderTest, ACancelEndsTheLoadAtOnce) {
    server_.Route("/slow", {200, "<p>late</p>", {"Content-Type: text/html"}, 5000});
    server_.Route("/page", {200, "<p>now</p>", {"Content-Type: text/html"}});
    const int64_t start = g_get_monotonic_time();
    int asked = 0;
    const PageLoadResult page =
        loader_->LoadUnlessCancelled(server_.Url("/slow"), 30, [&] { return ++asked > 20; });
    EXPECT_FALSE(page.ok);
    EXPECT_EQ(page.errorCode, kPageLoadCancelledErrorCode);
    EXPECT_LT(g_get_monotonic_time() - start, int64_t(4000000));  // guard only: well before the page's answer
    EXPECT_TRUE(loader_->Load(server_.Url("/page"), 10).ok);
    // Cancelled before it starts: nothing is loaded.
    const size_t heads = server_.Heads().size();
    EXPECT_EQ(loader_->LoadUnlessCancelled(server_.Url("/page"), 10, [] { return true; }).errorCode,
              kPageLoadCancelledErrorCode);
    EXPECT_EQ(server_.Heads().size(), heads);
}

TEST_F(WebKitPageLoaderTest, LoadsFromAnotherThreadRunOnTheGtkThread) {
    server_.Route("/m/translate?hl=de", {200, kScriptedPage, {"Content-Type: text/html"}});
    PageLoadResult page;
    std::atomic<bool> done{false};
    std::thread asker([&] {
        page = loader_->Load(server_.Url("/m/translate?hl=de") + "#en/de/tree", 10);
        done = true;
    });
    const int64_t guard = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
    while (!done && g_get_monotonic_time() < guard) g_main_context_iteration(nullptr, FALSE), g_usleep(1000);
    asker.join();
    ASSERT_TRUE(page.ok) << page.errorCode << " " << page.message;
    EXPECT_EQ(Card(page), "tree (en to de)");

    // When the GTK thread does not run its context, the asking thread gives up after the time-out and grace.
    const int64_t start = g_get_monotonic_time();
    PageLoadResult stuck;
    std::thread waiting([&] { stuck = loader_->Load(server_.Url("/m/translate?hl=de"), 0.2); });
    waiting.join();
    EXPECT_EQ(stuck.errorCode, -1001);
    EXPECT_GE(g_get_monotonic_time() - start, int64_t(200000));
    // The abandoned start, run later, loads nothing and leaves the next load working.
    const size_t heads = server_.Heads().size();
    g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(server_.Heads().size(), heads);
    EXPECT_TRUE(loader_->Load(server_.Url("/m/translate?hl=de") + "#en/de/x", 10).ok);
}

}  // namespace
