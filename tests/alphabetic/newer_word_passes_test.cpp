// Word passes of the Turkish, Russian, Greek and Central European instances on
// synthetic glyph lines with small written word lists: an unknown word takes a
// doubtful glyph's alternative the list knows (and nothing changes without a
// list), known Turkish words get one case through the code page's pairs, and
// the Turkish second case pass turns letters whose two cases differ only in
// size either way from their neighbours; a Greek word without its tonos takes
// it where the list knows the word with it; letters that differ by a mark
// (Turkish i and dotless i, Slovak l and l with caron) are read as the list
// knows the word; marked letters inside an unknown word read plain where the
// language marks only the last; a symbol inside a word reads as the letter,
// or is dropped as the stray mark, that makes the word known; a single glyph
// the word-space pass joined to the word before stands alone again unless it
// completes that word.
#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/line_context.h"
#include "engine/alphabetic/loose_marks.h"
#include "engine/alphabetic/word_check.h"
#include "engine/alphabetic/word_services.h"
#include "tests/alphabetic/synthetic_line.h"
#include "tools/wordlists/word_list_builder.h"

namespace lexiscope::alphabetic {
namespace {

using testing::GlyphSpec;
using testing::SyntheticLine;

constexpr InstanceId kTr = InstanceId::kTr;
constexpr InstanceId kRu = InstanceId::kRu;
constexpr InstanceId kGr = InstanceId::kGr;
constexpr InstanceId kEeu = InstanceId::kEeu;

class NewerWordPasses : public ::testing::Test {
protected:
    std::map<int, std::string> lists;

