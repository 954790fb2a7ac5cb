// The default online engine: routing by language pair, the requests it hands
// to Yahoo and Google (against a server on 127.0.0.1 and a fake page
// loader), the styling of its pages, and a lookup with the network down.
#include "app/dictionary/default_online_dictionary_translation_engine.h"

#include <gtest/gtest.h>

#include "app/dictionary/google_dictionary_translation_engine.h"
#include "app/dictionary/yahoo_dictionary_translation_engine.h"
#include "app/foundation/kd_error.h"
#include "platform/page_loader.h"
#include "tests/app/dictionary/online_engine_fixture.h"

using namespace lexiscope::dictionary;
using lexiscope::foundation::KDErrorRef;
using lexiscope::testing::OnlineEngineTest;
namespace platform = lexiscope::platform;

namespace {

using Engine = DefaultOnlineDictionaryTranslationEngine;

// Checks which service the default online engine picks for a language pair and what comes back
// from it. The routing test needs no network, while the fixture tests point both services' hosts
// at a local server and swap in a fake page loader. A lookup therefore leaves its trace in the
// server's request lines or in the loader's list, and the tests read both to tell who was asked
// and who was not. Type 3 in the table is the Yahoo route and type 2 the Google route, as the
// later lookups with the same pairs show.
TEST(DefaultOnlineRoutingTest, PairTable) {
    struct Case {
        const char* from;
        const char* to;
        int32_t type;
    };
    // Names are matched whole and case-sensitively, and direction counts. Japanese(Portrait) to
    // English gives 3 but the reverse gives 2, although plain Japanese gives 3 both ways;
    // "mls_english" matches nothing and falls to 2.
    const Case cases[] = {
        {"MLS_Japanese(Portrait)", "MLS_English", 3},
        {"MLS_English", "MLS_Japanese(Portrait)", 2},
        {"MLS_English", "MLS_Japanese", 3},
        {"MLS_Japanese", "MLS_English", 3},
        {"MLS_Japanese(Landscape)", "MLS_English", 3},
        {"MLS_English", "MLS_ChineseTraditional", 3},
        {"MLS_ChineseTraditional", "MLS_English", 3},
        {"MLS_ChineseTraditional(Landscape)", "MLS_English", 3},
        {"MLS_ChineseTraditional(Portrait)", "MLS_English", 3},
        {"MLS_ChineseHongKong", "MLS_English", 2},
        {"MLS_English", "MLS_ChineseHongKong", 2},
        {"MLS_Japanese", "MLS_Japanese", 2},
        {"MLS_English", "MLS_ChineseSimplified", 2},
        {"mls_english", "MLS_Japanese", 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Engine::engineTypeOfDefaultOnlineEngineWithFromLanguage(std::string(c.from), std::string(c.to)),
                  c.type)
            << c.from << " " << c.to;
    }
    // A missing source language is treated like an unlisted pair and falls to 2.
    EXPECT_EQ(Engine::engineTypeOfDefaultOnlineEngineWithFromLanguage(std::nullopt, std::string("MLS_English")), 2);
    EXPECT_EQ(Engine::sharedInstance().engineName(), std::optional<std::string>("MLS_OnlineDictionary"));
}

class DefaultOnlineEngineTest : public OnlineEngineTest {
protected:
    void SetUp() override {
        OnlineEngineTest::SetUp();
        // Both services' hosts are redirected, so a lookup that takes the wrong route still ends
        // at the local server, where it can be noticed.
        for (const char* key : {kYahooJapaneseHostSettingKey, kYahooTaiwaneseHostSettingKey,
                                kGoogleDictionaryHostSettingKey, kGoogleTranslationHostSettingKey})
            PointAtServer(key);
        // The setter hands back the loader it replaces, which is kept for TearDown.
        previousLoader_ = platform::SetDefaultPageLoader(&loader_);
    }
    void TearDown() override {
        // The default loader is a plain pointer to a member of this fixture, so it must be put
        // back before the fixture is destroyed, or later tests would use a dead object.
        platform::SetDefaultPageLoader(previousLoader_);
        OnlineEngineTest::TearDown();
    }
    platform::FakePageLoader loader_;
    platform::PageLoader* previousLoader_ = nullptr;
};

TEST_F(DefaultOnlineEngineTest, YahooPairDictionaryGoesToYahooTranslationToGoogle) {
    server_.Route("/search?ei=UTF-8&p=book", {200, "<!-- DSm1 -->本<!-- /DSm1 -->", {}});
    // Dictionary and translation part ways for this pair. The translation is asked of Google with
    // sl=ja, so the "(Portrait)" suffix does not reach the request.
    server_.Route("/translate_t?hl=zh-tw&oe=UTF8&sl=ja&tl=en&q=book", {200, "<span title=\"\">book!</span>", {}});
    const std::optional<std::string> from("MLS_Japanese(Portrait)"), to("MLS_English");
    const std::optional<std::string> dictionary = Engine::dictionaryWithString(std::string("book"), from, to, nullptr);
    // The comment markers stay in the fragment, and the page check below looks for them again.
    EXPECT_EQ(dictionary, std::optional<std::string>("<!-- DSm1 -->本<!-- /DSm1 -->"));
    EXPECT_EQ(Engine::translationWithString(std::string("book"), from, to, nullptr),
              std::optional<std::string>("book!"));
    EXPECT_TRUE(loader_.Requests().empty());  // Google's dictionary page was not asked

    // The page of a Yahoo answer is styled by Yahoo; without an answer, by Google.
    const std::optional<std::string> yahooPage =
        Engine::sharedInstance().styledHTMLResultWithDictionaryResult(dictionary, std::string("book!"), from, to, nullptr);
    ASSERT_TRUE(yahooPage);
    EXPECT_NE(yahooPage->find("<div class=\"result yahoo\"><!-- DSm1 -->本"), std::string::npos);
    // An empty dictionary text counts as no answer, so the page takes Google's style and shows the
    // translation "book!" as its result.
    const std::optional<std::string> googlePage = Engine::sharedInstance().styledHTMLResultWithDictionaryResult(
        std::string(""), std::string("book!"), from, to, nullptr);
    ASSERT_TRUE(googlePage);
    EXPECT_NE(googlePage->find("<div class=\"result google\">book!"), std::string::npos);
}

TEST_F(DefaultOnlineEngineTest, ReversePairGoesToGoogle) {
    // The languages travel as en/ja after the "#", again without the "(Portrait)" suffix.
    const std::string cardUrl = "https://" + Host() + "/m/translate?hl=ja#en/ja/book";
    platform::PageLoadResult page;
    page.ok = true;
    // Two blocks are offered so that the test proves a choice: only the inside of "gt-cc" comes
    // back, and the "c" of the other block is dropped.
    page.html = "<div class=\"gt-cd-c\">c</div><div class=\"gt-cc\"><b>本</b></div>";
    loader_.SetPage(cardUrl, page);
    const std::optional<std::string> from("MLS_English"), to("MLS_Japanese(Portrait)");
    EXPECT_EQ(Engine::dictionaryWithString(std::string("book"), from, to, nullptr),
              std::optional<std::string>("<b>本</b>"));
    EXPECT_EQ(loader_.Requests(), std::vector<std::string>{cardUrl});
    EXPECT_TRUE(RequestLines().empty());  // Yahoo was not asked
}

TEST_F(DefaultOnlineEngineTest, NetworkDownGivesTheNoResultPage) {
    NetworkDown();
    // This pair is type 3 in the routing table, which is why the error below carries Yahoo's
    // domain and not Google's.
    const std::optional<std::string> from("MLS_English"), to("MLS_Japanese");
    KDErrorRef error;
    const std::optional<std::string> dictionary = Engine::dictionaryWithString(std::string("book"), from, to, &error);
    // The same error object is passed to both lookups, so the checks below see what is left after
    // the second one.
    const std::optional<std::string> translation = Engine::translationWithString(std::string("book"), from, to, &error);
    EXPECT_FALSE(dictionary);
    EXPECT_FALSE(translation);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 3);
    EXPECT_EQ(error->domain(), "YahooDictionaryTranslationEngine");
    // With neither a dictionary text nor a translation there is still a page: Google's style with
    // the no-result text.
    const std::optional<std::string> page =
        Engine::sharedInstance().styledHTMLResultWithDictionaryResult(dictionary, translation, from, to, nullptr);
    ASSERT_TRUE(page);
    EXPECT_NE(page->find("<div class=\"result google\">No result found."), std::string::npos);
    EXPECT_TRUE(RequestLines().empty());
    EXPECT_TRUE(loader_.Requests().empty());
}

}  // namespace
