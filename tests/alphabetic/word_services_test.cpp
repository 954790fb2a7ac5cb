// Word services: the words ExtractNextWord reads from a line of glyph records
// (separators, symbols, the italic slash, the length limit, the record after
// the word) and the word test and digit counts the passes build on.
#include "engine/alphabetic/word_services.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/alphabetic/english_list_fixture.h"
#include "tests/alphabetic/synthetic_line.h"

namespace lexiscope::alphabetic {
namespace {

using testing::Cls;
using testing::GlyphSpec;
using testing::SyntheticLine;

// A line whose glyphs read the text: one glyph per character, a space is a
// separator record.
std::vector<GlyphSpec> LineOf(InstanceId id, const std::string& text) {
    std::vector<GlyphSpec> specs;
    int16_t x = 0;
    for (char c : text) {
        GlyphSpec s{x, 20, static_cast<int16_t>(x + 8), 0};
        if (c == ' ') {
            s.separator = true;
        } else {
            s.classes = {Cls(id, static_cast<uint8_t>(c))};
            s.distances = {1000};
        }
        specs.push_back(s);
        x = static_cast<int16_t>(x + 10);
    }
    return specs;
}

// The words of a line, read with ExtractNextWord from the first record on
// until no word is left.
std::vector<std::string> WordsOf(InstanceId id, SyntheticLine& line, bool italic) {
    std::vector<std::string> words;
    GlyphRecord* from = line.line()->firstChild;
    for (int guard = 0; guard < 100; ++guard) {
        GlyphRecord* first = nullptr;
        GlyphRecord* after = nullptr;
        char text[kWordTextCapacity];
        EXPECT_EQ(ExtractNextWord(id, from, &first, &after, text, italic), 1);
        if (first == nullptr) {
            EXPECT_EQ(text[0], '\0');
            EXPECT_EQ(after, nullptr);
            break;
        }
        words.emplace_back(text);
        if (after == nullptr) break;
        from = after;
    }
    return words;
}

TEST(ExtractNextWord, WordsOfEnglishLines) {
    InitClassTables(InstanceId::kEng);
    struct Case {
        std::string line;
        bool italic;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"The quick Brown", false, {"the", "quick", "brown"}},
        {"  (Hello), World!  ", false, {"hello", "world"}},
        {"a/b and/or", false, {"a", "b", "and", "or"}},
        {"a/b and/or", true, {"a/b", "and/or"}},
        {"end/ /x", true, {"end", "x"}},  // the slash needs a word character after it
        {"x2 l0ve", false, {"x2", "l0ve"}},
        {"it's", false, {"it", "s"}},
        {"...!?", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        SyntheticLine line(LineOf(InstanceId::kEng, c.line));
        EXPECT_EQ(WordsOf(InstanceId::kEng, line, c.italic), c.words) << "'" << c.line << "' italic " << c.italic;
    }
}

TEST(ExtractNextWord, FirstRecordAndRecordAfterTheWord) {
    InitClassTables(InstanceId::kEng);
    SyntheticLine line(LineOf(InstanceId::kEng, " ab,cd e"));
    GlyphRecord* first = nullptr;
    GlyphRecord* after = nullptr;
    char text[kWordTextCapacity];
    ExtractNextWord(InstanceId::kEng, line.at(0), &first, &after, text, false);
    EXPECT_EQ(first, line.at(1));
    EXPECT_EQ(after, line.at(4));  // the record after the comma that ended "ab"
    EXPECT_STREQ(text, "ab");
    ExtractNextWord(InstanceId::kEng, after, &first, &after, text, false);
    EXPECT_EQ(first, line.at(4));
    EXPECT_EQ(after, line.at(7));  // the record after the separator
    EXPECT_STREQ(text, "cd");
    ExtractNextWord(InstanceId::kEng, after, &first, &after, text, false);
    EXPECT_EQ(first, line.at(7));
    EXPECT_EQ(after, nullptr);  // the line ended the word
    EXPECT_STREQ(text, "e");
    // A word ended by a separator that is the line's last record.
    SyntheticLine trailing(LineOf(InstanceId::kEng, "ab "));
    ExtractNextWord(InstanceId::kEng, trailing.at(0), &first, &after, text, false);
    EXPECT_EQ(after, nullptr);
}

TEST(ExtractNextWord, KeepsTheInstancesWordLengthAndWalksToTheWordsEnd) {
    struct Case {
        InstanceId id;
        size_t kept;
    };
    const Case cases[] = {{InstanceId::kEng, 25}, {InstanceId::kAlnum, 15}, {InstanceId::kGr, 21},
                          {InstanceId::kRu, 22},  {InstanceId::kWeu, 31},   {InstanceId::kEeu, 31}};
    const std::string longWord(60, 'k');
    for (const Case& c : cases) {
        InitClassTables(c.id);
        SyntheticLine line(LineOf(c.id, longWord + " Zz"));
        GlyphRecord* first = nullptr;
        GlyphRecord* after = nullptr;
        char text[kWordTextCapacity];
        std::memset(text, 'x', sizeof text);
        ExtractNextWord(c.id, line.at(0), &first, &after, text, false);
        EXPECT_EQ(std::string(text), std::string(c.kept, 'k')) << static_cast<int>(c.id);
        EXPECT_EQ(after, line.at(61)) << static_cast<int>(c.id);
        ExtractNextWord(c.id, after, &first, &after, text, false);
        EXPECT_STREQ(text, "zz");
    }
}

TEST(ExtractNextWord, EnglishSignsEndAWordAndNationalLettersFoldWhereTheInstanceFoldsThem) {
    InitClassTables(InstanceId::kEng);
    InitClassTables(InstanceId::kWeu);
    // 0xA9 is a sign class of the English instance: it ends the word.
    SyntheticLine eng(LineOf(InstanceId::kEng, "ab\xA9" "cd"));
    EXPECT_EQ(WordsOf(InstanceId::kEng, eng, false), (std::vector<std::string>{"ab", "cd"}));
    // The Western European instance folds its national capitals.
    SyntheticLine weu(LineOf(InstanceId::kWeu, "\xC9T\xC9"));
    EXPECT_EQ(WordsOf(InstanceId::kWeu, weu, false), (std::vector<std::string>{"\xE9t\xE9"}));
    // The Central European instance folds as its list lookup does: S, L and A
    // with their marks lower, T with caron (0x8D) stays.
    InitClassTables(InstanceId::kEeu);
    SyntheticLine eeu(LineOf(InstanceId::kEeu, "\x8A\x8D\xBC\xA5\xC8"));
    EXPECT_EQ(WordsOf(InstanceId::kEeu, eeu, false), (std::vector<std::string>{"\x9A\x8D\xBE\xB9\xE8"}));
}

TEST(ExtractNextWord, GreekAndCyrillicWordsEndAtGuillemetsAndGreekAccentedCapitalsStay) {
    struct Case {
        InstanceId id;
        std::string line;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        // Guillemets end a word in both scripts (they are classes above the shared symbols).
        {InstanceId::kGr, "\xAB\xEB\xDD\xE5\xE7\xBB", {"\xEB\xDD\xE5\xE7"}},
        {InstanceId::kRu, "\xAB\xF1\xEB\xEE\xE2\xEE\xBB \xC4\xC0", {"\xF1\xEB\xEE\xE2\xEE", "\xE4\xE0"}},
        // The numero sign ends a Cyrillic word too.
        {InstanceId::kRu, "\xE4\xEE\xEC\xB9" "5", {"\xE4\xEE\xEC", "5"}},
        // Greek folds its unaccented capitals only: an accented capital is
        // kept, as the word list lookup keeps it.
        {InstanceId::kGr, "\xBC\xD4\xC1\xCD \xC1\xA2", {"\xBC\xF4\xE1\xED", "\xE1\xA2"}},
    };
    for (const Case& c : cases) {
        InitClassTables(c.id);
        SyntheticLine line(LineOf(c.id, c.line));
        EXPECT_EQ(WordsOf(c.id, line, false), c.words) << static_cast<int>(c.id) << " " << c.line;
    }
}

TEST(CountDigits, WholeWordAndOutsideASpan) {
    EXPECT_EQ(CountDigits("a1b22"), 3);
    EXPECT_EQ(CountDigits(""), 0);
    EXPECT_EQ(CountDigits(nullptr), 0);
    EXPECT_EQ(CountDigitsOutsideSpan("a1b22", 1, 2), 2);
    EXPECT_EQ(CountDigitsOutsideSpan("a1b22", 3, 2), 1);
    EXPECT_EQ(CountDigitsOutsideSpan("12", 0, 2), 0);
}

class DictionaryWord : public testing::EnglishListTest {};

TEST_F(DictionaryWord, EnglishWordsWithTheirSuffixesOtherInstancesNone) {
    ASSERT_EQ(UseList({{"lazy", 7}, {"jump", 5}}), 1);
    EXPECT_EQ(IsDictionaryWord(InstanceId::kEng, 1, "lazy"), 1);
    EXPECT_EQ(IsDictionaryWord(InstanceId::kEng, 1, "jumps"), 1);
    EXPECT_EQ(IsDictionaryWord(InstanceId::kEng, 3, "jumps"), -1);  // no suffix rules outside English mode
    EXPECT_EQ(IsDictionaryWord(InstanceId::kEng, 1, "iazy"), -1);
    EXPECT_EQ(IsDictionaryWord(InstanceId::kEng, 1, ""), -1);
    EXPECT_EQ(IsDictionaryWord(InstanceId::kWeu, 1, "lazy"), -1);
}

}  // namespace
}  // namespace lexiscope::alphabetic