    void SetUp() override {
        for (InstanceId id : {kTr, kRu, kGr, kEeu}) InitClassTables(id);
    }
    void TearDown() override {
        for (InstanceId id : {kTr, kRu, kGr, kEeu}) StateOf(id).wordList = {};
    }
    void UseList(InstanceId id, std::vector<std::string> words) {
        tools::SortWords(words);
        std::string& bytes = lists[static_cast<int>(id)];
        bytes = tools::SerializePlain(words);
        StateOf(id).wordList = {reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size())};
    }
    static std::string Reading(InstanceId id, SyntheticLine& line) {
        std::string s;
        for (GlyphRecord* g = line.line()->firstChild; g != nullptr; g = g->next)
            s += g->separator ? ' ' : static_cast<char>(ClassCode(id, g->candidates.classes[0]) & 0xFF);
        return s;
    }
};

// cp1254: ğ 0xF0, ç 0xE7, Ç 0xC7, ö 0xF6, Ö 0xD6, ü 0xFC, Ü 0xDC, İ 0xDD, ı 0xFD, Ğ 0xD0.
// cp1251: д 0xE4, о 0xEE, м 0xEC. cp1253: κ 0xEA, α 0xE1, ι 0xE9.
TEST_F(NewerWordPasses, UnknownWordsTakeTheReadingTheListKnows) {
    struct Case {
        const char* name;
        InstanceId id;
        bool list;
        std::vector<std::string> glyphs;
        std::string expected;
    };
    const Case cases[] = {
        // t read where the list's word has l.
        {"turkish", kTr, true, {"b", "a", "\xF0", "tl", "a"}, "ba\xF0la"},
        // A Latin a whose Cyrillic o makes the word.
        {"russian", kRu, true, {"\xE4", "a\xEE", "\xEC"}, "\xE4\xEE\xEC"},
        // No list mapped: the lookup answers -2 and the word is left alone.
        {"turkish, no list", kTr, false, {"b", "a", "\xF0", "tl", "a"}, "ba\xF0ta"},
        {"russian, no list", kRu, false, {"\xE4", "a\xEE", "\xEC"}, "\xE4" "a\xEC"},
        // An o whose alternative alpha makes the word.
        {"greek", kGr, true, {"\xEA", "o\xE1", "\xE9"}, "\xEA\xE1\xE9"},
        {"greek, no list", kGr, false, {"\xEA", "o\xE1", "\xE9"}, "\xEA" "o\xE9"},
        // Nothing the list knows: left as read.
        {"turkish, unknown", kTr, true, {"k", "a", "tl", "x"}, "katx"},
    };
    for (const Case& c : cases) {
        if (c.list) {
            UseList(kTr, {"ba\xF0la", "kalem"});
            UseList(kRu, {"\xE4\xEE\xEC"});
            UseList(kGr, {"\xEA\xE1\xE9"});
        } else {
            StateOf(kTr).wordList = {};
            StateOf(kRu).wordList = {};
            StateOf(kGr).wordList = {};
        }
        SyntheticLine line(testing::ClassLine(c.id, c.glyphs));
        AlphabeticLineContext context;
        CorrectWordsByDictionary(c.id, line.line(), line.list(), context, 0, 2);
        EXPECT_EQ(Reading(c.id, line), c.expected) << c.name;
    }
}

TEST_F(NewerWordPasses, LettersThatDifferByAMarkAreReadAsTheWordListKnowsThem) {
    // Turkish i and dotless i (cp1254 0xFD: the context rules read an
    // x-height stem as i); Slovak l and l with caron (cp1250 0xBE: its mark
    // lost on small or blurred text).
    UseList(kTr, {"adlar\xFDn\xFD", "ikisi", "s\xFDkici", "bir", "b\xFDr", "k\xFDli", "kil\xFD"});
    UseList(kEeu, {"vo\xBE" "by", "\xBEubovo\xBEn\xFD", "volal"});
    struct Case {
        const char* name;
        InstanceId id;
        uint8_t first;
        uint8_t second;
        std::vector<std::string> glyphs;
        std::string expected;
    };
    const Case cases[] = {
        {"every i dotless", kTr, 'i', 0xFD, {"a", "d", "l", "a", "r", "i", "n", "i"}, "adlar\xFDn\xFD"},
        {"dotless read for dotted", kTr, 'i', 0xFD, {"\xFD", "k", "\xFD", "s", "\xFD"}, "ikisi"},
        {"some of each", kTr, 'i', 0xFD, {"s", "i", "k", "\xFD", "c", "i"}, "s\xFDkici"},
        {"a known Turkish word stays", kTr, 'i', 0xFD, {"b", "i", "r"}, "bir"},
        {"two sets would make words", kTr, 'i', 0xFD, {"k", "i", "l", "i"}, "kili"},
        {"no set makes a word", kTr, 'i', 0xFD, {"t", "i", "p", "i"}, "tipi"},
        {"one l with caron", kEeu, 'l', 0xBE, {"v", "o", "l", "b", "y"}, "vo\xBE" "by"},
        {"two l with caron", kEeu, 'l', 0xBE, {"l", "u", "b", "o", "v", "o", "l", "n", "\xFD"}, "\xBEubovo\xBEn\xFD"},
        {"a known Slovak word stays", kEeu, 'l', 0xBE, {"v", "o", "l", "a", "l"}, "volal"},
    };
    for (const Case& c : cases) {
        SyntheticLine line(testing::ClassLine(c.id, c.glyphs));
        SwapLetterPairForKnownWord(c.id, line.line(), 0, 0, c.first, c.second);
        EXPECT_EQ(Reading(c.id, line), c.expected) << c.name;
    }
}

// Turkish folds the dotted capital İ to the dotted i, so a word in capitals,
// one that starts with İ and one with an İ after a small letter are known as
// read: the close alternative pass leaves them (the case pass lowers an İ
// after a small letter).
TEST_F(NewerWordPasses, ATurkishWordWithADottedCapitalIIsKnownAsRead) {
    UseList(kTr, {"dizgi", "bir", "i\xE7in"});
    struct Case {
        const char* name;
        std::vector<std::string> glyphs;
        std::string expected;
    };
    const Case cases[] = {
        {"in capitals", {"D", "\xDDi", "Z", "G", "\xDDi"}, "D\xDDZG\xDD"},
        {"at a word's start", {"\xDDi", "\xE7", "i", "n"}, "\xDD\xE7in"},
        {"after a small letter", {"b", "\xDDi", "r"}, "b\xDDr"},
    };
    for (const Case& c : cases) {
        SyntheticLine line(testing::ClassLine(kTr, c.glyphs));
        PromoteCloseAlternativeForKnownWord(kTr, line.line(), 0, false);
        EXPECT_EQ(Reading(kTr, line), c.expected) << c.name;
    }
}

// A letter's piece read apart as a symbol inside a word: a letter among its
// candidates, or a small stray mark dropped, where the word is then known.
TEST_F(NewerWordPasses, SymbolsInsideAWordAreReadAsTheLetterOrDroppedWhereTheListKnowsTheWord) {
    UseList(kEeu, {"z\xE1pornou", "kolo", "pero", "ok"});
    constexpr uint16_t kHeight = 21, kWidth = 9;  // the line's typical glyph (as ClassLine draws them)
    struct Case {
        const char* name;
        std::vector<std::string> glyphs;
        int smallGlyph;  // a glyph a third of the typical height tall (-1 none)
        std::string expected;
    };
    const Case cases[] = {
        {"a letter among the candidates", {"z", "\xE1", "?p", "o", "r", "n", "o", "u"}, -1, "z\xE1pornou"},
        {"a later candidate", {"p", "e", ")!r", "o"}, -1, "pero"},
        {"a small mark dropped", {"k", "o", ".", "l", "o"}, 2, "kolo"},
        {"a tall mark stays", {"k", "o", ":", "l", "o"}, -1, "ko:lo"},
        {"no candidate makes a word", {"p", "e", "?a", "o"}, -1, "pe?o"},
        {"a symbol of written words stays", {"p", "e", "-r", "o"}, -1, "pe-o"},
        {"at the word's end", {"p", "e", "r", "?o"}, -1, "per?"},
        {"a symbol beside no word, at the start", {"@p", "e", "r", "o"}, -1, "pero"},
        {"a symbol beside no word, at the end", {"p", "e", "r", "#o"}, -1, "pero"},
        {"an opening bracket at the start", {"(p", "e", "r", "o"}, -1, "(ero"},
        {"a closing bracket at the start", {")p", "e", "r", "o"}, -1, "pero"},
        {"an opening bracket at the end", {"p", "e", "r", "(o"}, -1, "pero"},
        {"a closing bracket at the end", {"p", "e", "r", ")o"}, -1, "per)"},
        {"after a space", {"k", "o", " ", ".", "l", "o"}, 3, "ko .lo"},
        {"two letters are too few", {"o", ".", "k"}, 1, "o.k"},
        {"beside a digit", {"k", "o", "?l", "1"}, -1, "ko?1"},
    };
    for (const Case& c : cases) {
        std::vector<testing::GlyphSpec> specs = testing::ClassLine(kEeu, c.glyphs);
        if (c.smallGlyph >= 0) specs[static_cast<size_t>(c.smallGlyph)].top = 6;
        SyntheticLine line(specs);
        // No glyph has a bitmap: the join with a neighbouring piece is not tried.
        AlphabeticLineContext context;
        context.instance = kEeu;
        const bool changed =
            ReadLetterPiecesInKnownWords(context, line.line(), line.list(), kWidth, kHeight, 0, ClassMask{}, 0);
        std::string glyphs;
        for (const std::string& g : c.glyphs) glyphs += g == " " ? " " : g.substr(0, 1);
        EXPECT_EQ(Reading(kEeu, line), c.expected) << c.name;
        EXPECT_EQ(changed, c.expected != glyphs) << c.name;
    }
}

// A space read inside a word: the two pieces are one word when the list
// knows their union and not a piece of two letters or more (or a single
// letter that is no word of the language), and the space is no wider than
// the line's narrow spaces (a quarter of the way up their widths).
TEST_F(NewerWordPasses, ASpaceReadInsideAKnownWordIsRemoved) {
    UseList(kEeu, {"kolo", "pero", "na", "dom", "domov", "doma", "nadom", "do", "dov"});
    constexpr int16_t kSlovak = 7;
    struct Case {
        const char* name;
        std::vector<std::string> glyphs;
        int widerSpace;  // a space drawn 3 columns wider than the others (-1 none)
        std::string expected;
        int16_t mode = 0;
        int narrowerSpace = -1;  // a space drawn 3 columns narrower than the others (-1 none)
    };
    const Case cases[] = {
        {"two unknown pieces", {"k", "o", " ", "l", "o"}, -1, "kolo"},
        {"a known piece and an unknown one", {"d", "o", "m", " ", "o", "v"}, -1, "domov"},
        {"the union and the next word", {"p", "e", " ", "r", "o", " ", "n", "a"}, -1, "pero na"},
        {"a one-letter word beside a known one", {"d", "o", "m", " ", "a"}, -1, "dom a"},
        {"two known words", {"n", "a", " ", "d", "o", "m"}, -1, "na dom"},
        {"an unknown union", {"k", "o", " ", "l", "a"}, -1, "ko la"},
        {"a space wider than the narrowest", {"k", "o", " ", "l", "o", " ", "p", "e", " ", "r", "o"}, 2,
         "ko lo pero"},
        {"a letter that is no word of the language", {"d", "o", " ", "m"}, -1, "dom", kSlovak},
        {"a one-letter word of the language", {"d", "o", " ", "v"}, -1, "do v", kSlovak},
        {"a letter where the language lists none", {"d", "o", " ", "m"}, -1, "do m"},
        // One tight space between two words holds back no join of the line.
        {"a narrower space between two other words",
         {"n", "a", " ", "d", "o", "m", " ", "k", "o", " ", "l", "o", " ", "p", "e", "r", "o"}, -1,
         "na dom kolo pero", 0, 2},
    };
    for (const Case& c : cases) {
        std::vector<testing::GlyphSpec> specs = testing::ClassLine(kEeu, c.glyphs);
        if (c.widerSpace >= 0) {
            // Shift everything from the space on three columns right.
            for (size_t k = static_cast<size_t>(c.widerSpace); k < specs.size(); ++k) {
                if (k > static_cast<size_t>(c.widerSpace)) specs[k].left = static_cast<int16_t>(specs[k].left + 3);
                specs[k].right = static_cast<int16_t>(specs[k].right + 3);
            }
        }
        if (c.narrowerSpace >= 0) specs[static_cast<size_t>(c.narrowerSpace)].right -= 3;
        SyntheticLine line(specs);
        const bool changed = JoinWordPiecesIntoKnownWords(kEeu, line.line(), line.list(), c.mode);
        std::string glyphs;
        for (const std::string& g : c.glyphs) glyphs += g;
        EXPECT_EQ(Reading(kEeu, line), c.expected) << c.name;
        EXPECT_EQ(changed, c.expected != glyphs) << c.name;
    }
}

// A single glyph the word-space pass joined to the word before it gets its
// space back, unless it completes that word: the word before is unknown
// without it and known with it.
TEST_F(NewerWordPasses, ALoneGlyphJoinedToTheWordBeforeStandsAloneUnlessItCompletesTheWord) {
    UseList(kEeu, {"chyby", "program", "nagy", "nagya", "dom"});
    struct Case {
        const char* name;
        std::string letters;
        std::vector<int> joined;  // the joined glyphs, by index
        std::string expected;
    };
    const Case cases[] = {
        {"a known word and a one-letter word", "chybyv", {5}, "chyby v"},
        {"the glyph completes a known word", "program", {6}, "program"},
        {"known with and without the glyph", "nagya", {4}, "nagy a"},
        {"an unknown union", "kox", {2}, "ko x"},
        {"two glyphs joined in turn", "domav", {3, 4}, "dom a v"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> glyphs;
        for (char ch : c.letters) glyphs.emplace_back(1, ch);
        SyntheticLine line(testing::ClassLine(kEeu, glyphs));
        LoneGlyphJoins joins;
        for (int k : c.joined) {
            GlyphRecord* g = line.at(k);
            joins.glyph[joins.count] = g;
            joins.box[joins.count] = base::Rect16{static_cast<int16_t>(g->prev->right + 1), g->top,
                                                  static_cast<int16_t>(g->left - 1), g->bottom};
            ++joins.count;
        }
        const int restored = RestoreLoneGlyphSpaces(kEeu, line.line(), line.list(), 0, joins);
        EXPECT_EQ(Reading(kEeu, line), c.expected) << c.name;
        EXPECT_EQ(restored, static_cast<int>(c.expected.size() - c.letters.size())) << c.name;
    }
}

// A single glyph at a word's start whose doubtful gap was held back gets its
// space when it reads as a one-letter word of the language before a word of
// three letters or more, unless only the joined word is known ("o varios",
// "a wersji", "o veľkosti" read with a plain l).
TEST_F(NewerWordPasses, ALoneGlyphHeldAtAWordStartGetsItsSpaceUnlessOnlyTheJoinedWordIsKnown) {
    UseList(kEeu, {"dome", "vdome", "do", "kolo", "vdomov"});
    constexpr int16_t kSlovak = 7;
    struct Case {
        const char* name;
        std::string letters;
        int held;  // the held glyph, by index; a space stands before glyph 0
        std::string expected;
    };
    const Case cases[] = {
        {"a one-letter word before a known word", "vkolo", 0, "v kolo"},
        {"the joined word known too", "vdome", 0, "v dome"},
        {"neither word known", "vdoma", 0, "v doma"},
        {"only the joined word known", "vdomov", 0, "vdomov"},
        {"a letter that is no word of the language", "mdome", 0, "mdome"},
        {"a word of two letters after it", "vdo", 0, "vdo"},
        {"no longer at a word's start", "kvkolo", 1, "kvkolo"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> glyphs{"x", " "};
        for (char ch : c.letters) glyphs.emplace_back(1, ch);
        SyntheticLine line(testing::ClassLine(kEeu, glyphs));
        LoneGlyphJoins joins;
        GlyphRecord* g = line.at(c.held + 2);
        joins.held[0] = g;
        joins.heldBox[0] = base::Rect16{static_cast<int16_t>(g->right + 1), g->top,
                                        static_cast<int16_t>(g->next->left - 1), g->bottom};
        joins.heldCount = 1;
        const int restored = RestoreLoneGlyphSpaces(kEeu, line.line(), line.list(), kSlovak, joins);
        EXPECT_EQ(Reading(kEeu, line), "x " + c.expected) << c.name;
        EXPECT_EQ(restored, static_cast<int>(c.expected.size() - c.letters.size())) << c.name;
    }
}

TEST_F(NewerWordPasses, MarkedLettersInsideAnUnknownWordReadPlainWhereTheLanguageMarksOnlyTheLast) {
    // The mechanism of the Italian rule, on Greek letters and a table of
    // two: alpha and omicron with their tonos.
    const MarkedLetter lastOnly[] = {{0xE1, 0xDC}, {0xEF, 0xFC}};
    struct Case {
        const char* name;
        std::vector<std::string> glyphs;
        std::string expected;
    };
    const Case cases[] = {
        {"inner marks", {"\xF0", "\xDC", "\xF0", "\xFC", "\xF2"}, "\xF0\xE1\xF0\xEF\xF2"},
        {"the last keeps its mark", {"\xF0", "\xDC", "\xF0", "\xFC"}, "\xF0\xE1\xF0\xFC"},
        {"a known word stays", {"\xEA", "\xFC", "\xF0"}, "\xEA\xFC\xF0"},
        {"letters outside the table stay", {"\xF0", "\xDD", "\xF0"}, "\xF0\xDD\xF0"},
        {"each word alone", {"\xF0", "\xDC", "\xF0", " ", "\xF0", "\xFC", "\xF0"}, "\xF0\xE1\xF0 \xF0\xEF\xF0"},
    };
    UseList(kGr, {"\xEA\xFC\xF0"});
    for (const Case& c : cases) {
        SyntheticLine line(testing::ClassLine(kGr, c.glyphs));
        ReadInnerMarkedLettersPlain(kGr, line.line(), 0, 0, lastOnly, static_cast<int>(std::size(lastOnly)));
        EXPECT_EQ(Reading(kGr, line), c.expected) << c.name;
    }
}

// cp1253: α 0xE1, ά 0xDC, Α 0xC1, π 0xF0, ο 0xEF, ό 0xFC, μ 0xEC, ν 0xED.
TEST_F(NewerWordPasses, AGreekWordWithoutItsTonosTakesItWhereOnlyOneVowelMakesAKnownWord) {
    const MarkedLetter tonos[] = {{0xE1, 0xDC}, {0xEF, 0xFC}};
    struct Case {
        const char* name;
        std::vector<std::string> list;
        std::vector<std::string> glyphs;
        std::string expected;
    };
    const Case cases[] = {
        {"one vowel", {"\xE1\xF0\xFC"}, {"\xE1", "\xF0", "\xEF"}, "\xE1\xF0\xFC"},
        {"after a capital", {"\xE1\xF0\xFC"}, {"\xC1", "\xF0", "\xEF"}, "\xC1\xF0\xFC"},
        {"a capital's own", {"\xDC\xF0\xEF"}, {"\xC1", "\xF0", "\xEF"}, "\xC1\xF0\xEF"},
        {"two vowels would", {"\xEC\xFC\xED\xEF", "\xEC\xEF\xED\xFC"}, {"\xEC", "\xEF", "\xED", "\xEF"},
         "\xEC\xEF\xED\xEF"},
        {"known as read", {"\xE1\xF0\xEF", "\xE1\xF0\xFC"}, {"\xE1", "\xF0", "\xEF"}, "\xE1\xF0\xEF"},
        {"a tonos already", {"\xDC\xF0\xFC"}, {"\xDC", "\xF0", "\xEF"}, "\xDC\xF0\xEF"},
        {"no list", {}, {"\xE1", "\xF0", "\xEF"}, "\xE1\xF0\xEF"},
    };
    for (const Case& c : cases) {
        if (c.list.empty())
            StateOf(kGr).wordList = {};
        else
            UseList(kGr, c.list);
        SyntheticLine line(testing::ClassLine(kGr, c.glyphs));
        RestoreDroppedMarks(kGr, line.line(), 0, 0, tonos, static_cast<int>(std::size(tonos)));
        EXPECT_EQ(Reading(kGr, line), c.expected) << c.name;
    }
}

TEST_F(NewerWordPasses, KnownTurkishWordsTakeTheMajorityCaseThroughTheCodePagePairs) {
    UseList(kTr, {"k\xF6pek", "\xE7i\xE7" "ek", "\xE7\xFDkt\xFD", "dizin"});
    struct Case {
        std::vector<std::string> glyphs;
        std::string expected;
    };
    const Case cases[] = {
        // One capital against three small letters after the first: small.
        {{"k", "\xD6", "p", "e", "k"}, "k\xF6pek"},
        // Three capitals against one small letter: capitals, o with dots too.
        {{"K", "\xF6", "P", "E", "K"}, "K\xD6PEK"},
        // A word-initial capital stays.
        {{"\xC7", "i", "\xE7", "E", "k"}, "\xC7i\xE7" "ek"},
        // The dotless I lowers to ı and the dotted İ to i; ı raises to I and
        // i to İ (Turkish pairs them, not the code page's positions).
        {{"\xE7", "\xFD", "k", "t", "I"}, "\xE7\xFDkt\xFD"},
        {{"d", "\xDD", "z", "i", "n"}, "dizin"},
        {{"\xC7", "\xFD", "K", "T", "I"}, "\xC7IKTI"},
        {{"D", "i", "Z", "\xDD", "N"}, "D\xDDZ\xDDN"},
    };
    for (const Case& c : cases) {
        SyntheticLine line(testing::ClassLine(kTr, c.glyphs));
        UnifyWordCase(kTr, line.line(), line.list(), 0, 2);
        EXPECT_EQ(Reading(kTr, line), c.expected);
    }
}

// The second case pass on unknown words (no list, so the first pass keeps out).
TEST_F(NewerWordPasses, TurkishLettersThatDifferOnlyInSizeTurnEitherWay) {
    struct Case {
        const char* name;
        std::vector<std::string> glyphs;  // candidates, best first; " " a separator
        int glyph;                        // the glyph whose partner distance is set
        uint16_t partnerDistance;
        std::string expected;
    };
    const Case cases[] = {
        // Ü between two small letters, ü second within 1.4 of the best.
        {"capital between smalls", {"k", "\xDC\xFC", "r"}, 1, 1300, "k\xFCr"},
        // ü only fourth: left alone.
        {"partner fourth", {"k", "\xDCxy\xFC", "r"}, 1, 1300, "k\xDCr"},
        // ü far: 1700 x 10 >= 1000 x 14 and above 1599.
        {"partner far", {"k", "\xDC\xFC", "r"}, 1, 1700, "k\xDCr"},
        // Far in ratio but within 1599: taken.
        {"partner within 1599", {"k", "\xDC\xFC", "r"}, 1, 1550, "k\xFCr"},
        // İ between small letters takes the ASCII i.
        {"dotted capital", {"f", "\xDDi", "t"}, 1, 1100, "fit"},
        // At a word's end after a small letter.
        {"word end", {"f", "\xDDi", " "}, 1, 1100, "fi "},
        // At a word's start nothing turns small.
        {"word start", {" ", "\xD6\xF6", "p"}, 1, 1100, " \xD6p"},
        // Capital after a capital, small after it and a separator after that.
        {"after a capital", {"K", "\xD6\xF6", "p", " "}, 1, 1100, "K\xF6p "},
        // ç between two capitals becomes Ç (1.3 for this direction).
        {"small between capitals", {"K", "\xE7\xC7", "E"}, 1, 1200, "K\xC7" "E"},
        {"small, partner far", {"K", "\xE7\xC7", "E"}, 1, 1700, "K\xE7" "E"},
        // i at a word's start before two capitals becomes İ.
        {"word-start i", {" ", "i\xDD", "K", "S"}, 1, 1100, " \xDDKS"},
        {"word-start i, one capital", {" ", "i\xDD", "K", "s"}, 1, 1100, " iKs"},
        // G with breve takes no part.
        {"g with breve", {"a", "\xD0\xF0", "a"}, 1, 1100, "a\xD0" "a"},
    };
    for (const Case& c : cases) {
        std::vector<GlyphSpec> specs = testing::ClassLine(kTr, c.glyphs);
        if (specs[c.glyph].distances.size() > 1) specs[c.glyph].distances.back() = c.partnerDistance;
        SyntheticLine line(specs);
        UnifyWordCase(kTr, line.line(), line.list(), 0, 2);
        EXPECT_EQ(Reading(kTr, line), c.expected) << c.name;
    }
}

// cp1251: т 0xF2, а 0xE0, к 0xEA, ж 0xE6, е 0xE5, с 0xF1, л 0xEB, и 0xE8, Е 0xC5.
// cp1253: μ 0xEC, ε 0xE5, ν 0xED, ο 0xEF, ύ 0xFD.
TEST_F(NewerWordPasses, AWordOfBothScriptsIsKnownWithItsLatinLookalikesReadAsTheScriptsLetters) {
    UseList(kRu, {"\xF2\xE0\xEA\xE6\xE5", "\xE5\xF1\xEB\xE8"});
    UseList(kGr, {"\xEC\xE5\xED\xEF\xFD"});
    // Folded word texts, as the word passes build them.
    EXPECT_EQ(IsKnownAcrossScripts(kRu, 0, "\xF2" "a\xEA\xE6" "e"), 1);  // тakжe
    EXPECT_EQ(IsKnownAcrossScripts(kRu, 0, "\xF2\xE0\xEA\xE6\xE5"), 1);
    EXPECT_EQ(IsKnownAcrossScripts(kGr, 0, "\xEC\xE5v\xEF\xFD"), 1);  // μεvού
    // The plain word test takes neither; all-Latin text is no word of the script.
    EXPECT_EQ(IsDictionaryWord(kRu, 0, "\xF2" "a\xEA\xE6" "e"), -1);
    EXPECT_EQ(IsKnownAcrossScripts(kRu, 0, "ae"), -1);
    EXPECT_EQ(IsKnownAcrossScripts(kRu, 0, "\xF2" "a\xEA\xE6"), -1);
    // No second script: the plain test.
    EXPECT_EQ(IsKnownAcrossScripts(kEeu, 0, "\xF2" "a\xEA\xE6" "e"), -1);

    struct Case {
        const char* name;
        InstanceId id;
        std::vector<std::string> glyphs;
        std::string expected;
    };
    const Case cases[] = {
        // Latin a and e inside the word take the Cyrillic letters.
        {"russian", kRu, {"\xF2", "a", "\xEA", "\xE6", "e"}, "\xF2\xE0\xEA\xE6\xE5"},
        // A capital first letter stays a capital; the rest read small.
        {"russian capital", kRu, {"E", "\xF1", "\xEB", "\xE8"}, "\xC5\xF1\xEB\xE8"},
        {"greek", kGr, {"\xEC", "\xE5", "v", "\xEF", "\xFD"}, "\xEC\xE5\xED\xEF\xFD"},
        // A word the list does not know either way is left as read.
        {"unknown", kRu, {"\xF2", "a", "\xEA", "e"}, "\xF2" "a\xEA" "e"},
        // A word of Latin letters only stays Latin.
        {"latin", kRu, {"a", "e"}, "ae"},
    };
    for (const Case& c : cases) {
        SyntheticLine line(testing::ClassLine(c.id, c.glyphs));
        ReadWordsInTheirScript(c.id, line.line(), 0, 0);
        EXPECT_EQ(Reading(c.id, line), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace lexiscope::alphabetic
