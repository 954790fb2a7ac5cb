// The HTTP page loader against a server on 127.0.0.1, and the fake loader.
#include "platform/page_loader.h"

#include <gtest/gtest.h>

#include "platform/html_document.h"
#include "tests/platform/local_http_server.h"

using namespace lexiscope::platform;
using lexiscope::testing::LocalHttpServer;

namespace {

TEST(HttpPageLoaderTest, PagesAndFailures) {
    LocalHttpServer server;
    ASSERT_GT(server.port(), 0);
    server.Route("/page", {200, "<p class='gt-cd-c'>x</p>", {}});
    // One byte over what the loader accepts, so the load fails although the server answers 200.
    server.Route("/big", {200, std::string(kMaxHtmlBytes + 1, 'a'), {}});
    HttpPageLoader loader;
    const PageLoadResult page = loader.Load(server.Url("/page"), 5);
    EXPECT_TRUE(page.ok);
    EXPECT_EQ(page.html, "<p class='gt-cd-c'>x</p>");
    // The server answers 404 for a path without a route.
    const PageLoadResult missing = loader.Load(server.Url("/missing"), 5);
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.errorCode, -1011);  // a failing status
    const PageLoadResult big = loader.Load(server.Url("/big"), 5);
    EXPECT_FALSE(big.ok);
    EXPECT_EQ(big.errorCode, -1103);  // too large
    // An address that is not HTTP fails through the result, like the other failures.
    EXPECT_FALSE(loader.Load("file:///etc/passwd", 5).ok);
}

TEST(FakePageLoaderTest, PagesRequestsAndHook) {
    FakePageLoader fake;
    PageLoadResult page;
    page.ok = true;
    page.html = "<b>x</b>";
    fake.SetPage("https://a.test/", page);
    std::vector<std::string> during;
    // The hook runs for every load, including one for a page that was never set, so its list
    // equals the recorded requests.
    fake.SetDuringLoad([&](const std::string& url) { during.push_back(url); });
    EXPECT_EQ(fake.Load("https://a.test/", 1).html, "<b>x</b>");
    // An unknown page gives the code that UrlErrorCode returns for kCannotConnect.
    EXPECT_EQ(fake.Load("https://b.test/", 1).errorCode, -1004);
    EXPECT_EQ(fake.Requests(), (std::vector<std::string>{"https://a.test/", "https://b.test/"}));
    EXPECT_EQ(during, fake.Requests());
    PageLoader* previous = SetDefaultPageLoader(&fake);
    EXPECT_EQ(&DefaultPageLoader(), &fake);
    // Null restores the earlier loader. Without this the default would still point to the local
    // fake after the test ends.
    SetDefaultPageLoader(nullptr);
    EXPECT_EQ(&DefaultPageLoader(), previous);
}

}  // namespace
