// Engine base classes: property-list queries, the styled result page with its
// missing-fragment errors, and the committed engine resources.
#include "app/dictionary/base_dictionary_translation_engine.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/dictionary/online_base_dictionary_translation_engine.h"
#include "platform/bundle.h"
#include "tests/platform/temp_folder.h"

using namespace lexiscope::dictionary;
using lexiscope::foundation::KDError;
using lexiscope::foundation::KDErrorRef;
using lexiscope::platform::Bundle;
using lexiscope::testing::TempFolder;

namespace {

// Wraps key and value pairs in an XML property-list envelope whose root is a dictionary. The body
// is pasted in as it stands, so a caller must escape markup itself, as the no-result text in SetUp
// does.
std::string Plist(const std::string& dictBody) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" + dictBody + "</dict></plist>";
}

// The gaps in this list are deliberate inputs: MLS_Thai is a source without a target key,
// MLS_French is a source for translation but not for the dictionary, and MLS_Odd has an integer
// where a code text is expected. The query tests expect none for such lookups, so filling a gap
// here breaks them.
const char* const kTestPlist =
    "<key>DictionaryFromLanguages</key><dict>"
    "  <key>MLS_English</key><dict><key>DictionaryToLanguages</key>"
    "    <array><string>MLS_German</string><string>MLS_Japanese</string></array></dict>"
    "  <key>MLS_German</key><dict><key>DictionaryToLanguages</key><array><string>MLS_English</string></array></dict>"
    "  <key>MLS_Thai</key><dict></dict>"
    "</dict>"
    "<key>TranslationFromLanguages</key><dict>"
    "  <key>MLS_French</key><dict><key>TranslationToLanguages</key><array><string>MLS_Dutch</string></array></dict>"
    "</dict>"
    "<key>TextToSpeechLanguages</key><array><string>MLS_English</string><string>MLS_Greek</string></array>"
    "<key>Code</key><dict><key>MLS_English</key><string>en</string><key>MLS_Hebrew</key><string>iw</string>"
    "  <key>MLS_Odd</key><integer>3</integer></dict>";

// Turns the engine's virtual hooks into plain fields, so a test can change a file name or the
// special flag between calls. Set plistName before the first successful query, because a property
// list is kept once it has loaded.
class TestEngine : public OnlineBaseDictionaryTranslationEngine {
public:
    std::string className() const override { return "TestEngine"; }
    std::optional<std::string> fileNameOfPlist() const override { return plistName; }
    std::string dictionaryHTMLHeaderFileName() const override { return header; }
    bool isSpecialDictionary() const override { return special; }
    bool special = false;
    std::string dictionaryHTMLBodyFileName() const override { return body; }
    std::optional<std::string> plistName = "TestEngine";
    std::string header = kDefaultHTMLHeaderFileName;
    std::string body = kDefaultHTMLBodyFileName;
};

class EngineBaseTest : public ::testing::Test {
protected:
    // Members are constructed before SetUp runs, so bundle_ already exists when these files are
    // written. The tests depend on files being found at query time and not from a listing made
    // with the bundle.
    void SetUp() override {
        TempFolder::Write(dir_ / "TestEngine.plist", Plist(kTestPlist));
        TempFolder::Write(dir_ / "Header_Default.html", "<head><title>t</title></head>");
        // This fragment passes through the format filling, hence the doubled percent sign:
        // width:100%% comes out as width:100%, and the slot takes the result text.
        TempFolder::Write(dir_ / "BodyDictionary_Default.html", "<body><div class=\"r\" style=\"width:100%%\">%@</div>");
        TempFolder::Write(dir_ / "Header_Other.html", "<head>other</head>");
        TempFolder::Write(dir_ / "BodyDictionary_Other.html", "<body class=\"other\">%@");
        TempFolder::Write(dir_ / "Footer.html", "<p class=\"f\">%@</p></body>");
        // The XML value decodes to a text with real angle brackets. The expected pages show them
        // as entities again, so the localised text is escaped just like a plain translation.
        TempFolder::Write(dir_ / "en.lproj/KDDictionaryTranslationController.strings",
                          Plist("<key>MLS_DictionaryNoResult</key><string>No result &lt;here&gt;</string>"));
        // The engine receives a raw pointer while bundle_ keeps the ownership, so the bundle has
        // to outlive the engine's queries.
        engine_.setBundle(bundle_.get());
    }
    // The order of these three members matters. bundle_ needs dir_.path() when it is constructed,
    // and destruction runs backwards: first the engine, then the bundle it was given, then the
    // folder.
    TempFolder dir_;
    std::unique_ptr<Bundle> bundle_ = std::make_unique<Bundle>(dir_.path(), std::vector<std::string>{"en"});
    TestEngine engine_;
};

