// Hunspell affix expansion of the word-list builder: flag forms read on their
// bytes in every encoding, aliases, conditions, cross products, continuation
// suffixes, stems that need an affix, the cap's order, lines that do not read;
// and the storage form of Turkish and Romanian words.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/instances/turkish_words.h"
#include "tools/wordlists/hunspell_expander.h"
#include "tools/wordlists/word_list_builder.h"

namespace lexiscope::tools {
namespace {

class ExpanderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/hunspell_expander_test_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        dir_ = folder;
    }
    void TearDown() override {
        std::remove((dir_ + "/t.aff").c_str());
        std::remove((dir_ + "/t.dic").c_str());
        std::remove(dir_.c_str());
    }
    void Write(const std::string& aff, const std::string& dic) {
        std::ofstream(dir_ + "/t.aff", std::ios::binary) << aff;
        std::ofstream(dir_ + "/t.dic", std::ios::binary) << dic;
    }
    // Reads both files; false with the reader's error.
    bool Read(AffixRules& rules, std::vector<HunspellStem>& stems, std::string& error) {
        return ReadAffixRules(dir_ + "/t.aff", rules, error) && ReadHunspellStems(dir_ + "/t.dic", rules, stems, error);
    }
    std::vector<std::string> Forms(size_t cap, FormOrder order = FormOrder::kRuleOrder) {
        AffixRules rules;
        std::vector<HunspellStem> stems;
        std::string error;
        EXPECT_TRUE(Read(rules, stems, error)) << error;
        return ExpandDictionary(rules, stems, cap, [](const std::string& w) { return w; }, order);
    }
    std::string dir_;
};

TEST_F(ExpanderTest, CharacterFlagsConditionsAndCrossProducts) {
    Write("SET UTF-8\n"
          "PFX U Y 1\nPFX U 0 un .\n"
          "SFX S Y 2\nSFX S y ies [^aeiou]y\nSFX S 0 s [aeiou]y\n"
          "SFX D N 1\nSFX D 0 ed [^y]\n",
          "3\ntry/SU\nplay/SD\nwalk/D\n");
    // Round 0: the stems; round 1: each stem's first form; and so on. The
    // conditions keep "tries" from play and "played" (a y before -ed) out.
    EXPECT_EQ(Forms(100), (std::vector<std::string>{"try", "play", "walk", "untry", "plays", "walked", "tries",
                                                     "untries"}));
    // The cap fills its last round shortest first.
    EXPECT_EQ(Forms(4), (std::vector<std::string>{"try", "play", "walk", "plays"}));
    // Two forms of a stem at most, whatever the cap.
    AffixRules rules;
    std::vector<HunspellStem> stems;
    std::string error;
    ASSERT_TRUE(Read(rules, stems, error)) << error;
    EXPECT_EQ(ExpandDictionary(rules, stems, 100, [](const std::string& w) { return w; }, FormOrder::kRuleOrder, 2),
              (std::vector<std::string>{"try", "play", "walk", "untry", "plays", "walked"}));
}

// Shortest first: each stem's forms of one prefix, one suffix or a crossed
// pair by length, then code points, once each, the stem first; rules that
// need an affix and continuation suffixes make no form. Rule order would give
// the long derivation before the plural.
TEST_F(ExpanderTest, ShortestDirectFormsFirst) {
    Write("SET UTF-8\nNEEDAFFIX Z\n"
          "PFX L Y 1\nPFX L 0 leg .\n"
          "SFX D Y 2\nSFX D 0 talan\u00edt\u00e1s .\nSFX D 0 kor/P .\n"
          "SFX P Y 2\nSFX P 0 ok .\nSFX P 0 ot .\n"
          "SFX N Y 1\nSFX N 0 nak/Z .\n",
          "2\nadat/DPLN\nh\u00e1z/P\n");
    EXPECT_EQ(Forms(100), (std::vector<std::string>{"adat", "h\u00e1z", "legadat", "h\u00e1zok", "adattalan\u00edt\u00e1s",
                                                     "h\u00e1zot", "legadattalan\u00edt\u00e1s", "adatkor", "legadatkor",
                                                     "adatok", "legadatok", "adatot", "legadatot", "adatkorok",
                                                     "adatkorot"}));
    EXPECT_EQ(Forms(100, FormOrder::kShortestDirectFirst),
              (std::vector<std::string>{"adat", "h\u00e1z", "adatok", "h\u00e1zok", "adatot", "h\u00e1zot", "adatkor",
                                        "legadat", "legadatok", "legadatot", "legadatkor", "adattalan\u00edt\u00e1s",
                                        "legadattalan\u00edt\u00e1s"}));
    // The cap's last round is filled shortest first, as in rule order.
    EXPECT_EQ(Forms(3, FormOrder::kShortestDirectFirst),
              (std::vector<std::string>{"adat", "h\u00e1z", "adatok"}));
}

