// StarDict engine: the definition formatting rules, and lookups in a
// dictionary folder made by the test (index converted by the engine).
#include "app/dictionary/stardict_engine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/ocr/kd_ocr_controller.h"
#include "tests/app/dictionary/folder_repository.h"
#include "tools/fixtures/stardict_writer.h"

namespace lexiscope::dictionary {
namespace {

using testsupport::BuildStarDictFiles;
using testsupport::ScratchFolder;
using testsupport::StarDictTestEntry;
using testsupport::WriteFileBytes;

// Checks StarDict definitions at two levels: raw definition strings go straight through the
// formatter, and words are looked up by dictionary id in a folder that the fixture writes and
// converts. A lookup needs the folder, its converted index and a living repository, and the later
// tests take away or damage one of these at a time. They tell the failures apart by the returned
// value, empty text or nullopt, and by the reason in the error.
struct FormatCase {
    const char* name;
    std::string definition;
    std::string expected;
};

TEST(StarDictFormatting, DefinitionRules) {
    // Plain text is escaped and each of its lines ends in a break. Tagged text gives a break after
    // each leaf and one more after the whole definition, so two leaves end in two breaks. Tagged
    // text that does not parse leaves just that closing break.
    const FormatCase cases[] = {
        {"word in double angles", "see <<w>>", "see [w]<br>"},
        {"lines", "one\ntwo\nthree", "one<br>two<br>three<br>"},
        {"plain text is escaped", "a < b & \"c\"", "a &lt; b &amp; &quot;c&quot;<br>"},
        {"markup in plain text does not pass", "<script>x</script>", "&lt;script&gt;x&lt;/script&gt;<br>"},
        {"example sentence",
         "<单词解释块><例句><例句原型>He runs.</例句原型></例句></单词解释块>", "He runs.<br><br>"},
        {"tagged with several leaves",
         "<单词解释块><基本词义><单词项><单词原型>run</单词原型><单词音标>rʌn</单词音标></单词项></基本词义></单词解释块>",
         "run<br>rʌn<br><br>"},
        {"CDATA kept as text", "<单词解释块><解释项><![CDATA[a<b]]></解释项></单词解释块>", "a&lt;b<br><br>"},
        {"wordNet wrapping", "<word>cat</word><pos>n</pos>", "cat<br>n<br><br>"},
        {"tagged that does not parse adds nothing", "<单词解释块><a></单词解释块>", "<br>"},
        {"external entity is not loaded",
         "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/hostname\">]><单词解释块>&e;</单词解释块>", "<br><br>"},
    };
    const StarDictDictionaryTranslationEngine& engine = StarDictDictionaryTranslationEngine::sharedInstance();
    for (const FormatCase& c : cases)
        EXPECT_EQ(engine.formattedStarDictResultWithResultArray(std::vector<std::string>{c.definition}), c.expected)
            << c.name;
    EXPECT_EQ(engine.formattedStarDictResultWithResultArray(std::nullopt), "");
    // Definitions are formatted one by one and joined with nothing between them, since each
    // already ends in its own break.
    EXPECT_EQ(engine.formattedStarDictResultWithResultArray(std::vector<std::string>{"a", "b"}), "a<br>b<br>");
}

TEST(StarDictFormatting, NamesAndKind) {
    StarDictDictionaryTranslationEngine& engine = StarDictDictionaryTranslationEngine::sharedInstance();
    EXPECT_EQ(engine.engineName(), "MLS_StarDict");
    EXPECT_TRUE(engine.isSpecialDictionary());
    EXPECT_EQ(engine.className(), "StarDictDictionaryTranslationEngine");
}

class StarDictLookup : public ::testing::Test {
protected:
    // The folder name is the dictionary id, which is how a lookup finds it. The source index has
    // to be on disk before the conversion reads it.
    void SetUp() override {
        const std::string folder = store_.path() + "/" + kId;
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        // "same" stands four times to go one over the three definitions a lookup returns. The
        // explicit length 3 keeps the zero byte inside "a\0b", where a plain literal would end at
        // "a".
        const testsupport::StarDictFiles files = BuildStarDictFiles(
            {{"run", "to move <<fast>>"}, {"Cat", "a pet"}, {"same", "first"}, {"same", "second"},
             {"same", "third"}, {"same", "fourth"}, {"nul", std::string("a\0b", 3)}},
            "Test");
        ASSERT_TRUE(WriteFileBytes(folder + "/source.idx", files.idx));
        ASSERT_TRUE(WriteFileBytes(folder + "/dict.dict", files.dict));
        foundation::KDErrorRef error;
        // Lookups open dict.idx, the converted form; source.idx is only the input of this step.
        ASSERT_TRUE(ocr::KDOCRController::sharedInstance().convertStarDictIdxFile(folder + "/source.idx", folder + "/dict.idx", &error));
    }