TEST_F(EngineBaseTest, LanguageQueriesFollowThePropertyList) {
    using List = std::vector<std::string>;
    // MLS_Thai counts as a source although its entry is empty, because sources are the keys of the
    // table. The comparison is ordered; file order and alphabetical order coincide here.
    EXPECT_EQ(*engine_.supportDictionaryFromLanguages(), (List{"MLS_English", "MLS_German", "MLS_Thai"}));
    EXPECT_EQ(*engine_.supportDictionaryToLanguagesWithFromLanguage("MLS_English"), (List{"MLS_German", "MLS_Japanese"}));
    EXPECT_FALSE(engine_.supportDictionaryToLanguagesWithFromLanguage("MLS_Thai"));     // no target list
    EXPECT_FALSE(engine_.supportDictionaryToLanguagesWithFromLanguage("MLS_Korean"));   // no such source
    EXPECT_EQ(*engine_.supportTranslationFromLanguages(), List{"MLS_French"});
    EXPECT_EQ(*engine_.supportTranslationToLanguagesWithFromLanguage("MLS_French"), List{"MLS_Dutch"});
    // The dictionary and translation tables are separate: MLS_English is a dictionary source
    // above, yet it has no entry in the translation table and so gives none.
    EXPECT_FALSE(engine_.supportTranslationToLanguagesWithFromLanguage("MLS_English"));
    EXPECT_EQ(*engine_.supportTextToSpeechLanguages(), (List{"MLS_English", "MLS_Greek"}));
    EXPECT_EQ(engine_.codeWithLanguage("MLS_Hebrew"), "iw");
    EXPECT_FALSE(engine_.codeWithLanguage("MLS_Klingon"));
    EXPECT_FALSE(engine_.codeWithLanguage("MLS_Odd"));  // not a text
    EXPECT_FALSE(engine_.codeWithLanguage(std::nullopt));
}

// Two ways to have no list, no file name at all and a name without a file, must look the same to a
// caller: a null dictionary and none from the queries, with no exception.
TEST_F(EngineBaseTest, WithoutPropertyListEveryQueryIsNone) {
    TestEngine unnamed;
    unnamed.plistName = std::nullopt;
    unnamed.setBundle(bundle_.get());
    TestEngine missing;
    missing.plistName = "NoSuchEngine";
    missing.setBundle(bundle_.get());
    for (TestEngine* e : {&unnamed, &missing}) {
        EXPECT_EQ(e->engineDictionary(), nullptr);
        EXPECT_FALSE(e->supportDictionaryFromLanguages());
        EXPECT_FALSE(e->supportDictionaryToLanguagesWithFromLanguage("MLS_English"));
        EXPECT_FALSE(e->supportTranslationFromLanguages());
        EXPECT_FALSE(e->supportTextToSpeechLanguages());
        EXPECT_FALSE(e->codeWithLanguage("MLS_English"));
    }
    // The base class itself names no property list, so it has no engine name either and does not
    // count as special.
    EXPECT_FALSE(BaseDictionaryTranslationEngine::sharedInstance().fileNameOfPlist());
    EXPECT_FALSE(BaseDictionaryTranslationEngine::sharedInstance().engineName());
    EXPECT_FALSE(BaseDictionaryTranslationEngine::sharedInstance().isSpecialDictionary());
}

TEST_F(EngineBaseTest, FailedLoadIsRetriedAndALoadedListIsKept) {
    TestEngine late;
    late.plistName = "LateEngine";
    late.setBundle(bundle_.get());
    // Well-formed XML with an array at the root. The load has to reject it by type, and must not
    // remember the failure, or the corrected file written next would go unnoticed.
    TempFolder::Write(dir_ / "LateEngine.plist", "<plist><array/></plist>");  // not a dictionary
    EXPECT_EQ(late.engineDictionary(), nullptr);
    TempFolder::Write(dir_ / "LateEngine.plist", Plist("<key>Code</key><dict><key>MLS_English</key><string>en</string></dict>"));
    EXPECT_EQ(late.codeWithLanguage("MLS_English"), "en");
    // The file now says EN, so the answer en in the next check can come only from the list already
    // in memory. An edited property list has no effect on an engine that has loaded its own.
    TempFolder::Write(dir_ / "LateEngine.plist", Plist("<key>Code</key><dict><key>MLS_English</key><string>EN</string></dict>"));
    EXPECT_EQ(late.codeWithLanguage("MLS_English"), "en");  // loaded once and kept
}

