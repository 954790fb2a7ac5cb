// The Yahoo engine against a server on 127.0.0.1 serving dictionary pages
// written here: routing, the Japanese sections, the Taiwanese column, and
// the safe markup of the entries.
#include "app/dictionary/yahoo_dictionary_translation_engine.h"

#include <gtest/gtest.h>

#include "app/foundation/kd_error.h"
#include "tests/app/dictionary/online_engine_fixture.h"

using namespace lexiscope::dictionary;
using lexiscope::foundation::KDErrorRef;
using lexiscope::testing::OnlineEngineTest;

namespace {

using Engine = YahooDictionaryTranslationEngine;

// Both path helpers insert `escaped` as it stands, so the caller passes text that is already
// percent-encoded.
std::string JpPath(const std::string& escaped) { return "/search?ei=UTF-8&p=" + escaped; }
std::string TwPath(const std::string& escaped) { return "/search?p=" + escaped + "&ei=UTF-8&nojs=1"; }

// Section("DSm1", "x") gives <!-- DSm1 -->x<!-- /DSm1 -->. The tests use it for the expected text
// as well as for the page, because the markers stay in the engine's answer.
std::string Section(const std::string& name, const std::string& body) {
    return "<!-- " + name + " -->" + body + "<!-- /" + name + " -->";
}

class YahooEngineTest : public OnlineEngineTest {
protected:
    // Both hosts are set to the same local server, so only the path and query tell a Japanese
    // request from a Taiwanese one.
    void SetUp() override {
        OnlineEngineTest::SetUp();
        PointAtServer(kYahooJapaneseHostSettingKey);
        PointAtServer(kYahooTaiwaneseHostSettingKey);
    }
    // The languages must not be null, since a std::string is built from each. `error` may be left
    // out by tests that look only at the result.
    std::optional<std::string> Lookup(const char* text, const char* from, const char* to, KDErrorRef* error = nullptr) {
        return Engine::dictionaryWithString(std::string(text), std::string(from), std::string(to), error);
    }
};

TEST_F(YahooEngineTest, JapaneseSectionsInTheFixedOrder) {
    // DSm2 and DSm9 are on the page but not in the expected text. DSm1 is also the beginning of
    // the name DSm11, so a marker has to be matched as a whole for each section to come out once
    // with its own body.
    const std::string page = "<html><body>" + Section("DSm2", "<p>two</p>") + Section("DSm1", "<p>one</p>") +
                             Section("DSm11", "<b>eleven</b>") + Section("DSm3", "three &amp; <i>x</i>") +
                             Section("DSm9", "nine") + "</body></html>";
    server_.Route(JpPath("book"), {200, page, {}});
    EXPECT_EQ(Lookup("book", "MLS_English", "MLS_Japanese"),
              std::optional<std::string>(Section("DSm1", "<p>one</p>") + Section("DSm11", "<b>eleven</b>") +
                                         Section("DSm3", "three &amp; <i>x</i>")));
    // The Japanese ids in their orientation variants read the same page.
    EXPECT_TRUE(Lookup("book", "MLS_Japanese(Portrait)", "MLS_English"));
    // The languages are not part of the path, so both lookups ask for the same address, and the
    // second one goes to the server again instead of reusing the first answer.
    EXPECT_EQ(RequestLines().size(), 2u);
}

TEST_F(YahooEngineTest, MarkupFromThePageIsMadeSafe) {
    // One section carries an event handler, a script element, an entity-escaped script, an image
    // from a file address, a javascript link and a percent-encoded script tag. The paragraph and
    // the link survive without their attributes, while the image and the scripts go completely.
    // The closing DSm1 marker is missing from the expected text because it follows the last script
    // tag and is removed with it.
    const std::string page =
        Section("DSm1", "<p onmouseover=\"steal()\">a</p><script>evil()</script>&lt;script&gt;b&lt;/script&gt;"
                        "<img src=\"file:///etc/passwd\"><a href=\"javascript:x()\">c</a>%3Cscript%3E");
    server_.Route(JpPath("w"), {200, page, {}});
    // The escaped script tag at the end opens a script once unescaped, which takes the rest with it.
    EXPECT_EQ(Lookup("w", "MLS_English", "MLS_Japanese"), std::optional<std::string>("<!-- DSm1 --><p>a</p><a>c</a>"));
}

TEST_F(YahooEngineTest, PagesWithoutAResult) {
    struct Case {
        const char* name;
        std::string page;
    };
    // The first page also has a complete DSm1 section, so the notice must win over a usable
    // result, and its upper-case markup must still be recognised. The last page opens a section
    // without closing it, which counts as no section.
    const Case cases[] = {
        {"noRes", "<DIV CLASS=\"NORES\">none</DIV>" + Section("DSm1", "x")},
        {"no sections", "<html><body>nothing marked</body></html>"},
        {"unterminated", "<!-- DSm1 -->x"},
    };
    for (const Case& c : cases) {
        server_.Route(JpPath("w"), {200, c.page, {}});
        KDErrorRef error;
        EXPECT_FALSE(Lookup("w", "MLS_English", "MLS_Japanese", &error)) << c.name;
        // A word that is not found is not a failure: the answer is empty and the error stays
        // unset, unlike a refused language pair or an unreachable host.
        EXPECT_FALSE(error) << c.name;
    }
}

TEST_F(YahooEngineTest, TaiwanesePage) {
    // Only the inside of the left column is expected back. The two lists are cut out one by one,
    // so the span after them stays, and the right column is left out.
    const std::string page =
        "<html><div id=\"cols\"><div id=\"left\"><p>書 book</p>"
        "<ol class=\" reg searchCenterBottom\"><li>ad</li></ol>"
        "<ol class=\" reg searchBottom\"><li>more</li></ol><span>end</span>"
        "</div><div id=\"right\">side</div></div></html>";
    // %E6%9B%B8 is the three UTF-8 bytes of 書.
    server_.Route(TwPath("%E6%9B%B8"), {200, page, {}});
    // Hong Kong Chinese is served by the Taiwanese page.
    EXPECT_EQ(Lookup("書", "MLS_ChineseHongKong", "MLS_English"),
              std::optional<std::string>("<p>書 book</p><span>end</span>"));
    // The full page that gave a result above follows the notice here, so the empty answer can come
    // only from the notice text.
    server_.Route(TwPath("x"), {200, "<html><body>無法找到符合的結果" + page + "</body></html>", {}});
    EXPECT_FALSE(Lookup("x", "MLS_English", "MLS_ChineseTraditional"));
    // A left column without the surrounding cols element gives no result.
    server_.Route(TwPath("y"), {200, "<html><body><div id=\"left\">no columns</div></body></html>", {}});
    EXPECT_FALSE(Lookup("y", "MLS_ChineseTraditional(Landscape)", "MLS_English"));
}

TEST_F(YahooEngineTest, UnroutedPairsAreRefused) {
    // Hong Kong Chinese is accepted as the source in TaiwanesePage but refused here as the target,
    // so the order within a pair matters.
    const char* const pairs[][2] = {
        {"MLS_English", "MLS_ChineseHongKong"},
        {"MLS_English", "MLS_German"},
        {"MLS_ChineseSimplified", "MLS_English"},
    };
    for (const auto& pair : pairs) {
        KDErrorRef error;
        EXPECT_FALSE(Lookup("w", pair[0], pair[1], &error));
        // An ASSERT, because the lines below dereference the error.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), 2);
        EXPECT_EQ(error->localizedFailureReason(), "Parameter Invalidity");
        const auto& info = error->userInfo();
        auto it = info.find(lexiscope::foundation::kNSErrorCustom_Key_Object);
        ASSERT_NE(it, info.end());
        EXPECT_EQ(std::get<std::string>(it->second), "unsupported language");
    }
    // The pair is refused before anything is sent.
    EXPECT_TRUE(RequestLines().empty());
}

TEST_F(YahooEngineTest, QueryTextIsOneEscapedComponent) {
    // Left unescaped, the & would end the p parameter and the # would start a fragment. The space
    // becomes %20, not a plus sign.
    server_.Route(JpPath("a%26p%3Db%23c%20d"), {200, Section("DSm1", "ok"), {}});
    EXPECT_EQ(Lookup("a&p=b#c d", "MLS_English", "MLS_Japanese"), std::optional<std::string>(Section("DSm1", "ok")));
    ASSERT_EQ(RequestLines().size(), 1u);
    EXPECT_EQ(RequestLines()[0], "GET " + JpPath("a%26p%3Db%23c%20d") + " HTTP/1.1");
}

TEST_F(YahooEngineTest, UnreachableHostSendsNothing) {
    NetworkDown();
    KDErrorRef error;
    EXPECT_FALSE(Lookup("w", "MLS_English", "MLS_Japanese", &error));
    ASSERT_TRUE(error);
    // Code 3 sets a network failure apart from the invalid parameters reported as 2.
    EXPECT_EQ(error->code(), 3);
    EXPECT_TRUE(RequestLines().empty());
}

TEST_F(YahooEngineTest, AddressChoosesThePageByCode) {
    const auto jp = Engine::dictionaryURLWithString(std::string("x"), std::string("MLS_English"),
                                                    std::string("MLS_Japanese"), nullptr);
    EXPECT_EQ(jp, std::optional<std::string>("http://" + Host() + JpPath("x")));
    // The code zh-TW is accepted next to the MLS_ names and leads to the Taiwanese path.
    const auto tw = Engine::dictionaryURLWithString(std::string("x"), std::string("zh-TW"),
                                                    std::string("MLS_English"), nullptr);
    EXPECT_EQ(tw, std::optional<std::string>("http://" + Host() + TwPath("x")));
    KDErrorRef error;
    // A missing source language gives the same code as an unsupported pair.
    EXPECT_FALSE(Engine::dictionaryURLWithString(std::string("x"), std::nullopt, std::string("MLS_English"), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 2);
}

}  // namespace
