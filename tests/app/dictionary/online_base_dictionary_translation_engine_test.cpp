// Online engine tools: text division, section cutting and removal, the GET
// against a server on 127.0.0.1, the right-to-left wrapper, the part notification.
#include "app/dictionary/online_base_dictionary_translation_engine.h"

#include <gtest/gtest.h>

#include "platform/http_request.h"
#include "platform/notification_center.h"
#include "tests/platform/local_http_server.h"

using namespace lexiscope::dictionary;
using lexiscope::foundation::KDError;
using lexiscope::foundation::KDErrorRef;
using lexiscope::foundation::KDRange;
using lexiscope::foundation::KDString;
using lexiscope::testing::LocalHttpServer;
namespace platform = lexiscope::platform;

using Engine = OnlineBaseDictionaryTranslationEngine;
using Parts = std::vector<std::string>;

namespace {

// Measures the parts in UTF-16 units, the unit of the maximum, and not in UTF-8 bytes. A missing
// result gives an empty list, so it shows up as a plain mismatch.
std::vector<size_t> Lengths(const std::optional<Parts>& parts) {
    std::vector<size_t> lengths;
    for (const std::string& p : parts.value_or(Parts{})) lengths.push_back(KDString::Utf16(p).size());
    return lengths;
}

TEST(DivideStringTest, Examples) {
    struct Case {
        std::string text;
        const char* language;
        int64_t max;
        Parts parts;
    };
    // A whole text of exactly the maximum stays in one piece (10 units, maximum 10), but a
    // remainder has to be shorter than the maximum to be left whole. That is why c!d is cut once
    // more for Chinese at a maximum of 3. Break characters and spaces stay at the end of their
    // part, so the parts joined give the text back.
    const Case cases[] = {
        {"Ab. Cd. Ef", "MLS_English", 8, {"Ab.", " Cd. Ef"}},        // the earliest "." ends the part
        {"Ab. Cd. Ef", "MLS_ChineseSimplified", 8, {"Ab. Cd.", " Ef"}},  // the last break character
        {"Ab. Cd. Ef", "MLS_Japanese(Portrait)", 8, {"Ab. Cd.", " Ef"}},
        {"Ab. Cd. Ef", "MLS_Korean", 8, {"Ab.", " Cd. Ef"}},
        {"Ab. Cd. Ef", "MLS_English", 10, {"Ab. Cd. Ef"}},            // short enough: whole
        {"aaaa bbbb cccc", "MLS_English", 6, {"aaaa ", "bbbb ", "cccc"}},  // the last space of the window
        {"a,b;c!d", "MLS_English", 3, {"a,b;", "c!d"}},               // no break for English: M + 1 units
        {"a,b;c!d", "MLS_ChineseTraditional", 3, {"a,", "b;", "c!", "d"}},  // 3 left is not fewer than 3
        {"你好。世界，再见", "MLS_ChineseSimplified", 4, {"你好。", "世界，", "再见"}},
        {"你好。世界，再见", "MLS_English", 4, {"你好。世界", "，再见"}},
        {"abc", "MLS_English", 0, {"ab", "c"}},                       // a maximum below 1 counts as 1
        {"abc", "MLS_English", -5, {"ab", "c"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Engine::divideString(c.text, std::string(c.language), c.max), c.parts) << c.text << " " << c.language;
    }
    // Without a language the division matches the first English row: it cuts after the earliest
    // full stop, although Ab. Cd. would fit in 8 units.
    EXPECT_EQ(Engine::divideString("Ab. Cd. Ef", std::nullopt, 8), (Parts{"Ab.", " Cd. Ef"}));
    // Empty and missing text both give none, not a list without parts.
    EXPECT_FALSE(Engine::divideString(std::string(), "MLS_English", 200));
    EXPECT_FALSE(Engine::divideString(std::nullopt, "MLS_English", 200));
}

TEST(DivideStringTest, LongTextWithoutBreaks) {
    const std::string english(450, 'x');
    // With no break in the window a part takes one unit more than the maximum: 450 - 201 - 201
    // leaves 48, which is under 200 and ends the division.
    EXPECT_EQ(Lengths(Engine::divideString(english, "MLS_English", 200)), (std::vector<size_t>{201, 201, 48}));
    std::string chinese;
    // Each character is three bytes in UTF-8 but one UTF-16 unit, so the lengths equal the English
    // ones only if the division counts units.
    for (int i = 0; i < 450; ++i) chinese += "字";
    const std::optional<Parts> parts = Engine::divideString(chinese, "MLS_ChineseSimplified", 200);
    EXPECT_EQ(Lengths(parts), (std::vector<size_t>{201, 201, 48}));
    std::string joined;
    for (const std::string& p : *parts) joined += p;
    // Joining the parts shows that no character was lost, repeated or split at a cut.
    EXPECT_EQ(joined, chinese);
}

TEST(DivideStringTest, SurrogatePairsStayWhole) {
    std::string text;
    for (int i = 0; i < 5; ++i) text += "\xF0\x9D\x90\x80";  // U+1D400, two UTF-16 units each
    const std::optional<Parts> parts = Engine::divideString(text, "MLS_English", 4);
    ASSERT_TRUE(parts);
    // The text has 10 units. A cut at maximum + 1 = 5 would fall inside the third pair, so it
    // moves to 6, and the remaining 4 units form the last part.
    EXPECT_EQ(Lengths(parts), (std::vector<size_t>{6, 4}));
    std::string joined;
    for (const std::string& p : *parts) joined += p;
    EXPECT_EQ(joined, text);
}

TEST(DivideStringTest, NulCharactersAreKept) {
    // The explicit length is needed because a string built from the bare literal would end at the
    // first NUL.
    const std::string text("ab\0cd\0ef gh", 11);
    // The first window has no break, so the part takes 5 + 1 = 6 units, both NULs included. The 5
    // units left are not fewer than 5, so they are cut again after the space.
    EXPECT_EQ(Engine::divideString(text, "MLS_English", 5), (Parts{std::string("ab\0cd\0", 6), "ef ", "gh"}));
    // A null range is accepted, and the section is then looked for in the whole text.
    EXPECT_EQ(Engine::parsingString(std::string("<b>\0x</b>", 9), std::string("<b>"), std::string("</b>"), nullptr, true),
              std::string("\0x", 2));
    EXPECT_FALSE(Engine::divideString(std::string("ab\xFF\0cdefgh"), "MLS_English", 3));  // not UTF-8
}

TEST(ParsingStringTest, MissingEndMarkerLeavesTheRangeUnchanged) {
    const std::string page = "<html><!-- DSm1 -->entry without end";
    // A range is a start and a length, both in UTF-16 units. This one covers the whole page.
    KDRange range{0, KDString::Utf16(page).size()};
    const KDRange before = range;
    EXPECT_FALSE(Engine::parsingString(page, std::string("<!-- DSm1 -->"), std::string("<!-- /DSm1 -->"), &range, false));
    // The start marker was found, yet the range did not move, so a caller can go on to look for
    // another marker from the same place.
    EXPECT_EQ(range, before);
}

TEST(ParsingStringTest, SectionsWithAndWithoutTags) {
    const std::string page = "ab<DIV>one</div>cd<div>two</DIV>";  // 32 units
    KDRange range{0, 32};
    // Markers match in either letter case. With the last argument true the section comes without
    // its tags, with false it includes them.
    EXPECT_EQ(Engine::parsingString(page, std::string("<div>"), std::string("</div>"), &range, true), "one");
    // The first end tag starts at unit 10, and 32 - 10 = 22 units remain. The end tag itself is
    // still inside the range, which does no harm to the next search for a start tag.
    EXPECT_EQ(range, (KDRange{10, 22}));  // from the end tag's start
    EXPECT_EQ(Engine::parsingString(page, std::string("<div>"), std::string("</div>"), &range, false),
              "<div>two</DIV>");
    EXPECT_EQ(range, (KDRange{32, 0}));  // from just after the end tag
    // Nothing is left to search, so the result is none and the range stays at the end of the page.
    EXPECT_FALSE(Engine::parsingString(page, std::string("<div>"), std::string("</div>"), &range, false));
    EXPECT_EQ(range, (KDRange{32, 0}));

    // The start tag must lie inside the range; the end tag may lie beyond it.
    range = {3, 20};
    EXPECT_EQ(Engine::parsingString(page, std::string("<div>"), std::string("</div>"), &range, true), "two");
    // The first start tag takes units 2 to 6. A length of 6 cuts off its last unit, so nothing is
    // found, and the length of 7 below is the smallest that works.
    range = {0, 6};
    EXPECT_FALSE(Engine::parsingString(page, std::string("<div>"), std::string("</div>"), &range, true));
    EXPECT_EQ(range, (KDRange{0, 6}));
    range = {0, 7};
    EXPECT_EQ(Engine::parsingString(page, std::string("<div>"), std::string("</div>"), &range, true), "one");
    // A range past the end of the text is clipped, not read.
    range = {1000, 50};
    EXPECT_FALSE(Engine::parsingString(page, std::string("<div>"), std::string("</div>"), &range, true));
    EXPECT_EQ(range, (KDRange{1000, 50}));
    range = {0, 1000};
    EXPECT_EQ(Engine::parsingString(page, std::string("<div>"), std::string("</div>"), &range, true), "one");
    // An empty section is none, and the range still moves past it.
    const std::string empty = "<b></b><b>x</b>";
    range = {0, 15};
    EXPECT_FALSE(Engine::parsingString(empty, std::string("<b>"), std::string("</b>"), &range, true));
    // The end tag of the empty section starts at unit 3, which leaves 15 - 3 = 12 units. Because
    // the range moved, the next call reaches the section with x.
    EXPECT_EQ(range, (KDRange{3, 12}));
    EXPECT_EQ(Engine::parsingString(empty, std::string("<b>"), std::string("</b>"), &range, true), "x");
    EXPECT_FALSE(Engine::parsingString(std::nullopt, std::string("<b>"), std::string("</b>"), &range, true));
    EXPECT_FALSE(Engine::parsingString(empty, std::nullopt, std::string("</b>"), &range, true));
}

TEST(ParsingStringTest, SectionsInOrderFromAMovingRange) {
    // DSm2 comes before DSm1: walking the markers in order finds DSm1 only.
    const std::string page = "x<!-- DSm2 -->two<!-- /DSm2 -->y<!-- DSm1 -->one<!-- /DSm1 -->z";
    KDRange range{0, KDString::Utf16(page).size()};
    std::string joined;
    // Finding DSm1 moves the range behind it, and DSm2 lies before that point, so the second pass
    // adds nothing. Sections are collected only when the ids are asked for in page order.
    for (const char* id : {"DSm1", "DSm2"}) {
        const std::string start = std::string("<!-- ") + id + " -->", end = std::string("<!-- /") + id + " -->";
        if (auto section = Engine::parsingString(page, start, end, &range, false)) joined += *section;
    }
    EXPECT_EQ(joined, "<!-- DSm1 -->one<!-- /DSm1 -->");
}

TEST(ParsingStringTest, AdditionalTag) {
    const std::string page = "<span title=\"a\">Hello</SPAN><span title=\"b\"></span><span title=\"c\">World</span>";
    // The start marker stops before the attribute value and the additional tag closes the opening
    // tag. The section begins after that, whatever the title holds.
    const std::string start = "<span title=", extra = "\">", end = "</span>";
    KDRange range{0, KDString::Utf16(page).size()};
    EXPECT_EQ(Engine::parsingString(page, start, extra, end, &range, true), "Hello");
    // In this form an empty section comes back as an empty string, so a caller can tell it from
    // the end of the matches, which is none.
    EXPECT_EQ(Engine::parsingString(page, start, extra, end, &range, true), "");  // empty, not none
    EXPECT_EQ(Engine::parsingString(page, start, extra, end, &range, true), "World");
    EXPECT_FALSE(Engine::parsingString(page, start, extra, end, &range, true));
    range = {0, KDString::Utf16(page).size()};
    // With the tags kept, the result runs from the start marker through the end tag, the title
    // included.
    EXPECT_EQ(Engine::parsingString(page, start, extra, end, &range, false), "<span title=\"a\">Hello</SPAN>");
    // No additional tag: the plain form (whose empty section is none).
    range = {30, 100};
    EXPECT_FALSE(Engine::parsingString(page, std::string("\">"), std::nullopt, end, &range, true));
    range = {0, 5};
    EXPECT_FALSE(Engine::parsingString(page, start, std::string("#missing#"), end, &range, true));
    // A failed search with an additional tag leaves the range alone too, as the plain form does.
    EXPECT_EQ(range, (KDRange{0, 5}));
}

// Whenever a complete section cannot be found, the text comes back as it was. This holds for a
// missing end marker, an end marker that comes only before the start, and a start marker that is
// not given.
TEST(RemoveStringTest, FirstSectionOnly) {
    struct Case {
        std::optional<std::string> text, start, end;
        bool ignoreTag;
        std::optional<std::string> result;
    };
    // With ignoreTag true only the content between the markers goes and the markers stay, as in
    // a[]b[2]. With false the markers go as well. The first row also shows that the markers match
    // in either letter case.
    const Case cases[] = {
        {"a<ol class=x>1</li></ol>b<ol class=x>2</li></ol>", "<OL class=x>", "</li></ol>", false,
         "ab<ol class=x>2</li></ol>"},
        {"a[1]b[2]", "[", "]", true, "a[]b[2]"},
        {"a[1b", "[", "]", false, "a[1b"},
        {"a]1[b", "[", "]", false, "a]1[b"},
        {"a[1]b", std::nullopt, "]", false, "a[1]b"},
        {std::nullopt, "[", "]", false, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Engine::removeString(c.text, c.start, c.end, c.ignoreTag), c.result) << c.text.value_or("(none)");
}

// The HTML goes into the block unchanged, and a missing text stays missing instead of becoming an
// empty block.
TEST(RtlTest, WrapsInARightToLeftBlock) {
    EXPECT_EQ(Engine::rtlHtmlTagWithHtml(std::string("<b>x</b>")), "<div dir='rtl'><b>x</b></div>");
    EXPECT_FALSE(Engine::rtlHtmlTagWithHtml(std::nullopt));
}

TEST(SubStringNotificationTest, PostsThePart) {
    // The center is shared by the whole process and the observer captures a local vector by
    // reference, so the observer has to be removed before the test ends.
    auto& center = platform::NotificationCenter::DefaultCenter();
    std::vector<std::string> received;
    const platform::ObserverToken token =
        center.AddObserver(kOnlineBaseSubStringTranslateFinishedNotification, nullptr,
                           [&](const platform::Notification& n) {
                               EXPECT_EQ(n.object, nullptr);
                               // The part travels as a std::string under this key. Another type
                               // makes any_cast throw, and a missing key makes at throw.
                               received.push_back(std::any_cast<std::string>(n.userInfo.at("TranslatedSubString")));
                           });
    Engine::postSubStringTranslateFinished("Hallo ");
    Engine::postSubStringTranslateFinished("Welt");
    center.RemoveObserver(token);
    // There is no wait between posting and this check, so both parts must have been delivered by
    // the time the posts return, in the order they were sent.
    EXPECT_EQ(received, (Parts{"Hallo ", "Welt"}));
}

class ResponseStringTest : public ::testing::Test {
protected:
    // Reads the detail text stored under the custom key, or gives an empty string when there is
    // none. The error must not be null.
    std::string Detail(const KDErrorRef& error) {
        auto it = error->userInfo().find(lexiscope::foundation::kNSErrorCustom_Key_Object);
        return it == error->userInfo().end() ? std::string() : std::get<std::string>(it->second);
    }
    LocalHttpServer server_;
};

TEST_F(ResponseStringTest, BodyWithTheBrowserUserAgent) {
    server_.Route("/word", {200, "<p>Haus \xE2\x80\x94 house</p>", {}});
    server_.Route("/empty", {200, "", {}});
    KDErrorRef error;
    EXPECT_EQ(Engine::responseStringWithURL(server_.Url("/word"), 5, &error), "<p>Haus \xE2\x80\x94 house</p>");
    EXPECT_EQ(error, nullptr);
    // An empty body with status 200 is a valid answer: an empty string and no error, not none.
    EXPECT_EQ(Engine::responseStringWithURL(server_.Url("/empty"), 5, &error), "");
    EXPECT_EQ(error, nullptr);
    const std::vector<std::string> heads = server_.Heads();
    ASSERT_EQ(heads.size(), 2u);
    // The line ends on both sides make this match one whole header line, and the pair added to the
    // head lets it match even as the last line.
    EXPECT_NE((heads[0] + "\r\n").find("\r\nUser-Agent: " + std::string(kOnlineBaseUserAgent) + "\r\n"),
              std::string::npos);
    EXPECT_EQ(heads[0].find("Cookie"), std::string::npos);
}

TEST_F(ResponseStringTest, StatusOutside2xxIsANetworkFailure) {
    // Decided for this system: a 404 page with a body is not a dictionary answer.
    server_.Route("/missing", {404, "<html>not found</html>", {}});
    server_.Route("/error", {503, "busy", {}});
    for (const char* path : {"/missing", "/error"}) {
        KDErrorRef error;
        // The last argument sets the domain of the error, so a failure is reported in the name of
        // the engine that made the request.
        EXPECT_FALSE(Engine::responseStringWithURL(server_.Url(path), 5, &error, "GoogleDictionaryTranslationEngine"));
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain(), "GoogleDictionaryTranslationEngine");
        EXPECT_EQ(error->code(), 3);
        EXPECT_EQ(error->localizedFailureReason(), "Network Failed");
    }
    KDErrorRef error;
    Engine::responseStringWithURL(server_.Url("/missing"), 5, &error);
    // The reason is the same for every such status. The number itself is kept only in the detail.
    EXPECT_EQ(Detail(error), "HTTP status 404");
}

TEST_F(ResponseStringTest, TransportFailuresKeepTheServiceError) {
    LocalHttpServer::Reply slow{200, "late", {}};
    // The reply comes after 5 seconds and the request gives up after 0.3, so the timeout is
    // certain to come first.
    slow.delayMs = 5000;
    server_.Route("/slow", slow);
    KDErrorRef error;
    EXPECT_FALSE(Engine::responseStringWithURL(server_.Url("/slow"), 0.3, &error));
    ASSERT_NE(error, nullptr);
    // The transport error is passed on with its own domain and code instead of being replaced by
    // the engine's Network Failed error with code 3.
    EXPECT_EQ(error->domain(), "NSURLErrorDomain");
    EXPECT_EQ(error->code(), -1001);
    EXPECT_EQ(error->findNetworkError(), error);  // the application's network-error test knows it
}

TEST_F(ResponseStringTest, BadArgumentsAndBodies) {
    server_.Route("/latin1", {200, "caf\xE9", {}});
    struct Case {
        std::optional<std::string> url;
        int64_t code;
        const char* reason;
    };
    // A missing address has its own code, 2. An address that cannot be used and a body that cannot
    // be decoded share code 1.
    const Case cases[] = {
        {std::nullopt, 2, "Parameter Invalidity"},
        {std::string("ftp://127.0.0.1/x"), 1, "Operation Failed"},
        {std::string("not an address"), 1, "Operation Failed"},
        {server_.Url("/latin1"), 1, "Operation Failed"},  // not UTF-8
    };
    for (const Case& c : cases) {
        KDErrorRef error;
        EXPECT_FALSE(Engine::responseStringWithURL(c.url, 5, &error)) << c.url.value_or("(none)");
        ASSERT_NE(error, nullptr);
        // No domain was passed, so the base engine's own name is used.
        EXPECT_EQ(error->domain(), "OnlineBaseDictionaryTranslationEngine");
        EXPECT_EQ(error->code(), c.code);
        EXPECT_EQ(error->localizedFailureReason(), c.reason);
        // Callers that do not want the error may pass a null slot, and the result is still none.
        EXPECT_FALSE(Engine::responseStringWithURL(c.url, 5, nullptr));
    }
    // An error already in the slot stays.
    KDErrorRef earlier = KDError::errorWithDomain("Earlier", 7, 1, std::string("first"), std::nullopt);
    KDErrorRef slot = earlier;
    // This call fails with an error of its own, but the slot is already filled. The first error is
    // kept, and the check below compares the same reference.
    EXPECT_FALSE(Engine::responseStringWithURL(std::nullopt, 5, &slot));
    EXPECT_EQ(slot, earlier);
}

TEST(ResponseStringFakeTest, RequestGoesThroughTheProcessClient) {
    platform::FakeHttpClient fake;
    platform::HttpResult answer;
    answer.error = platform::HttpErrorKind::kNone;
    answer.status = 200;
    answer.body = "{\"trans_result\":{}}";
    fake.SetResult("http://fanyi.example/v2transapi?q=x", answer);
    // From here on the process-wide client is the fake, so the request is answered from the result
    // set above and never reaches the network.
    platform::SetDefaultHttpClient(&fake);
    KDErrorRef error;
    const auto body = Engine::responseStringWithURL(std::string("http://fanyi.example/v2transapi?q=x"), 15, &error);
    // The fake is a local object, so it is taken out before the checks. A failing ASSERT below
    // would otherwise return with the process still pointing at it.
    platform::SetDefaultHttpClient(nullptr);
    EXPECT_EQ(body, answer.body);
    const std::vector<platform::HttpRequest> requests = fake.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The caller's timeout reaches the client unchanged, and the user agent is the only header the
    // engine adds.
    EXPECT_EQ(requests[0].timeoutSeconds, 15);
    ASSERT_EQ(requests[0].headers.size(), 1u);
    EXPECT_EQ(requests[0].headers[0], (std::pair<std::string, std::string>{"User-Agent", kOnlineBaseUserAgent}));
}

}  // namespace
