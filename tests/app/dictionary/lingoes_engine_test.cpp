// Lingoes engine: lookups in dictionary folders converted from generated .ld2
// files, the markup rules, and damaged folders refused with their messages.
#include "app/dictionary/lingoes_engine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/dictionary/lingoes_import.h"
#include "app/dictionary/stardict_engine.h"
#include "tests/app/dictionary/folder_repository.h"
#include "tools/fixtures/ld2_writer.h"
#include "tools/fixtures/run_program.h"
#include "tools/fixtures/stardict_writer.h"

namespace lexiscope::dictionary {
namespace {

using testsupport::BuildLd2File;
using testsupport::Ld2TestEntry;
using testsupport::ScratchFolder;
using testsupport::Utf16Le;
using testsupport::WriteFileBytes;

// Each test gets its own scratch store. The lookups take only an id, which the engine resolves to
// a folder directly under the store path.
class LingoesEngineTest : public ::testing::Test {
protected:

    // Converts the entries into the folder of `id`.
    void Import(const std::string& id, const std::vector<Ld2TestEntry>& entries) {
        const std::string ld2 = store_.path() + "/" + id + ".ld2";
        ASSERT_TRUE(WriteFileBytes(ld2, BuildLd2File(entries)));
        const std::string folder = Folder(id);
        // mkdir returns an error for a folder that is already there, so an id can be imported only
        // once in a test.
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        std::string message;
        // A failing ASSERT here leaves only Import, not the test that called it. The streamed
        // message then shows why the conversion refused the file.
        ASSERT_TRUE(LingoesDictionaryTranslationEngine::parseInflatedFileFromLd2File(ld2, folder, &message)) << message;
    }
    // The trailing slash lets callers append a file name directly, and it is also part of the path
    // in the missing-directory message.
    std::string Folder(const std::string& id) const { return store_.path() + "/" + id + "/"; }