    static constexpr const char* kId = "0b7f3e52-3d5c-4b0e-9a55-0c1f2d3e4f50";
    ScratchFolder store_;
    // An optional, so that a test can destroy the repository while the folder stays on disk. It is
    // declared after store_ because its paths come from there.
    std::optional<FolderRepository> repository_{std::in_place, store_.path(), store_.path() + "/lingoes"};
};

TEST_F(StarDictLookup, FindsWordsAndFormats) {
    foundation::KDErrorRef error;
    EXPECT_EQ(StarDictDictionaryTranslationEngine::dictionaryWithString("run", kId, &error), "to move [fast]<br>");
    // The headword is stored as "Cat", so this passes only if case is ignored.
    EXPECT_EQ(StarDictDictionaryTranslationEngine::dictionaryWithString("cat", kId, &error), "a pet<br>");
    // A zero byte inside a definition ends a line just as a newline does.
    EXPECT_EQ(StarDictDictionaryTranslationEngine::dictionaryWithString("nul", kId, &error), "a<br>b<br>");
    EXPECT_EQ(error, nullptr);
    // Four identical headwords: three definitions in index order.
    const std::optional<std::string> same = StarDictDictionaryTranslationEngine::dictionaryWithString("same", kId, &error);
    ASSERT_TRUE(same);
    int count = 0;
    // Each of these definitions is one line and so gives one break, which makes the number of
    // breaks the number of definitions. The step of 4 is the length of the break.
    for (size_t at = 0; (at = same->find("<br>", at)) != std::string::npos; at += 4) ++count;
    EXPECT_EQ(count, 3);
}

TEST_F(StarDictLookup, AbsentWordGivesEmptyTextAndSearchError) {
    foundation::KDErrorRef error;
    // An absent word gives empty text, not nullopt, though an error is set as well; nullopt is
    // what the tests below get when the dictionary cannot be opened.
    EXPECT_EQ(StarDictDictionaryTranslationEngine::dictionaryWithString("dog", kId, &error), "");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->localizedFailureReason(), "error while searching StarDict");
}

TEST_F(StarDictLookup, MissingFolderAndMissingRepository) {
    foundation::KDErrorRef error;
    const std::string other = "11111111-2222-3333-4444-555555555555";
    EXPECT_EQ(StarDictDictionaryTranslationEngine::dictionaryWithString("run", other, &error), std::nullopt);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->localizedFailureReason(),
              "dictionary directory path does not exist:" + store_.path() + "/" + other + "/");

    repository_.reset();
    // Cleared so that the check below cannot pass on the error left by the first lookup.
    error = nullptr;
    EXPECT_EQ(StarDictDictionaryTranslationEngine::dictionaryWithString("run", kId, &error), std::nullopt);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->localizedFailureReason(), "Parameter Invalidity");
}

TEST_F(StarDictLookup, DamagedIndexIsNotOpened) {
    const std::string folder = store_.path() + "/" + kId;
    // Overwrites the good index from SetUp and leaves dict.dict alone, so the refusal comes from
    // the index.
    ASSERT_TRUE(WriteFileBytes(folder + "/dict.idx", "XXXX"));
    foundation::KDErrorRef error;
    EXPECT_EQ(StarDictDictionaryTranslationEngine::dictionaryWithString("run", kId, &error), std::nullopt);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->localizedFailureReason(), "openStarDictFileMappingWithIdxFile failed");
}

}  // namespace
}  // namespace lexiscope::dictionary