// Suffixed first: a form whose prefix is followed by four letters or more
// (found by the Hungarian reader through what follows its prefix) comes
// after every other form of its stem; a prefixed form with a shorter rest
// keeps its place. With the cap at a stem's share, the past forms are kept
// where the shortest-first order spent it on prefixed ones. The continuation
// suffixes of the shortest suffixed forms are sorted in with the others
// ("osztomok" through om/P), as the inflections of derived words.
TEST_F(ExpanderTest, ShortestSuffixedFormsFirst) {
    Write("SET UTF-8\n"
          "PFX M N 2\nPFX M 0 meg .\nPFX M 0 be .\n"
          "SFX T Y 3\nSFX T 0 ott .\nSFX T 0 ni .\nSFX T 0 om/P .\n"
          "SFX P Y 1\nSFX P 0 ok .\n",
          "2\noszt/MT\n\u00edr/MT\n");
    EXPECT_EQ(Forms(100, FormOrder::kShortestDirectFirst),
              (std::vector<std::string>{"oszt", "\u00edr", "beoszt", "be\u00edr", "osztni", "\u00edrni", "osztom",
                                        "\u00edrom", "megoszt", "meg\u00edr", "osztott", "\u00edrott"}));
    EXPECT_EQ(Forms(100, FormOrder::kShortestSuffixedFirst),
              (std::vector<std::string>{"oszt", "\u00edr", "osztni", "be\u00edr", "osztom", "\u00edrni", "osztott",
                                        "\u00edrom", "osztomok", "meg\u00edr", "beoszt", "\u00edrott", "megoszt",
                                        "\u00edromok"}));
    // Four forms of each stem: oszt keeps its past form.
    EXPECT_EQ(Forms(8, FormOrder::kShortestSuffixedFirst),
              (std::vector<std::string>{"oszt", "\u00edr", "osztni", "be\u00edr", "osztom", "\u00edrni", "osztott",
                                        "\u00edrom"}));
}

// A suffixed form kept for compounds gives no continuation forms either.
TEST_F(ExpanderTest, ShortestSuffixedContinuationsLeaveCompoundOnlyForms) {
    Write("SET UTF-8\nONLYINCOMPOUND C\n"
          "SFX T Y 2\nSFX T 0 om/P .\nSFX T 0 as/PC .\n"
          "SFX P Y 1\nSFX P 0 ok .\n",
          "1\noszt/T\n");
    EXPECT_EQ(Forms(100, FormOrder::kShortestSuffixedFirst), (std::vector<std::string>{"oszt", "osztom", "osztomok"}));
}

TEST_F(ExpanderTest, LongFlagsAliasesNeedAffixAndContinuations) {
    Write("SET UTF-8\nFLAG long\nNEEDAFFIX ZZ\nAF 2\nAF AaZZ # 1\nAF Bb\n"
          "SFX Aa Y 1\nSFX Aa 0 a/2 .\n"
          "SFX Bb Y 1\nSFX Bb 0 m .\n",
          "2\nkuć/1\nkuća/2\n");
    // With aliases a continuation is an alias number too (2: Bb). kuć needs
    // an affix: only its forms; kuća/Bb gives kućam; kuća's
    // continuation of Aa gives kućam a second time (kept once).
    EXPECT_EQ(Forms(100), (std::vector<std::string>{"kuća", "kućam"}));
}

TEST_F(ExpanderTest, NumericFlags) {
    Write("SET UTF-8\nFLAG num\nSFX 7 N 1\nSFX 7 0 ler .\nSFX 12 N 1\nSFX 12 0 de .\n", "1\nev/7,12\n");
    EXPECT_EQ(Forms(100), (std::vector<std::string>{"ev", "evler", "evde"}));
}