    // store_ has to stay declared before repository_, because members are initialised in
    // declaration order and repository_ reads store_.path().
    ScratchFolder store_;
    FolderRepository repository_{store_.path() + "/stardict", store_.path()};
};

// Case is folded on both sides: APPLE finds the stored apple, and zebra finds the stored Zebra. É
// and é differ in a byte outside ASCII, so Émile does not find émile.
TEST_F(LingoesEngineTest, FindsWordsIgnoringAsciiCaseOnly) {
    Import("a", {{"apple", "<g>fruit</g>"}, {"Zebra", "animal"}, {"émile", "name"}, {"be", "verb"}});
    foundation::KDErrorRef error;
    EXPECT_EQ(LingoesDictionaryTranslationEngine::dictionaryWithString("apple", "a", &error), "<strong>fruit</strong>");
    EXPECT_EQ(LingoesDictionaryTranslationEngine::dictionaryWithString("APPLE", "a", &error), "<strong>fruit</strong>");
    EXPECT_EQ(LingoesDictionaryTranslationEngine::dictionaryWithString("zebra", "a", &error), "animal");
    EXPECT_EQ(LingoesDictionaryTranslationEngine::dictionaryWithString("be", "a", &error), "verb");
    EXPECT_EQ(LingoesDictionaryTranslationEngine::dictionaryWithString("émile", "a", &error), "name");
    EXPECT_EQ(LingoesDictionaryTranslationEngine::dictionaryWithString("Émile", "a", &error), std::nullopt);
    // No word of that byte length: none and no error.
    EXPECT_EQ(LingoesDictionaryTranslationEngine::dictionaryWithString("abcdefghijk", "a", &error), std::nullopt);
    // Both misses above left the slot null, so a word that is not found is told apart from a
    // dictionary that cannot be read.
    EXPECT_EQ(error, nullptr);
}

TEST_F(LingoesEngineTest, ReferencedDefinitionsFollowDirectly) {
    // The third field holds positions in this same list: 0 is one and 1 is two. The result is B,
    // then 1, then 2, with no separator.
    Import("r", {{"one", "1"}, {"two", "2"}, {"both", "B", {0, 1}}});
    foundation::KDErrorRef error;
    EXPECT_EQ(LingoesDictionaryTranslationEngine::dictionaryWithString("both", "r", &error), "B12");
}

TEST_F(LingoesEngineTest, Utf16DefinitionsAreDecoded) {
    // The definitions go in as UTF-16LE bytes and must come back as UTF-8. The é makes the check
    // cover more than ASCII letters.
    Import("u", {{"cat", Utf16Le("chat félin")}, {"dog", Utf16Le("chien")}});
    foundation::KDErrorRef error;
    EXPECT_EQ(LingoesDictionaryTranslationEngine::dictionaryWithString("cat", "u", &error), "chat félin");
}

struct MarkupCase {
    std::string raw;
    std::string html;
};

TEST(LingoesMarkup, Rules) {
    // Each row pairs raw markup with the exact output expected. Some tags turn into HTML, some
    // vanish and keep their content, and the link loses its address.
    const MarkupCase cases[] = {
        {"<Ã>small</Ã>", "<span style=\"font-size:8pt;\">small</span>"},
        {"<Å>big</Å>", "<span style=\"font-size:12pt;\">big</span>"},
        {"<J D=\"[?phrases]\">x", "習慣用語: <br>x"},
        {"<J D=\"[?related]\">x", "繼承用法: <br>x"},
        {"a<img src=\"p.png\" />b", "a b"},
        {"a<Ë x />b", "ab"},  // step 1 takes it first
        {"a<Ë n=\"1\" />b", "a b"},
        {"<x K=\"red\">r</x>", "<font color=\"red\">r</font>"},
        {"<Y O=\"http://h/\">l</Y>", "<a>l</a>"},
        {"<![CDATA[t]]>", "t"},
        {"a<n />b<u />c", "a<br />bc"},
        {"<Q>i</Q><ï>j</ï>", "<li>i</li><li>j</li>"},
        {"[?s] x [?a] y", "Synonym: x Antonym: y"},
        {"<Ò>r</Ò><C>c</C><T>t</T>", "<div align=\"right\">r</div>ct"},
        {"<R>p</R><h>e</h><l>s</l>", "<p>p</p><em>e</em><sup>s</sup>"},
        {"<m />x<V/>", "x"},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the streamed raw text tells which
    // row failed.
    for (const MarkupCase& c : cases)
        EXPECT_EQ(LingoesDictionaryTranslationEngine::formattedLingoesResultFromRawResult(c.raw), c.html) << c.raw;
    // A missing raw result stays missing and does not become an empty string.
    EXPECT_EQ(LingoesDictionaryTranslationEngine::formattedLingoesResultFromRawResult(std::nullopt), std::nullopt);
    // One line break separates a from b and one separates b from c. The tags themselves leave
    // nothing behind, and no break trails at the end.
    EXPECT_EQ(LingoesDictionaryTranslationEngine::noHTMLResultFromHTMLResult(std::string("<div>a</div><b>b</b><br />c")),
              "a\nb\nc");
}

// The stages run on one folder and build on each other. The error is set back to null before each
// later lookup, so a message left from the stage before cannot satisfy the check.
TEST_F(LingoesEngineTest, DamagedFoldersAreRefusedWithTheirMessages) {
    Import("d", {{"word", "def"}});
    foundation::KDErrorRef error;
    const std::string folder = Folder("d");

    // A header whose run points past "dict.idx".
    std::string header = testsupport::ReadWholeFile(folder + "dict.idxheader");
    // The patches below write four bytes at offsets 4 and 16, so the last byte touched is number
    // 19 and the header needs at least 20 bytes.
    ASSERT_GE(header.size(), 20u);
    std::string damaged = header;
    // 1 << 20 is 1048576, far beyond the index of a dictionary with a single word.
    testsupport::SetI32(damaged, 16, 1 << 20);
    ASSERT_TRUE(WriteFileBytes(folder + "dict.idxheader", damaged));
    EXPECT_EQ(LingoesDictionaryTranslationEngine::dictionaryWithString("word", "d", &error), std::nullopt);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->localizedFailureReason(), "openLingoesFileMappingWithIdxFile failed");

    // A run count larger than the header.
    damaged = header;
    testsupport::SetI32(damaged, 4, 1000);
    ASSERT_TRUE(WriteFileBytes(folder + "dict.idxheader", damaged));
    error = nullptr;
    EXPECT_EQ(LingoesDictionaryTranslationEngine::dictionaryWithString("word", "d", &error), std::nullopt);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->localizedFailureReason(), "openLingoesFileMappingWithIdxFile failed");