TEST_F(EngineBaseTest, StyledPageFromDictionaryTranslationOrNoResult) {
    // The html tags around the page come from the assembly, since no fragment holds them. Header
    // and body follow, with 100%% from the body file already reduced to 100%.
    const std::string head = "<html><head><title>t</title></head><body><div class=\"r\" style=\"width:100%\">";
    // The footer's slot is filled with empty text, which leaves an empty paragraph. The closing
    // body tag belongs to Footer.html, not to the body fragment.
    const std::string tail = "</div><p class=\"f\"></p></body></html>";
    struct Case {
        std::optional<std::string> dictionary, translation;
        std::string inserted;
    };
    // The rows fix the order of choice: a non-empty dictionary result, then a non-empty
    // translation, then the no-result text. Empty and none count alike, so row two skips the empty
    // dictionary text and inserts the translation, with its ampersand and angle brackets turned
    // into entities.
    const Case cases[] = {
        {"<b>house</b> n.", "Haus", "<b>house</b> n."},               // the HTML fragment as it is
        {"", "Haus & <Hof>", "Haus &amp; &lt;Hof&gt;"},               // plain text escaped
        {std::nullopt, "it's \"so\"", "it&#39;s &quot;so&quot;"},
        {std::nullopt, "", "No result &lt;here&gt;"},                  // the localised no-result text
        {"", std::nullopt, "No result &lt;here&gt;"},
    };
    for (const Case& c : cases) {
        KDErrorRef error;
        const std::optional<std::string> page =
            engine_.styledHTMLResultWithDictionaryResult(c.dictionary, c.translation, "MLS_English", "MLS_German", &error);
        // Has to be an ASSERT, because the next line dereferences the page.
        ASSERT_TRUE(page) << c.inserted;
        EXPECT_EQ(*page, head + c.inserted + tail);
        EXPECT_EQ(error, nullptr);
    }
}

TEST_F(EngineBaseTest, UserDictionaryTranslationIsAFragmentToo) {
    // A user dictionary answers both requests with HTML fragments: a page
    // made from its translation result keeps the markup.
    const std::string head = "<html><head><title>t</title></head><body><div class=\"r\" style=\"width:100%\">";
    const std::string tail = "</div><p class=\"f\"></p></body></html>";
    // The flag is consulted on each call, so flipping it on the same engine switches the treatment
    // without a new setup. The empty dictionary text below forces the choice onto the translation
    // result.
    engine_.special = true;
    EXPECT_TRUE(engine_.translationResultIsHTML());
    EXPECT_EQ(engine_.styledHTMLResultWithDictionaryResult("", "house<br>", std::nullopt, std::nullopt, nullptr),
              head + "house<br>" + tail);
    engine_.special = false;
    EXPECT_FALSE(engine_.translationResultIsHTML());
    // Same input as above with the flag off: the br tag is now plain text, and its brackets become
    // entities.
    EXPECT_EQ(engine_.styledHTMLResultWithDictionaryResult("", "house<br>", std::nullopt, std::nullopt, nullptr),
              head + "house&lt;br&gt;" + tail);
}

TEST_F(EngineBaseTest, EnginesNameTheirOwnFragments) {
    // Fragment names carry no extension: Header_Other finds Header_Other.html. The footer has no
    // override here, so the same Footer.html closes both kinds of page.
    engine_.header = "Header_Other";
    engine_.body = "BodyDictionary_Other";
    EXPECT_EQ(engine_.styledHTMLResultWithDictionaryResult("x", std::nullopt, std::nullopt, std::nullopt, nullptr),
              "<html><head>other</head><body class=\"other\">x<p class=\"f\"></p></body></html>");
    EXPECT_EQ(BaseDictionaryTranslationEngine::sharedInstance().dictionaryHTMLHeaderFileName(), "Header_Default");
    EXPECT_EQ(BaseDictionaryTranslationEngine::sharedInstance().dictionaryHTMLBodyFileName(), "BodyDictionary_Default");
}

