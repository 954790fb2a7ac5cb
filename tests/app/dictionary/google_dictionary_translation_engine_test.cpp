// The Google engine: the dictionary card through a fake page loader, and the
// translation against a server on 127.0.0.1 serving translation pages
// written here.
#include "app/dictionary/google_dictionary_translation_engine.h"

#include <gtest/gtest.h>

#include "app/foundation/kd_error.h"
#include "platform/page_loader.h"
#include "platform/system_facts.h"
#include "tests/app/dictionary/online_engine_fixture.h"

using namespace lexiscope::dictionary;
using lexiscope::foundation::KDErrorRef;
using lexiscope::testing::LocalHttpServer;
using lexiscope::testing::OnlineEngineTest;
using lexiscope::testing::PartNotifications;
namespace platform = lexiscope::platform;

namespace {

using Engine = GoogleDictionaryTranslationEngine;

// Checks the Google engine's static calls against two local sources: card lookups read pages held
// by a fake page loader, and translations read routes on the local test server. The fixture
// redirects the host settings and swaps the loader before each test, then puts the loader back.
// Routes and pages are keyed by the complete address, so the address helpers also pin down the
// exact request the engine has to build. The text passed to them must already be percent-escaped,
// since they only join strings.
std::string TranslatePath(const std::string& sl, const std::string& tl, const std::string& escaped) {
    return "/translate_t?hl=zh-tw&oe=UTF8&sl=" + sl + "&tl=" + tl + "&q=" + escaped;
}

platform::PageLoadResult Page(const std::string& html) {
    platform::PageLoadResult page;
    page.ok = true;
    page.html = html;
    return page;
}

class GoogleEngineTest : public OnlineEngineTest {
protected:
    // The base set-up runs first, before the host settings are pointed at the server. The loader
    // that was installed is kept, because the default is a process-wide pointer.
    void SetUp() override {
        OnlineEngineTest::SetUp();
        PointAtServer(kGoogleDictionaryHostSettingKey);
        PointAtServer(kGoogleTranslationHostSettingKey);
        previousLoader_ = platform::SetDefaultPageLoader(&loader_);
    }
    // The default must stop pointing at loader_ before the fixture is destroyed, or later lookups
    // would use a dangling pointer.
    void TearDown() override {
        platform::SetDefaultPageLoader(previousLoader_);
        OnlineEngineTest::TearDown();
    }
    // The target code appears twice, in hl and in the fragment: en, zh-CN and hello give
    // /m/translate?hl=zh-CN#en/zh-CN/hello. The scheme is https although the server is local,
    // which works because the fake loader only matches the address.
    std::string CardUrl(const std::string& from, const std::string& to, const std::string& escaped) const {
        return "https://" + Host() + "/m/translate?hl=" + to + "#" + from + "/" + to + "/" + escaped;
    }
    // The languages are fixed here, which is why the card tests register their pages under en and
    // zh-CN.
    std::optional<std::string> Card(const char* text, KDErrorRef* error = nullptr) {
        return Engine::dictionaryWithString(std::string(text), std::string("MLS_English"),
                                            std::string("MLS_ChineseSimplified"), error);
    }
    std::optional<std::string> Translate(const std::string& text, const char* from = "MLS_English",
                                         const char* to = "MLS_German", KDErrorRef* error = nullptr) {
        return Engine::translationWithString(text, std::string(from), std::string(to), error);
    }

