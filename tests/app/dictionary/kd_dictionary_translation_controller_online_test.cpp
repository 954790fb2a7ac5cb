// Lookups through the lookup controller with the web engines registered:
// the default online engine against a server on 127.0.0.1, the Baidu engine,
// and the offline-to-online fall-back with the network down.
#include <gtest/gtest.h>

#include "app/dictionary/baidu_dictionary_translation_engine.h"
#include "app/dictionary/google_dictionary_translation_engine.h"
#include "app/dictionary/kd_dictionary_translation_controller.h"
#include "app/dictionary/yahoo_dictionary_translation_engine.h"
#include "tests/app/dictionary/online_engine_fixture.h"

using namespace lexiscope::dictionary;
using lexiscope::foundation::KDErrorRef;
using lexiscope::testing::OnlineEngineTest;

namespace {

// Runs complete lookups through the controller with the real web engines, whose host settings all
// lead to the local test server. A test sets its routes, chooses an engine and language pair with
// Prefer, then calls LookUp, which copies what the completion callback reports into a plain value
// to check. The call count starts at zero, so a callback that never came or came twice is noticed.
// Together the tests compare the raw dictionary and translation texts with the page made from
// them.
struct Completion {
    int calls = 0;
    bool usedOnlineFallback = false;
    OptionalText page, dictionary, translation;
};

class OnlineLookupTest : public OnlineEngineTest {
protected:
    void SetUp() override {
        OnlineEngineTest::SetUp();
        for (const char* key : {kYahooJapaneseHostSettingKey, kYahooTaiwaneseHostSettingKey,
                                kGoogleDictionaryHostSettingKey, kGoogleTranslationHostSettingKey, kBaiduHostSettingKey})
            PointAtServer(key);
        controller_ = std::make_unique<KDDictionaryTranslationController>();
        // This prototype service finds nothing for whatever it is asked, so the results depend on
        // the text passed in and not on a base form of it.
        controller_->setPrototypeStringService(
            [](const OptionalText&, const OptionalText&, KDErrorRef*) -> OptionalText { return std::nullopt; });
    }
    // The languages are stored under the same type that is made current, since a pair kept under
    // another type would not be used for the lookup.
    void Prefer(DictionaryEngineType type, const char* from, const char* to) {
        auto preference = std::make_shared<KDLanguagePreference>();
        preference->engineType = type;
        preference->setFromLanguage(std::string(from), type);
        preference->setToLanguage(std::string(to), type);
        controller_->setDictionaryLanguagePreference(preference);
    }
    Completion LookUp(const std::string& text, KDErrorRef* error) {
        Completion c;
        // The callback writes to the local c by reference, so it has to run before
        // styledHTMLResultWithOriginal returns. A completion arriving later would miss the
        // returned copy and write to a dead object.
        controller_->styledHTMLResultWithOriginal(
            text, error, [&](bool fallback, const OptionalText& page, const OptionalText& d, const OptionalText& t) {
                ++c.calls;
                c.usedOnlineFallback = fallback;
                c.page = page;
                c.dictionary = d;
                c.translation = t;
            });
        return c;
    }
    std::unique_ptr<KDDictionaryTranslationController> controller_;
};

TEST_F(OnlineLookupTest, WebEnginesAreRegistered) {
    for (DictionaryEngineType type : {kEngineTypeGoogle, kEngineTypeYahoo, kEngineTypeBaidu, kEngineTypeDefaultOnline})
        EXPECT_TRUE(KDDictionaryTranslationController::classWithEngineType(type)) << type;
    // The class is fetched again and asserted because the next two lines dereference it.
    const EngineClassRef yahoo = KDDictionaryTranslationController::classWithEngineType(kEngineTypeYahoo);
    ASSERT_TRUE(yahoo);
    EXPECT_TRUE(yahoo->adoptsDictionaryProtocol());
    EXPECT_FALSE(yahoo->adoptsTranslationProtocol());  // a dictionary-only engine
}

TEST_F(OnlineLookupTest, DefaultOnlineEngineAnswersAndYahooStylesThePage) {
    // One lookup makes two requests: the dictionary part comes from the Yahoo search route and the
    // translation from the Google route. Portrait Japanese is sent as sl=ja, so the orientation
    // does not reach the address.
    server_.Route("/search?ei=UTF-8&p=book", {200, "<!-- DSm1 --><b>本</b><!-- /DSm1 -->", {}});
    server_.Route("/translate_t?hl=zh-tw&oe=UTF8&sl=ja&tl=en&q=book", {200, "<span title=\"\">a book</span>", {}});
    Prefer(kEngineTypeDefaultOnline, "MLS_Japanese(Portrait)", "MLS_English");
    KDErrorRef error;
    const Completion c = LookUp("book", &error);
    EXPECT_EQ(c.calls, 1);
    EXPECT_FALSE(c.usedOnlineFallback);
    EXPECT_EQ(c.dictionary, OptionalText("<!-- DSm1 --><b>本</b><!-- /DSm1 -->"));
    EXPECT_EQ(c.translation, OptionalText("a book"));
    ASSERT_TRUE(c.page);
    // Only a fragment is searched for, as the page has more around it. The yahoo class shows that
    // the styling follows the source of the dictionary text and not the engine type that was
    // asked.
    EXPECT_NE(c.page->find("<div class=\"result yahoo\"><!-- DSm1 --><b>本</b>"), std::string::npos);
}

TEST_F(OnlineLookupTest, BaiduThroughTheController) {
    // A single route serves both parts. The dictionary text is the answer with its markup escaped,
    // while the translation keeps the literal <i>, so the page must be built from the escaped
    // form.
    server_.Route("/v2transapi?from=en&to=zh&query=hi&translatetype=realtime",
                  {200, R"({"trans_result":{"from":"en","to":"zh","data":[{"dst":"你好<i>"}]}})", {}});
    Prefer(kEngineTypeBaidu, "MLS_English", "MLS_ChineseSimplified");
    const Completion c = LookUp("hi", nullptr);
    EXPECT_EQ(c.dictionary, OptionalText("你好&lt;i&gt;"));
    EXPECT_EQ(c.translation, OptionalText("你好<i>"));
    ASSERT_TRUE(c.page);
    EXPECT_NE(c.page->find("你好&lt;i&gt;"), std::string::npos);
    EXPECT_EQ(c.page->find("<i>"), std::string::npos);  // the answer's markup never reaches the page
}

TEST_F(OnlineLookupTest, NetworkDownFallBackGivesTheNoResultPage) {
    NetworkDown();
    // Type 5 names an engine without a class: its miss falls back to the default online engine.
    Prefer(5, "MLS_English", "MLS_Japanese");
    KDErrorRef error;
    // The fall-back is reported as used even though it fails as well. The completion still runs
    // once and carries a page, and the caller learns the reason from error code 3. No request line
    // on the server means the lookup stopped before sending anything.
    const Completion c = LookUp("book", &error);
    EXPECT_EQ(c.calls, 1);
    EXPECT_TRUE(c.usedOnlineFallback);
    EXPECT_FALSE(c.dictionary);
    EXPECT_FALSE(c.translation);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 3);
    ASSERT_TRUE(c.page);
    EXPECT_NE(c.page->find("<div class=\"result google\">No result found."), std::string::npos);
    EXPECT_TRUE(RequestLines().empty());
}

}  // namespace
