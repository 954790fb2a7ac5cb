// The Baidu engine against a server on 127.0.0.1 serving JSON answers written
// here, and its parser on answers given directly.
#include "app/dictionary/baidu_dictionary_translation_engine.h"

#include <gtest/gtest.h>

#include "app/dictionary/online_engine_tools.h"
#include "app/foundation/kd_error.h"
#include "tests/app/dictionary/online_engine_fixture.h"

using namespace lexiscope::dictionary;
using lexiscope::foundation::KDErrorRef;
using lexiscope::testing::LocalHttpServer;
using lexiscope::testing::OnlineEngineTest;
using lexiscope::testing::PartNotifications;

namespace {

using Engine = BaiduDictionaryTranslationEngine;

// Builds the exact request target the server is routed by, so the order of the parameters counts.
// The query must be passed in already percent-escaped.
std::string Path(const std::string& from, const std::string& to, const std::string& escapedQuery) {
    return "/v2transapi?from=" + from + "&to=" + to + "&query=" + escapedQuery + "&translatetype=realtime";
}

// Its values differ from those of the second symbol, so any of them in the page would show that
// the wrong symbol was chosen.
const char* const kSymbolFirst =
    R"({"word_symbol":"one","ph_en":"w1","parts":[{"part":"n.","means":["first"]}]})";
// Covers the variants the parser must accept: a meaning as a plain string or as an object with
// "word_mean", and the word class under "part" or "part_name". The apostrophe and the script tag
// check the escaping.
const char* const kSymbolSecond =
    R"({"ph_en":"həˈləu","ph_am":"he'lo","parts":[{"part":"int.","means":["hi",{"word_mean":"greeting"}]},)"
    R"({"part_name":"n.","means":["<script>x</script>"]}]})";

std::string SimpleMeansAnswer() {
    // Starting with a std::string makes the following + operators join strings; two plain literals
    // cannot be added. In "exchange", the empty "word_third" must produce no entry.
    return std::string(R"({"trans_result":{"from":"en","to":"zh","data":[{"dst":"你好"}]},)") +
           R"("dict_result":{"simple_means":{"word_name":"hello","symbols":[)" + kSymbolFirst + "," + kSymbolSecond +
           R"(],"exchange":{"word_pl":["hellos"],"word_third":"","word_past":["helloed"]}}}})";
}

class BaiduEngineTest : public OnlineEngineTest {
protected:
    // The common set-up runs first; then the Baidu host setting is pointed at the local server, so
    // the engine's requests go there and not to the public service.
    void SetUp() override {
        OnlineEngineTest::SetUp();
        PointAtServer(kBaiduHostSettingKey);
    }
};

TEST_F(BaiduEngineTest, SimpleMeansShowTheLastSymbolWithEscapedValues) {
    server_.Route(Path("en", "zh", "hello"), {200, SimpleMeansAnswer(), {}});
    KDErrorRef error;
    const std::optional<std::string> html =
        Engine::dictionaryWithString(std::string("hello"), std::string("MLS_English"),
                                     std::string("MLS_ChineseSimplified"), &error);
    ASSERT_TRUE(html) << (error ? error->description() : "");
    // How the answer becomes the page: "ph_en" is labelled 英 and "ph_am" 美, each in square
    // brackets; every meaning is followed by a separator, the last one too; the apostrophe becomes
    // &#39; and the script tag turns into plain text. The exchange line shows only the plural and
    // the past form, as the third-person value is empty.
    const std::string expected =
        "<div class=\"output-mod dictionary-wrap\"><div class=\"simple-dict\"><div class=\"output-bd\">"
        "<div class=\"dictionary-output\">"
        "<div class=\"dictionary-title clearfix\"><h3 class=\"strong\">hello</h3>"
        "<div class=\"dictionary-spell\">"
        "<span class=\"phonetic-transcription\"><span>[英]</span><b>[həˈləu]</b></span>"
        "<span class=\"phonetic-transcription\"><span>[美]</span><b>[he&#39;lo]</b></span></div></div>"
        "<div class=\"dictionary-comment\"><p><b>int.</b><span>hi</span>;&nbsp;<span>greeting</span>;&nbsp;</p>"
        "<p><b>n.</b><span>&lt;script&gt;x&lt;/script&gt;</span>;&nbsp;</p></div>"
        "</div>"
        "<div class=\"dictionary-exchange\"><span>复数：hellos</span><span>过去式：helloed</span></div>"
        "</div><div class=\"output-hd clearfix\"><div class=\"output-tip\">以上结果来自<a href=\"http://www.iciba.com/\">"
        "金山词霸</a></div></div></div></div>";
    EXPECT_EQ(*html, expected);
    EXPECT_EQ(html->find("[one]"), std::string::npos);  // the first symbol is not shown
}

TEST_F(BaiduEngineTest, TranslatedLinesWithoutDictResultAreTheDictionaryResult) {
    server_.Route(Path("en", "zh", "a%20b"),
                  {200, R"({"trans_result":{"from":"en","to":"zh","data":[{"dst":"甲<b>"},{"dst":"乙%41"}]}})", {}});
    const std::optional<std::string> html = Engine::dictionaryWithString(
        std::string("a b"), std::string("MLS_English"), std::string("MLS_ChineseSimplified"), nullptr);
    // The two lines are joined by a newline, markup is escaped and percent escapes are decoded, so
    // "乙%41" comes out as "乙A".
    EXPECT_EQ(html, std::optional<std::string>("甲&lt;b&gt;\n乙A"));
}

TEST_F(BaiduEngineTest, ArabicTargetIsWrappedRightToLeft) {
    server_.Route(Path("en", "ara", "book"),
                  {200, R"({"trans_result":{"from":"en","to":"ara","data":[{"dst":"كتاب"}]}})", {}});
    // The service code for Arabic is "ara", as the route shows. The same answer is used for both
    // calls, so the wrapper comes from the dictionary path and not from the server.
    EXPECT_EQ(Engine::dictionaryWithString(std::string("book"), std::string("MLS_English"), std::string("MLS_Arabic"),
                                           nullptr),
              std::optional<std::string>("<div dir='rtl'>كتاب</div>"));
    // Translations are not wrapped.
    EXPECT_EQ(Engine::translationWithString(std::string("book"), std::string("MLS_English"),
                                            std::string("MLS_Arabic"), nullptr),
              std::optional<std::string>("كتاب"));
}

// This answer holds both layouts. "voice" and "content" are used, while the "never" under
// "simple_means" must not appear in the page.
TEST_F(BaiduEngineTest, ThaiSourceReadsTheVoiceAndContentLayout) {
    server_.Route(Path("th", "en", "%E0%B8%81"),
                  {200,
                   R"({"trans_result":{"from":"th","to":"en","data":[{"dst":"x"}]},"dict_result":{"src":"ก",)"
                   R"("voice":[{"phonic":"kɔ̀ɔ"},{"en_phonic":"k"}],)"
                   R"("content":[{"mean":[{"pre":"n.","cont":{"chicken":0,"<i>":0}}]}],)"
                   R"("simple_means":{"symbols":[{"ph_en":"never"}]}}})",
                   {}});
    const std::optional<std::string> html =
        Engine::dictionaryWithString(std::string("ก"), std::string("MLS_Thai"), std::string("MLS_English"), nullptr);
    // The title comes from "src". "phonic" is shown bare, "en_phonic" with the 英 label. The words
    // are the keys of "cont", their values are ignored, and they keep the order of the answer:
    // sorting would put "<i>" before "chicken". The separator has a space that the other layout
    // lacks, and the footer has no source link.
    const std::string expected =
        "<div class=\"output-mod dictionary-wrap\"><div class=\"simple-dict\"><div class=\"output-bd\">"
        "<div class=\"dictionary-output\"><div class=\"dictionary-title clearfix\"><h3 class=\"strong\">ก</h3>"
        "<div class=\"dictionary-spell\"><span class=\"phonetic-transcription\"><span>kɔ̀ɔ</span></span>"
        "<span class=\"phonetic-transcription\"><span>[英]</span><b>k</b></span></div></div>"
        "<div class=\"dictionary-comment\"><p><b>n.</b><span>chicken</span>; &nbsp;<span>&lt;i&gt;</span>; &nbsp;</p>"
        "</div></div></div><div class=\"output-hd clearfix\"></div></div></div>";
    EXPECT_EQ(html, std::optional<std::string>(expected));
}

// The characters & = # + have a meaning in an address. Unescaped, "&to=de" would add a second
// target language and "#" would cut off the rest, so they must travel as %26, %3D, %23 and %2B.
TEST_F(BaiduEngineTest, QueryTextIsOneEscapedComponent) {
    server_.Route(Path("en", "zh", "a%26to%3Dde%23x%2By"),
                  {200, R"({"trans_result":{"data":[{"dst":"ok"}]}})", {}});
    EXPECT_EQ(Engine::translationWithString(std::string("a&to=de#x+y"), std::string("MLS_English"),
                                            std::string("MLS_ChineseSimplified"), nullptr),
              std::optional<std::string>("ok"));
    // One request for one short text; the line is then compared as the server received it, which
    // shows that nothing was escaped twice.
    ASSERT_EQ(RequestLines().size(), 1u);
    EXPECT_EQ(RequestLines()[0], "GET " + Path("en", "zh", "a%26to%3Dde%23x%2By") + " HTTP/1.1");
}

TEST_F(BaiduEngineTest, BadAnswersGiveNothing) {
    struct Case {
        const char* name;
        LocalHttpServer::Reply reply;
    };
    // A valid answer, reused below so that the cut, the excess length or the status is what makes
    // the case fail.
    const std::string good = R"({"trans_result":{"data":[{"dst":"ok"}]}})";
    std::string deep;
    // Opens forty nested objects and closes them again below, so the text is well formed and
    // unusual only in its depth.
    for (int i = 0; i < 40; ++i) deep += "{\"a\":";
    deep += "1";
    for (int i = 0; i < 40; ++i) deep += "}";
    // Cutting three characters removes the closing "]}}". In the "too long" case the leading
    // spaces are legal JSON, so only the size, one byte over the limit before the answer even
    // begins, speaks against it.
    const Case cases[] = {
        {"html", {200, "<html>busy</html>", {}}},
        {"truncated", {200, good.substr(0, good.size() - 3), {}}},
        {"empty", {200, "", {}}},
        {"too deep", {200, deep, {}}},
        {"too long", {200, std::string(kMaxOnlineAnswerBytes + 1, ' ') + good, {}}},
        {"status 500", {500, good, {}}},
    };
    for (const Case& c : cases) {
        // The path is the same for every case; routing it again replaces the reply of the case
        // before.
        server_.Route(Path("en", "zh", "w"), c.reply);
        EXPECT_FALSE(Engine::dictionaryWithString(std::string("w"), std::string("MLS_English"),
                                                  std::string("MLS_ChineseSimplified"), nullptr))
            << c.name;
        EXPECT_FALSE(Engine::translationWithString(std::string("w"), std::string("MLS_English"),
                                                   std::string("MLS_ChineseSimplified"), nullptr))
            << c.name;
    }
}

TEST_F(BaiduEngineTest, SlowAnswerEndsAtTheTimeOut) {
    LocalHttpServer::Reply slow{200, R"({"trans_result":{"data":[{"dst":"late"}]}})", {}};
    // The body is valid but a minute away, longer than the engine waits, so the test ends at the
    // engine's own time limit.
    slow.delayMs = 60000;
    server_.Route(Path("en", "zh", "w"), slow);
    KDErrorRef error;
    EXPECT_FALSE(Engine::dictionaryWithString(std::string("w"), std::string("MLS_English"),
                                              std::string("MLS_ChineseSimplified"), &error));
    ASSERT_TRUE(error);
    // The same number as NSURLErrorTimedOut, which tells a slow server from an unreachable one,
    // reported with code 3 in the next test.
    EXPECT_EQ(error->code(), -1001);  // timed out
}

// Reachability is asked before anything is sent: the error names the host, and the server sees no
// request at all.
TEST_F(BaiduEngineTest, UnreachableHostSendsNothing) {
    NetworkDown();
    KDErrorRef error;
    EXPECT_FALSE(Engine::dictionaryWithString(std::string("w"), std::string("MLS_English"),
                                              std::string("MLS_ChineseSimplified"), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 3);
    EXPECT_EQ(error->localizedFailureReason(), "Network Failed");
    EXPECT_EQ(std::get<std::string>(error->userInfo().at(lexiscope::foundation::kNSErrorCustom_Key_Object)),
              "cannot reach 127.0.0.1");
    ASSERT_FALSE(fakeReachability_.Queries().empty());
    // The check is given the bare host name, without scheme or path.
    EXPECT_EQ(fakeReachability_.Queries()[0].hostName, "127.0.0.1");
    EXPECT_TRUE(RequestLines().empty());
}

TEST_F(BaiduEngineTest, MissingArgumentsAndCodes) {
    KDErrorRef error;
    EXPECT_FALSE(Engine::dictionaryWithString(std::nullopt, std::string("MLS_English"), std::string("MLS_Thai"), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 2);
    // Cleared so that the next check sees an error made by the second call and not the one left
    // from the first.
    error.reset();
    // A language without a service code: the address cannot be made.
    EXPECT_FALSE(Engine::dictionaryWithString(std::string("w"), std::string("MLS_Klingon"), std::string("MLS_Thai"),
                                              &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 2);
    // Both failures are found while the request is being built, so neither call reaches the
    // server.
    EXPECT_TRUE(RequestLines().empty());
}

// The 450 characters are sent as parts of 201, 201 and 48. Each character takes three bytes in
// UTF-8, so the parts are measured in characters and not in bytes, and no character is split.
TEST_F(BaiduEngineTest, LongTextIsTranslatedPartByPart) {
    std::string text;
    for (int i = 0; i < 450; ++i) text += "字";
    std::string p1, p2, p3;
    for (int i = 0; i < 201; ++i) p1 += "%E5%AD%97";
    // The first two parts are identical, so one route answers both, and "A" is expected twice.
    p2 = p1;
    for (int i = 0; i < 48; ++i) p3 += "%E5%AD%97";
    server_.Route(Path("zh", "en", p1), {200, R"({"trans_result":{"data":[{"dst":"A"}]}})", {}});
    server_.Route(Path("zh", "en", p3), {200, R"({"trans_result":{"data":[{"dst":"B&amp;"}]}})", {}});
    // Must exist before the translation starts, or the notifications of the first parts would be
    // missed.
    PartNotifications notes(kOnlineBaseSubStringTranslateFinishedNotification, kOnlineBaseTranslatedSubStringKey);
    // The parts are joined in order with nothing between them, and the entity in the last one is
    // decoded: "A", "A" and "B&amp;" give "AAB&".
    EXPECT_EQ(Engine::translationWithString(text, std::string("MLS_ChineseSimplified"), std::string("MLS_English"),
                                            nullptr),
              std::optional<std::string>("AAB&"));
    EXPECT_EQ(RequestLines().size(), 3u);
    // One notification per part, in text order, each carrying the decoded translation of that part
    // alone.
    EXPECT_EQ(notes.parts, (std::vector<std::string>{"A", "A", "B&"}));
}

// The parser needs no server. Missing text and broken JSON give no result from either method, and
// so does an empty list of symbols, since there is no last symbol to show.
TEST(BaiduJSONParserTest, ParserProperties) {
    const BaiduJSONParser none(std::nullopt);
    EXPECT_FALSE(none.translatedString());
    EXPECT_FALSE(none.dictionaryString());
    const BaiduJSONParser notJson(std::string("{\"trans_result\":"));
    EXPECT_FALSE(notJson.translatedString());
    EXPECT_FALSE(notJson.dictionaryString());
    const BaiduJSONParser emptySymbols(std::string(R"({"dict_result":{"simple_means":{"symbols":[]}}})"));
    EXPECT_FALSE(emptySymbols.dictionaryString());
    const BaiduJSONParser noParts(std::string(R"({"dict_result":{"simple_means":{"symbols":[{}]}}})"));
    // One empty symbol is already enough for a page; without a word name the title block is left
    // out.
    EXPECT_EQ(noParts.dictionaryString()->find("dictionary-title"), std::string::npos);  // nothing for a title
    const BaiduJSONParser jpEmpty(std::string(R"({"trans_result":{"from":"jp","to":"en"},"dict_result":{}})"));
    // An empty "dict_result" for a Japanese source gives nothing, not an empty page.
    EXPECT_FALSE(jpEmpty.dictionaryString());
}

}  // namespace