    platform::FakePageLoader loader_;
    platform::PageLoader* previousLoader_ = nullptr;
};

// The gt-cd-c element only has to be non-empty; its text "card" is not part of the answer, which
// is the inside of gt-cc. There the onclick attribute and the whole script element are dropped,
// while class attributes stay.
TEST_F(GoogleEngineTest, DictionaryCardIsTheSafeInnerHtml) {
    loader_.SetPage(CardUrl("en", "zh-CN", "hello"),
                    Page("<html><body><div class=\"gt-cd gt-cd-c\">card</div><div class=\"gt-cc\">"
                         "<div class=\"gt-cd-pos\" onclick=\"x()\">noun</div><script>steal()</script>"
                         "<span class=\"gt-def-num\">1</span></div></body></html>"));
    EXPECT_EQ(Card("hello"), std::optional<std::string>("<div class=\"gt-cd-pos\">noun</div>"
                                                        "<span class=\"gt-def-num\">1</span>"));
    EXPECT_EQ(loader_.Requests(), std::vector<std::string>{CardUrl("en", "zh-CN", "hello")});
}

// An empty or absent gt-cd-c element outweighs whatever gt-cc holds, so the first two cases give
// nothing although "content" is there. All three count as a plain miss, without an error.
TEST_F(GoogleEngineTest, EmptyCardGivesNoneEvenWithContent) {
    struct Case {
        const char* name;
        platform::PageLoadResult page;
    };
    platform::PageLoadResult failed;
    failed.errorCode = -1001;
    const Case cases[] = {
        {"empty card", Page("<div class=\"gt-cd-c\"></div><div class=\"gt-cc\">content</div>")},
        {"no card", Page("<div class=\"gt-cc\">content</div>")},
        {"load failed", failed},
    };
    for (const Case& c : cases) {
        loader_.SetPage(CardUrl("en", "zh-CN", "w"), c.page);
        KDErrorRef error;
        EXPECT_FALSE(Card("w", &error)) << c.name;
        EXPECT_FALSE(error) << c.name;  // the page's own failure is not handed on
    }
}

// The second lookup runs nested inside the first one's load, and completes. When control returns
// to the first, it has been superseded and answers none, even though its own page has a card and
// content.
TEST_F(GoogleEngineTest, ALaterLookupCancelsTheOneLoading) {
    loader_.SetPage(CardUrl("en", "zh-CN", "first"), Page("<p class='gt-cd-c'>a</p><p class='gt-cc'>first</p>"));
    loader_.SetPage(CardUrl("en", "zh-CN", "second"), Page("<p class='gt-cd-c'>b</p><p class='gt-cc'>second</p>"));
    std::optional<std::string> second;
    loader_.SetDuringLoad([&](const std::string& url) {
        // Comparing the address keeps the nested load from starting yet another lookup, which
        // would recurse without end.
        if (url == CardUrl("en", "zh-CN", "first")) second = Card("second");
    });
    EXPECT_FALSE(Card("first"));
    EXPECT_EQ(second, std::optional<std::string>("second"));
}

// Text, slash and hash share one fragment, so a slash left as it is would read as another
// separator between the codes and the text. A missing text is refused with code 2 and a message
// under the custom key, before any address is built.
TEST_F(GoogleEngineTest, DictionaryAddressEscapesTheText) {
    EXPECT_EQ(Engine::dictionaryURLWithString(std::string("a/b#c d"), std::string("en"), std::string("ja"), nullptr),
              std::optional<std::string>("https://" + Host() + "/m/translate?hl=ja#en/ja/a%2Fb%23c%20d"));
    KDErrorRef error;
    EXPECT_FALSE(Engine::dictionaryURLWithString(std::nullopt, std::string("en"), std::string("ja"), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 2);
    EXPECT_EQ(std::get<std::string>(error->userInfo().at(lexiscope::foundation::kNSErrorCustom_Key_Object)),
              "string, fromLangCode, toLangCode cannot be nil.");
}

// The line feed comes from the br inside the first span; the spans themselves are joined with
// nothing between, and the space separating them in the page is lost. Tag and attribute names
// match in either case, &amp; is decoded, and result_box is ignored once a title span was found.
TEST_F(GoogleEngineTest, TitleSpansJoinedWithLineFeeds) {
    server_.Route(TranslatePath("en", "de", "two%20lines"),
                  {200,
                   "<html><span title=\"two\" class=\"x\">Zwei<br>Zei&amp;len</span> <SPAN TITLE=\"y\">!</span>"
                   "<span id=result_box><span>ignored</span></span></html>",
                   {}});
    // The recorder must exist before the translation starts, since parts are announced while it
    // runs. A text sent in one request announces one part, equal to the whole answer.
    PartNotifications notes(kOnlineBaseSubStringTranslateFinishedNotification, kOnlineBaseTranslatedSubStringKey);
    EXPECT_EQ(Translate("two lines"), std::optional<std::string>("Zwei\nZei&len!"));
    EXPECT_EQ(notes.parts, std::vector<std::string>{"Zwei\nZei&len!"});
}

// result_box is the second choice, and its attribute value may be unquoted. Entities are decoded
// after the tags are dealt with, so &lt;b&gt; comes out as the literal text <b>. With neither kind
// of span the result is none, not an empty string.
TEST_F(GoogleEngineTest, ResultBoxWhenThereAreNoTitleSpans) {
    server_.Route(TranslatePath("en", "de", "box"), {200, "<span id=result_box class=\"short\">Kasten<br>&lt;b&gt;</span>", {}});
    EXPECT_EQ(Translate("box"), std::optional<std::string>("Kasten\n<b>"));
    server_.Route(TranslatePath("en", "de", "none"), {200, "<html>nothing here</html>", {}});
    EXPECT_FALSE(Translate("none"));
}

TEST_F(GoogleEngineTest, LongTextIsTranslatedInThreeRequests) {
    std::string text, p1, p3;
    for (int i = 0; i < 450; ++i) text += "字";
    // The text is cut by characters, not bytes: 450 = 201 + 201 + 48. Each character is three
    // bytes in UTF-8 and so nine characters once escaped.
    for (int i = 0; i < 201; ++i) p1 += "%E5%AD%97";
    for (int i = 0; i < 48; ++i) p3 += "%E5%AD%97";
    server_.Route(TranslatePath("zh-CN", "en", p1), {200, "<span title=\"\">A</span>", {}});
    server_.Route(TranslatePath("zh-CN", "en", p3), {200, "<span title=\"\">C</span>", {}});
    PartNotifications notes(kOnlineBaseSubStringTranslateFinishedNotification, kOnlineBaseTranslatedSubStringKey);
    // The first two pieces are identical and hit the same route, so the server answers A twice and
    // C once. The parts are joined in order without a separator, giving AAC.
    EXPECT_EQ(Translate(text, "MLS_ChineseSimplified", "MLS_English"), std::optional<std::string>("AAC"));
    EXPECT_EQ(RequestLines().size(), 3u);
    EXPECT_EQ(notes.parts, (std::vector<std::string>{"A", "A", "C"}));
}

// Left unescaped, the ampersand would start a second tl parameter and the hash would end the
// query. The request line is compared as well, to show that the whole text travelled inside q.
TEST_F(GoogleEngineTest, QueryTextIsOneEscapedComponent) {
    server_.Route(TranslatePath("en", "de", "a%26tl%3Dfr%23x"), {200, "<span title=\"\">ok</span>", {}});
    EXPECT_EQ(Translate("a&tl=fr#x"), std::optional<std::string>("ok"));
    ASSERT_EQ(RequestLines().size(), 1u);
    EXPECT_EQ(RequestLines()[0], "GET " + TranslatePath("en", "de", "a%26tl%3Dfr%23x") + " HTTP/1.1");
}

TEST_F(GoogleEngineTest, MainlandChinaLocaleUsesItsHost) {
    // The general host is set to a name that cannot resolve, so the translation succeeds only if
    // the engine picks the host meant for country code CN.
    lexiscope::foundation::KDSettingsController::sharedInstance().setStringValue(std::string("unused.invalid"),
                                                                                 kGoogleTranslationHostSettingKey);
    PointAtServer(kGoogleTranslationHostCNSettingKey);
    platform::SystemFacts facts;
    facts.countryCode = "CN";
    // The facts source is process-wide and is put back on the last line. The checks in between are
    // EXPECTs, because a failing ASSERT would return early and leave the CN facts in place for
    // later tests.
    auto previous = platform::SetSystemFactsSource(std::make_shared<platform::FakeSystemFacts>(facts));
    server_.Route(TranslatePath("en", "de", "cn"), {200, "<span title=\"\">ok</span>", {}});
    EXPECT_EQ(Engine::translationHost(), Host());
    EXPECT_EQ(Translate("cn"), std::optional<std::string>("ok"));
    platform::SetSystemFactsSource(previous);
}

TEST_F(GoogleEngineTest, UnreachableHostsSendNothing) {
    NetworkDown();
    KDErrorRef error;
    EXPECT_FALSE(Translate("w", "MLS_English", "MLS_German", &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 3);
    // Cleared so that the next check sees the error of the card lookup and not the one left by the
    // translation.
    error.reset();
    EXPECT_FALSE(Card("w", &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 3);
    EXPECT_TRUE(RequestLines().empty());
    EXPECT_TRUE(loader_.Requests().empty());
}

TEST_F(GoogleEngineTest, SlowAnswerEndsAtTheTimeOut) {
    LocalHttpServer::Reply slow{200, "<span title=\"\">late</span>", {}};
    // The reply is held back for 30 seconds. Had the engine waited that long it would have
    // returned "late", so a missing result together with the error shows that it gave up first.
    slow.delayMs = 30000;
    server_.Route(TranslatePath("en", "de", "slow"), slow);
    KDErrorRef error;
    EXPECT_FALSE(Translate("slow", "MLS_English", "MLS_German", &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), -1001);
}

TEST_F(GoogleEngineTest, SpeechAddressEscapesTextAndCode) {
    // The fixture does not redirect the speech host, so this test does it itself. Unlike the card
    // address, this one uses plain http.
    PointAtServer(kGoogleSpeechHostSettingKey);
    EXPECT_EQ(Engine::textToSpeechURLWithString(std::string("a&b"), std::string("en")),
              std::optional<std::string>("http://" + Host() + "/translate_tts?ie=UTF8&client=t&tl=en&q=a%26b"));
    EXPECT_FALSE(Engine::textToSpeechURLWithString(std::nullopt, std::string("en")));
}

}  // namespace