TEST_F(EngineBaseTest, MissingFragmentGivesNoneAndCode1) {
    struct Case {
        const char* removed;
        const char* detail;
    };
    // Removed files stay removed, so the rows also prove the order of the checks. In round two the
    // footer is missing as well, yet the body is reported; in round three all are gone and the
    // header is reported. Reordering the rows would break the expected details, which are fixed
    // texts and not built from the file names.
    const Case cases[] = {
        {"Footer.html", "footer html not found"},
        {"BodyDictionary_Default.html", "bodyDictionaryName.html not found"},
        {"Header_Default.html", "headerHTML not found"},
    };
    for (const Case& c : cases) {  // each removal leaves the later fragments in place
        std::remove((dir_ / c.removed).c_str());
        // An error already in the slot is replaced: the page assembly always writes its own.
        KDErrorRef error = KDError::errorWithDomain("Earlier", 9, 1, std::string("earlier"), std::nullopt);
        EXPECT_FALSE(engine_.styledHTMLResultWithDictionaryResult("x", "y", std::nullopt, std::nullopt, &error))
            << c.removed;
        ASSERT_NE(error, nullptr);
        // The domain is the engine's className(), so an error can be traced to the engine that
        // failed.
        EXPECT_EQ(error->domain(), "TestEngine");
        EXPECT_EQ(error->code(), 1);
        EXPECT_EQ(error->localizedFailureReason(), "Operation Failed");
        const auto& object = error->userInfo().at(lexiscope::foundation::kNSErrorCustom_Key_Object);
        EXPECT_EQ(std::get<std::string>(object), c.detail);
        // Without an error slot the failure still has to come back as none and not write through
        // the null pointer.
        EXPECT_FALSE(engine_.styledHTMLResultWithDictionaryResult("x", "y", std::nullopt, std::nullopt, nullptr));
    }
}