    // An empty header.
    ASSERT_TRUE(WriteFileBytes(folder + "dict.idxheader", ""));
    error = nullptr;
    EXPECT_EQ(LingoesDictionaryTranslationEngine::dictionaryWithString("word", "d", &error), std::nullopt);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->localizedFailureReason(), "openLingoesFileMappingWithIdxFile failed");

    // A reference pair and a definition outside their files are left out.
    ASSERT_TRUE(WriteFileBytes(folder + "dict.idxheader", header));
    ASSERT_TRUE(WriteFileBytes(folder + "dict.inflated", "x"));
    error = nullptr;
    // The word is still found through the index, so the result is an empty string and not none,
    // although its definition no longer fits in the one-byte file.
    EXPECT_EQ(LingoesDictionaryTranslationEngine::dictionaryWithString("word", "d", &error), "");

    ASSERT_EQ(::unlink((folder + "dict.inflated").c_str()), 0);
    error = nullptr;
    EXPECT_EQ(LingoesDictionaryTranslationEngine::dictionaryWithString("word", "d", &error), std::nullopt);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->localizedFailureReason(), "inflated file does not exist:" + folder + "dict.inflated");

    // Both files are gone now, and the message names the index, so the index is checked before the
    // inflated file.
    ASSERT_EQ(::unlink((folder + "dict.idx").c_str()), 0);
    error = nullptr;
    EXPECT_EQ(LingoesDictionaryTranslationEngine::dictionaryWithString("word", "d", &error), std::nullopt);
    EXPECT_EQ(error->localizedFailureReason(), "index file does not exist:" + folder + "dict.idx");

    error = nullptr;
    // No folder was ever made for this id, so the missing directory is reported before any file in
    // it.
    EXPECT_EQ(LingoesDictionaryTranslationEngine::dictionaryWithString("word", "gone", &error), std::nullopt);
    EXPECT_EQ(error->localizedFailureReason(), "dictionary directory path does not exist:" + Folder("gone"));
}

TEST_F(LingoesEngineTest, LookupBufferLimits) {
    const std::string longDefinition(70000, 'x');
    Import("l", {{"big", longDefinition}, {"small", "s"}});
    // LookupLingoesWord takes no dictionary id and reads the mapping opened here, so this call
    // must come first. The paths go in the order header, index, cross references, definitions.
    ASSERT_TRUE(LingoesDictionaryTranslationEngine::openLingoesFileMapping(
        Folder("l") + "dict.idxheader", Folder("l") + "dict.idx", Folder("l") + "dict.crossref",
        Folder("l") + "dict.inflated"));
    char buffer[8] = "unset";
    // A buffer that is too small is left untouched, and the return value is the size needed: 70000
    // characters plus the terminator.
    EXPECT_EQ(LookupLingoesWord("big", buffer, sizeof buffer), 70001);
    EXPECT_STREQ(buffer, "unset");
    EXPECT_EQ(LookupLingoesWord("small", buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "s");
    // A word that is not found gives -1 and empties the buffer, unlike the case of a buffer that
    // is too small.
    EXPECT_EQ(LookupLingoesWord("absent", buffer, sizeof buffer), -1);
    EXPECT_STREQ(buffer, "");
    // This wrapper has no way to hand back a needed size, so the long definition comes out as
    // none.
    EXPECT_EQ(LingoesDictionaryTranslationEngine::dictionaryResultFromLingoesWithSourcePhrase("big"), std::nullopt);
    LingoesDictionaryTranslationEngine::closeLingoesFileMapping();
    // The word small was found before the mapping was closed. Afterwards it gives -1, the same as
    // an absent word.
    EXPECT_EQ(LookupLingoesWord("small", buffer, sizeof buffer), -1);
}

}  // namespace
}  // namespace lexiscope::dictionary