// Flags are bytes in the file's flag form whatever the text encoding: raw
// 8-bit flags beside UTF-8 text (as Hungarian writes them) and ISO-8859-2
// flags, with aliases, a header carrying a comment (its cross-product mark
// kept) and text decoded from the SET encoding. A UTF-8 file naming its
// classes with letters of several bytes is read letter by letter, so two
// classes starting with the same byte stay apart.
TEST_F(ExpanderTest, ByteFlagsInEveryEncoding) {
    struct Case {
        const char* name;
        std::string aff, dic;
        std::vector<std::string> forms;  // UTF-8
    };
    const Case cases[] = {
        {"raw bytes beside UTF-8 text",
         "SET UTF-8\nNAME Magyar helyes\xedr\xe1si sz\xf3t\xe1r\nAF 2\nAF \xff\xf9 # 1\nAF \xf9\n"
         "SFX \xff Y 1\nSFX \xff 0 \xc3\xb6k/2 [^a]\n"
         "SFX \xf9 Y 1\nSFX \xf9 0 \xc3\xa9 .\n",
         "2\nk\xc3\xb6r/1\nh\xc3\xa1z/2\n",
         {"k\xc3\xb6r", "h\xc3\xa1z", "k\xc3\xb6r\xc3\xb6k", "h\xc3\xa1z\xc3\xa9", "k\xc3\xb6r\xc3\xa9",
          "k\xc3\xb6r\xc3\xb6k\xc3\xa9"}},
        {"ISO-8859-2 letters and flags",
         "SET ISO8859-2\nPFX \xb1 Y 1 # prefix with a comment\nPFX \xb1 0 nie .\n"
         "SFX \xea Y 1 # suffix with a comment\nSFX \xea 0 \xb1 [^\xb1]\n",
         "2\nr\xeaka/\xea\xb1\nkot/\xb1\n",
         {"r\xc4\x99ka", "kot", "nier\xc4\x99ka", "niekot", "r\xc4\x99ka\xc4\x85", "nier\xc4\x99ka\xc4\x85"}},
        {"two-byte letter classes",
         "SET UTF-8\nSFX \xc3\xa9 Y 1 # comment\nSFX \xc3\xa9 0 ej .\nSFX \xc3\xad Y 1\nSFX \xc3\xad 0 ich .\n",
         "2\nciz/\xc3\xa9\nryz/\xc3\xad\n", {"ciz", "ryz", "cizej", "ryzich"}},
    };
    for (const Case& c : cases) {
        Write(c.aff, c.dic);
        EXPECT_EQ(Forms(100), c.forms) << c.name;
    }
}

// Long flags are two bytes (8-bit ones too), numeric flags decimal numbers
// from 0, in rules, continuations and the .dic.
TEST_F(ExpanderTest, LongAndNumericFlagForms) {
    Write("SET ISO8859-2\nFLAG long\nSFX \xb1\xea Y 1\nSFX \xb1\xea 0 a/\xea\xb1 .\nSFX \xea\xb1 Y 1\nSFX \xea\xb1 0 m .\n",
          "1\nkos/\xb1\xea\n");
    EXPECT_EQ(Forms(100), (std::vector<std::string>{"kos", "kosa", "kosam"}));
    Write("SET UTF-8\nFLAG num\nSFX 0 N 1\nSFX 0 0 a/65535 .\nSFX 65535 N 1\nSFX 65535 0 r .\n", "1\nev/0\n");
    EXPECT_EQ(Forms(100), (std::vector<std::string>{"ev", "eva", "evar"}));
}