TEST(FillFormatTest, PercentSequences) {
    struct Case {
        const char* format;
        const char* argument;
        const char* filled;
    };
    // The format is read once from left to right. In the row with two percent signs and an at
    // sign, the pair is consumed first and gives one percent sign, so the at sign is left as
    // ordinary text and the argument is not used. A single percent sign at the end is copied.
    const Case cases[] = {
        {"<p>%@</p>", "a%@b", "<p>a%@b</p>"},  // the argument is not scanned again
        {"100%% %@", "x", "100% x"},
        {"%@-%@", "x", "x-"},                  // a second slot takes the empty text
        {"%d %s %", "x", "%d %s %"},           // other sequences stay as they are
        {"%%@", "x", "%@"},
        {"", "x", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FillFormat(c.format, c.argument), c.filled) << c.format;
}

// The committed bundle resources beside the test binary.
TEST(EngineResourcesTest, CommittedPageFragmentsAssembleAPage) {
    // No bundle is set on the shared instance, so this exercises its own default lookup. The error
    // is kept to explain a failed assertion below.
    KDErrorRef error;
    const std::optional<std::string> page = OfflineBaseDictionaryTranslationEngine::sharedInstance()
        .styledHTMLResultWithDictionaryResult(std::nullopt, "Haus", "MLS_English", "MLS_German", &error);
    ASSERT_TRUE(page) << (error ? error->detailDescription() : "");
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. The closing tag is compared through the last seven characters, its exact length.
    EXPECT_EQ(page->rfind("<html>", 0), 0u);
    EXPECT_NE(page->find("Haus"), std::string::npos);
    EXPECT_EQ(page->substr(page->size() - 7), "</html>");
    EXPECT_EQ(page->find("%@"), std::string::npos);
    const std::string noResult =
        *OfflineBaseDictionaryTranslationEngine::sharedInstance().styledHTMLResultWithDictionaryResult(
            std::nullopt, std::nullopt, std::nullopt, std::nullopt, nullptr);
    EXPECT_NE(noResult.find("No result"), std::string::npos);

    // Varies just the two fragment names, so the loop can try committed pairs without the engines
    // that use them. A header and body need not share a suffix, as the second pair shows.
    class Named : public OnlineBaseDictionaryTranslationEngine {
    public:
        Named(std::string header, std::string body) : header_(std::move(header)), body_(std::move(body)) {}
        std::string dictionaryHTMLHeaderFileName() const override { return header_; }
        std::string dictionaryHTMLBodyFileName() const override { return body_; }
        std::string header_, body_;
    };
    for (auto [header, body] : {std::pair{"Header_Google", "BodyDictionary_Google"},
                                std::pair{"Header_YahooTW", "BodyDictionary_Yahoo"}}) {
        Named engine(header, body);
        const std::optional<std::string> styled =
            engine.styledHTMLResultWithDictionaryResult("<b>entry</b>", std::nullopt, std::nullopt, std::nullopt, nullptr);
        ASSERT_TRUE(styled) << header;
        EXPECT_NE(styled->find("<b>entry</b>"), std::string::npos);
    }
}

TEST(EngineResourcesTest, CommittedPropertyListsHaveTheEngineLists) {
    // Supplies a property-list name and nothing else; the queries under test are the inherited
    // ones, reading the committed file.
    class Listed : public OnlineBaseDictionaryTranslationEngine {
    public:
        explicit Listed(std::string name) : name_(std::move(name)) {}
        std::optional<std::string> fileNameOfPlist() const override { return name_; }
        std::string name_;
    };
    using List = std::vector<std::string>;
    // Makes the checks independent of list order and meets the precondition of std::binary_search.
    // None becomes an empty list, so a check that must tell the two apart has to query the engine
    // directly.
    auto sorted = [](std::optional<List> list) {
        List l = list.value_or(List{});
        std::sort(l.begin(), l.end());
        return l;
    };

    // Yahoo: the language pairs its two dictionary pages serve, and codes that choose the page.
    Listed yahoo("YahooEngine");
    EXPECT_EQ(sorted(yahoo.supportDictionaryFromLanguages()),
              (List{"MLS_ChineseHongKong", "MLS_ChineseTraditional", "MLS_English", "MLS_Japanese"}));
    EXPECT_EQ(sorted(yahoo.supportDictionaryToLanguagesWithFromLanguage("MLS_English")),
              (List{"MLS_ChineseTraditional", "MLS_Japanese"}));
    // A language may be its own target: MLS_Japanese appears in the list for MLS_Japanese.
    EXPECT_EQ(sorted(yahoo.supportDictionaryToLanguagesWithFromLanguage("MLS_Japanese")),
              (List{"MLS_English", "MLS_Japanese"}));
    // The variant suffix disappears in the code, so both forms of the language lead to the same
    // page.
    EXPECT_EQ(yahoo.codeWithLanguage("MLS_Japanese(Portrait)"), "MLS_Japanese");
    EXPECT_EQ(yahoo.codeWithLanguage("MLS_English"), "MLS_English");
    // Asked without the sorting helper, which would hide the difference between a missing table
    // and an empty one.
    EXPECT_FALSE(yahoo.supportTranslationFromLanguages());

    // Google and the default online engine: service codes of the language table.
    for (const char* name : {"GoogleEngine", "DefaultOnlineEngine"}) {
        Listed google(name);
        EXPECT_EQ(google.codeWithLanguage("MLS_Hebrew"), "iw") << name;
        EXPECT_EQ(google.codeWithLanguage("MLS_ChineseSimplified(Portrait)"), "zh-CN") << name;
        const List from = sorted(google.supportDictionaryFromLanguages());
        EXPECT_TRUE(std::binary_search(from.begin(), from.end(), "MLS_English")) << name;
        EXPECT_TRUE(std::binary_search(from.begin(), from.end(), "MLS_Japanese")) << name;
        // The code table accepts a variant with a suffix, as the Portrait row above shows, but the
        // list of sources leaves this Landscape variant out.
        EXPECT_FALSE(std::binary_search(from.begin(), from.end(), "MLS_Japanese(Landscape)")) << name;
        const List to = sorted(google.supportTranslationToLanguagesWithFromLanguage("MLS_English"));
        EXPECT_TRUE(std::binary_search(to.begin(), to.end(), "MLS_German")) << name;
        EXPECT_FALSE(std::binary_search(to.begin(), to.end(), "MLS_English")) << name;
    }

    // Baidu: its own codes, "jp" and "th" among them.
    Listed baidu("BaiduEngine");
    EXPECT_EQ(baidu.codeWithLanguage("MLS_Japanese(Landscape)"), "jp");
    EXPECT_EQ(baidu.codeWithLanguage("MLS_Thai"), "th");
    EXPECT_EQ(baidu.codeWithLanguage("MLS_ChineseSimplified"), "zh");
    const List baiduTo = sorted(baidu.supportDictionaryToLanguagesWithFromLanguage("MLS_English"));
    EXPECT_TRUE(std::binary_search(baiduTo.begin(), baiduTo.end(), "MLS_ChineseSimplified"));

    // System speech: the languages with a voice locale.
    Listed apple("AppleEngine");
    // Here a Portrait variant is listed under its own name, so a caller has to look up the full
    // name including the suffix.
    const List speech = sorted(apple.supportTextToSpeechLanguages());
    EXPECT_TRUE(std::binary_search(speech.begin(), speech.end(), "MLS_English"));
    EXPECT_TRUE(std::binary_search(speech.begin(), speech.end(), "MLS_Japanese(Portrait)"));
    EXPECT_FALSE(std::binary_search(speech.begin(), speech.end(), "MLS_Vietnamese"));
}

}  // namespace
