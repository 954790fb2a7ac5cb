// Real dictionaries through the StarDict import: Debian's FreeDict
// Afrikaans-English dictd database turned into StarDict files by
// tools/build_stardict_from_dictd and compressed by Debian's dictzip, and
// Debian's stardict-czech dictionary as it is installed, each packed into a
// .tar.bz2, imported, and every headword looked up with its definition.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/dictionary/stardict_engine.h"
#include "app/dictionary/stardict_files.h"
#include "app/dictionary/stardict_import.h"
#include "app/foundation/kd_string.h"
#include "tests/app/dictionary/folder_repository.h"
#include "tools/fixtures/run_program.h"
#include "tools/fixtures/stardict_writer.h"

namespace lexiscope::dictionary {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadWholeFile;

struct Headword {
    std::string word;
    std::string definition;
};

// The .idx entries with their definitions from the inflated text.
std::vector<Headword> ReadHeadwords(const std::string& idx, const std::string& text) {
    std::vector<Headword> out;
    size_t at = 0;
    while (at < idx.size()) {
        const size_t nul = idx.find('\0', at);
        // An entry is the word, a zero byte, a 4-byte offset and a 4-byte size. For "run" at 0 the
        // zero is at 3, the offset at 4, the size at 8 and the next entry at 12, which is nul + 9.
        // A cut last entry ends the list without an error, so callers check the word count.
        if (nul == std::string::npos || nul + 9 > idx.size()) break;
        auto big = [&](size_t p) {
            // The uint8_t casts keep bytes above 0x7F from being sign-extended into the higher
            // bits. The number is big-endian.
            return uint32_t(uint8_t(idx[p])) << 24 | uint32_t(uint8_t(idx[p + 1])) << 16 |
                   uint32_t(uint8_t(idx[p + 2])) << 8 | uint8_t(idx[p + 3]);
        };
        const uint32_t offset = big(nul + 1), size = big(nul + 5);
        std::string definition = text.substr(offset, size);
        // The lookup shows a zero byte as a line break, so the reference text needs a newline
        // there to format to the same result.
        for (char& c : definition)
            if (c == '\0') c = '\n';
        out.push_back({idx.substr(at, nul - at), definition});
        at = nul + 9;
    }
    return out;
}

// The query key the index keeps: the first 40 UTF-16 units, ASCII letters folded.
std::u16string FoldedKey(const std::string& word) {
    // Headwords that agree in their first 40 units get the same key, however they go on.
    std::u16string units = foundation::KDString::Utf16(word).substr(0, 40);
    for (char16_t& c : units)
        if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
    return units;
}

// Latin-1 capitals that the lookup lowers in the query only: a stored word
// holding one is not found by itself (the index keeps ASCII-folded order).
bool HasQueryLoweredCapital(const std::u16string& units) {
    for (char16_t c : units)
        if (c == 0x8A || c == 0x8C || (c >= 0xC1 && c <= 0xDB && c != 0xD7)) return true;
    return false;
}

// found and loweredCapital never count the same headword, while a crowded one is counted in found
// too when it gets text. A headword in neither of the first two is a miss.
struct Tally {
    size_t headwords = 0, found = 0, loweredCapital = 0, crowded = 0;
};

// Imports the archive and looks up every headword of the source files.
Tally ImportAndLookUpAll(const std::string& archive, const std::string& store, const std::vector<Headword>& words) {
    Tally tally;
    std::optional<StarDictImportResult> result;
    foundation::KDErrorRef importError;
    // The lambda fills locals by reference and they are read right after the call, so the import
    // has to call back before it returns.
    StarDictDataParsingController().phraseModelImportFromTarballBZ2File(
        archive, store, nullptr,
        [&](int, const std::optional<StarDictImportResult>& r, const foundation::KDErrorRef& e) {
            result = r;
            importError = e;
        });
    EXPECT_EQ(importError, nullptr) << (importError ? importError->detailDescription() : "");
    if (!result || result->dictionaries.size() != 1) {
        // The empty tally returned here would satisfy the caller's sum, 0 + 0 == 0, so the failure
        // must be recorded at this point.
        ADD_FAILURE() << "the dictionary was not stored";
        return tally;
    }
    const std::string id = result->dictionaries[0].dictionaryID;
    std::map<std::u16string, int> group;
    // Groups are counted over the whole list before the first lookup, because a word's treatment
    // depends on how many share its key, later ones included. "Run" and "run" make a group of 2.
    for (const Headword& h : words) ++group[FoldedKey(h.word)];
    for (const Headword& h : words) {
        ++tally.headwords;
        const std::u16string key = FoldedKey(h.word);
        if (HasQueryLoweredCapital(foundation::KDString::Utf16(h.word).substr(0, 40))) {
            ++tally.loweredCapital;
            continue;
        }
        // The index keeps no more than 40 units of a word, so a longer headword is asked for by
        // its kept part.
        const std::string query = foundation::KDString::Utf8(foundation::KDString::Utf16(h.word).substr(0, 40));
        foundation::KDErrorRef error;
        const std::optional<std::string> html = StarDictDictionaryTranslationEngine::dictionaryWithString(query, id, &error);
        // With four or more words under one key, this word's definition may not be among the three
        // returned, so any text counts. An empty answer raises no failure here but shows as a
        // shortfall in the caller's sum.
        if (group[key] > 3) {  // the list lookup gives three of them
            ++tally.crowded;
            if (html && !html->empty()) ++tally.found;
            continue;
        }
        // A search within the text, not a comparison, since a group of two or three returns its
        // definitions joined together.
        if (html && html->find(FormatStarDictDefinition(h.definition)) != std::string::npos)
            ++tally.found;
        else
            ADD_FAILURE() << "headword '" << h.word << "' not found with its definition";
        // The difference is the number of misses so far; the loop stops at the 21st.
        if (tally.headwords - tally.found - tally.loweredCapital > 20) break;  // one broken import, not thousands of lines
    }
    return tally;
}

class RealStarDictImport : public ::testing::Test {
protected:
    void SetUp() override {
        store_ = root_.path() + "/store/";
        ASSERT_EQ(::mkdir(store_.c_str(), 0700), 0);
    }
    testsupport::ScratchFolder root_;
    std::string store_;
    // Declared after root_, which supplies its paths.
    FolderRepository repository_{root_.path() + "/store", root_.path() + "/lingoes"};
};

TEST_F(RealStarDictImport, FreeDictFromDictd) {
    const std::string index = "/usr/share/dictd/freedict-afr-eng.index";
    const std::string text = "/usr/share/dictd/freedict-afr-eng.dict.dz";
    ASSERT_TRUE(fs::exists(index) && fs::exists(text)) << "dict-freedict-afr-eng is missing (tools/setup.sh installs it)";
    // The converter is expected beside the running test binary, whatever the working directory is.
    const fs::path tool = fs::read_symlink("/proc/self/exe").parent_path() / "build_stardict_from_dictd";
    const std::string out = root_.path() + "/src";
    ASSERT_TRUE(fs::create_directory(out));
    testsupport::RunResult run = testsupport::RunProgram(tool, {index, text, out, "afr-eng"}, root_.path() + "/b.");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The -k option keeps the plain .dict, which is read below as the reference text; dictzip
    // would otherwise remove it.
    run = testsupport::RunProgram("/usr/bin/dictzip", {"-k", out + "/afr-eng.dict"}, root_.path() + "/z.");
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const std::vector<Headword> words =
        ReadHeadwords(ReadWholeFile(out + "/afr-eng.idx"), ReadWholeFile(out + "/afr-eng.dict"));
    // An empty or early-ended list would make the sum below hold with little or nothing looked up.
    ASSERT_GT(words.size(), 1000u);
    const std::string archive = root_.path() + "/afr-eng.tar.bz2";
    ASSERT_TRUE(testsupport::WriteFileBytes(
        archive, testsupport::PackTar({{"afr-eng/afr-eng.ifo", ReadWholeFile(out + "/afr-eng.ifo")},
                                       {"afr-eng/afr-eng.idx", ReadWholeFile(out + "/afr-eng.idx")},
                                       {"afr-eng/afr-eng.dict.dz", ReadWholeFile(out + "/afr-eng.dict.dz")}},
                                      testsupport::TarCompression::kBzip2)));
    const Tally t = ImportAndLookUpAll(archive, store_, words);
    EXPECT_EQ(t.found + t.loweredCapital, t.headwords);
    std::printf("freedict-afr-eng: %zu headwords, %zu found, %zu with a query-lowered capital, %zu in groups over 3\n",
                t.headwords, t.found, t.loweredCapital, t.crowded);
}

TEST_F(RealStarDictImport, StarDictCzechPackage) {
    const std::string base = "/usr/share/stardict/dic/czech-cizi";
    ASSERT_TRUE(fs::exists(base + ".ifo")) << "stardict-czech is missing (tools/setup.sh installs it)";
    const std::string archive = root_.path() + "/czech.tar.bz2";
    ASSERT_TRUE(testsupport::WriteFileBytes(
        archive, testsupport::PackTar({{"stardict-czech-cizi/czech-cizi.ifo", ReadWholeFile(base + ".ifo")},
                                       {"stardict-czech-cizi/czech-cizi.idx", ReadWholeFile(base + ".idx")},
                                       {"stardict-czech-cizi/czech-cizi.dict.dz", ReadWholeFile(base + ".dict.dz")}},
                                      testsupport::TarCompression::kBzip2)));
    // The reference text, inflated here by zlib on its own.
    std::string text;
    std::string message;
    ASSERT_TRUE(InflateDictZipFile(base + ".dict.dz", root_.path() + "/czech.dict", int64_t{1} << 30,
                                   int64_t{1} << 30, &message))
        << message;
    const std::vector<Headword> words = ReadHeadwords(ReadWholeFile(base + ".idx"), ReadWholeFile(root_.path() + "/czech.dict"));
    // The exact count shows that ReadHeadwords got through the whole index; a package with other
    // contents fails here.
    ASSERT_EQ(words.size(), 18259u);
    const Tally t = ImportAndLookUpAll(archive, store_, words);
    EXPECT_EQ(t.found + t.loweredCapital, t.headwords);
    std::printf("stardict-czech: %zu headwords, %zu found, %zu with a query-lowered capital, %zu in groups over 3\n",
                t.headwords, t.found, t.loweredCapital, t.crowded);
}

}  // namespace
}  // namespace lexiscope::dictionary