// A line that does not read is an error naming the file and line, never a
// line left out.
TEST_F(ExpanderTest, LinesThatDoNotReadAreReported) {
    struct Case {
        std::string aff, dic;
        std::string error;  // the error ends with this
    };
    const std::string base = "SET UTF-8\nSFX A Y 1\nSFX A 0 s .\n";
    const Case cases[] = {
        {"SET UTF-8\nSFX A Y 1\nSFX A 0 \xe9 .\n", "1\nx/A\n", "t.aff:3: affix text not in the encoding UTF-8"},
        {"SET UTF-8\nTRY \xe9\n", "1\nx\n", "t.aff:2: text not in the encoding UTF-8"},
        {"SET ISO8859-7\nTRY \xff\n", "1\nx\n", "t.aff:2: text not in the encoding ISO-8859-7"},
        {"SET UTF-8\nFLAG long\nSFX Aaa Y 1\n", "1\nx\n", "t.aff:3: SFX needs one flag"},
        {"SET UTF-8\nFLAG long\nSFX Aa Y 1\nSFX Aa 0 s/B .\n", "1\nx\n",
         "t.aff:4: continuation flags not in the flag form or an unknown alias"},
        {"FLAG num\nSFX 7 N 1\nSFX 7 0 s/1x .\n", "1\nx\n",
         "t.aff:3: continuation flags not in the flag form or an unknown alias"},
        {"FLAG num\nSFX 70000 N 0\n", "1\nx\n", "t.aff:2: SFX needs one flag"},
        {"FLAG num\nNEEDAFFIX 1,2\n", "1\nx\n", "t.aff:2: NEEDAFFIX needs one flag"},
        {"FLAG octal\n", "1\nx\n", "t.aff:1: unknown flag form octal"},
        {"SET KOI9-Z\n", "1\nx\n", "t.aff:1: unknown encoding KOI9-Z"},
        {"SET UTF-8\nSFX A 0 s .\n", "1\nx\n", "t.aff:2: SFX rule outside a block"},
        {"SET UTF-8\nSFX A Y 2\nSFX A 0 s .\nTRY abc\n", "1\nx\n", "t.aff:4: expected 1 more SFX rules of line 2"},
        {"SET UTF-8\nSFX A Y 2\nSFX A 0 s .\n", "1\nx\n", "t.aff:2: expected 1 more SFX rules"},
        {"SET UTF-8\nSFX A Y 1\nSFX A 0 s [ab\n", "1\nx\n", "t.aff:3: condition does not read"},
        {"AF 2\nAF A\n", "1\nx\n", "t.aff:2: fewer AF entries than the AF count"},
        {base, "2\nkot/A\n\xc3(/A\n", "t.dic:3: stem not in the encoding UTF-8"},
        {"AF 1\nAF A\nSFX A Y 1\nSFX A 0 s .\n", "2\nkot/1\npes/2\n",
         "t.dic:3: flags not in the flag form or an unknown alias"},
        {"SET UTF-8\nFLAG UTF-8\nSFX A Y 1\nSFX A 0 s .\n", "1\nkot/\xc3\n",
         "t.dic:2: flags not in the flag form or an unknown alias"},
    };
    for (const Case& c : cases) {
        Write(c.aff, c.dic);
        AffixRules rules;
        std::vector<HunspellStem> stems;
        std::string error;
        EXPECT_FALSE(Read(rules, stems, error)) << c.error;
        const std::string tail = "/" + c.error;
        EXPECT_TRUE(error.size() >= tail.size() && error.compare(error.size() - tail.size(), tail.size(), tail) == 0)
            << error << " (expected " << c.error << ")";
    }
}

// The builder refuses a list whose affix file has a line that does not read,
// expanded or read as stems, and says where.
TEST_F(ExpanderTest, BuilderReportsTheLine) {
    Write("SET UTF-8\nSFX A Y 1\nSFX A 0 \xe9 .\n", "1\nkot/A\n");
    for (const char* file : {"dict_cz.dat", "dict_hu.dat"}) {
        ListSpec spec = *FindListSpec(file);
        spec.source = "t.dic";
        std::string bytes, error;
        EXPECT_FALSE(BuildListFile(spec, dir_, dir_, bytes, error)) << file;
        EXPECT_NE(error.find("/t.aff:3: affix text not in the encoding UTF-8"), std::string::npos) << error;
    }
    Write("SET UTF-8\nSFX A Y 1\nSFX A 0 s .\n", "1\nkot/A\n");
    ListSpec spec = *FindListSpec("dict_cz.dat");
    spec.source = "t.dic";
    std::string bytes, error;
    EXPECT_TRUE(BuildListFile(spec, dir_, dir_, bytes, error)) << error;
}

TEST(WordStorage, TurkishAndRomanianLetters) {
    const ListSpec* turkish = FindListSpec("dict_tky.dat");
    ASSERT_NE(turkish, nullptr);
    Converter toTurkish("CP1254", "UTF-8");
    EXPECT_EQ(PrepareOne(*turkish, toTurkish, "Irak", 30), "\xfdrak");                // I -> ı
    EXPECT_EQ(PrepareOne(*turkish, toTurkish, "\xc4\xb0stanbul", 30), "istanbul");     // İ -> i
    const ListSpec* romanian = FindListSpec("dict_ro.dat");
    ASSERT_NE(romanian, nullptr);
    Converter toCentral("CP1250", "UTF-8");
    EXPECT_EQ(PrepareOne(*romanian, toCentral, "\xc8\x99i", 30), "\xbai");             // și -> şi
    EXPECT_EQ(PrepareOne(*romanian, toCentral, "\xc8\x9a" "ara", 30), "\xfe" "ara");  // Țara -> ţara
    // The Turkish instance folds its words the same way.
    EXPECT_EQ(alphabetic::tr::FoldTurkish('I'), 0xFD);
    EXPECT_EQ(alphabetic::tr::FoldTurkish(0xDD), 'i');
    EXPECT_EQ(alphabetic::tr::FoldTurkish(0xDE), 0xFE);
    EXPECT_EQ(alphabetic::tr::FoldTurkish('K'), 'k');
}

}  // namespace
}  // namespace lexiscope::tools
