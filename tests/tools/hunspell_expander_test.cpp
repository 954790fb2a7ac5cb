// Hunspell affix expansion of the word-list builder: flag forms, aliases,
// conditions, cross products, continuation suffixes, stems that need an
// affix, the cap's order; and the storage form of Turkish and Romanian words.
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
    std::vector<std::string> Forms(size_t cap) {
        AffixRules rules;
        EXPECT_TRUE(ReadAffixRules(dir_ + "/t.aff", rules));
        std::vector<HunspellStem> stems;
        EXPECT_TRUE(ReadHunspellStems(dir_ + "/t.dic", rules, stems));
        return ExpandDictionary(rules, stems, cap, [](const std::string& w) { return w; });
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
}

TEST_F(ExpanderTest, LongFlagsAliasesNeedAffixAndContinuations) {
    Write("SET UTF-8\nFLAG long\nNEEDAFFIX ZZ\nAF 2\nAF AaZZ # 1\nAF Bb\n"
          "SFX Aa Y 1\nSFX Aa 0 a/Bb .\n"
          "SFX Bb Y 1\nSFX Bb 0 m .\n",
          "2\nkuć/1\nkuća/2\n");
    // kuć needs an affix: only its forms; kuća/Bb gives kućam; kuća's
    // continuation of Aa gives kućam a second time (kept once).
    EXPECT_EQ(Forms(100), (std::vector<std::string>{"kuća", "kućam"}));
}

TEST_F(ExpanderTest, NumericFlags) {
    Write("SET UTF-8\nFLAG num\nSFX 7 N 1\nSFX 7 0 ler .\nSFX 12 N 1\nSFX 12 0 de .\n", "1\nev/7,12\n");
    EXPECT_EQ(Forms(100), (std::vector<std::string>{"ev", "evler", "evde"}));
}

TEST(WordStorage, TurkishAndRomanianLetters) {
    const ListSpec* turkish = FindListSpec("dict_tky.dat");
    ASSERT_NE(turkish, nullptr);
    Converter toTurkish("CP1254", "UTF-8");
    EXPECT_EQ(PrepareOne(*turkish, toTurkish, "Irak", 30), "irak");                  // I -> i
    EXPECT_EQ(PrepareOne(*turkish, toTurkish, "\xc4\xb0stanbul", 30), "\xfdstanbul");  // İ -> ı (0xDD + 0x20)
    const ListSpec* romanian = FindListSpec("dict_ro.dat");
    ASSERT_NE(romanian, nullptr);
    Converter toCentral("CP1250", "UTF-8");
    EXPECT_EQ(PrepareOne(*romanian, toCentral, "\xc8\x99i", 30), "\xbai");             // și -> şi
    EXPECT_EQ(PrepareOne(*romanian, toCentral, "\xc8\x9a" "ara", 30), "\xfe" "ara");  // Țara -> ţara
    // The Turkish instance folds its words the same way.
    EXPECT_EQ(alphabetic::tr::FoldTurkish('I'), 'i');
    EXPECT_EQ(alphabetic::tr::FoldTurkish(0xDD), 0xFD);
    EXPECT_EQ(alphabetic::tr::FoldTurkish(0xDE), 0xFE);
    EXPECT_EQ(alphabetic::tr::FoldTurkish('K'), 'k');
}

}  // namespace
}  // namespace lexiscope::tools
