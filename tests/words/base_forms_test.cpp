// Base word forms on fixture lists: listed words are their own base form,
// English, German and Russian words reduced or confirmed through the code page,
// StarDict first (and strict mode), languages without a list, words with units
// the code page cannot hold, and the output capacity.
#include "engine/words/base_forms.h"

#include <gtest/gtest.h>

#include "engine/alphabetic/word_dictionary.h"
#include "tests/words/word_fixture.h"

namespace lexiscope::words {
namespace {

using testing::Text;
using testing::Units;

class BaseFormsTest : public testing::WordFixture {
protected:
    // Base form of the word in the language; the text written, or "<none>" /
    // "<no list>" for the answers 0 and -1.
    std::u16string BaseForm(uint32_t language, const std::u16string& word, int16_t strict = 0) {
        uint16_t out[kPrototypeWordMinCapacity];
        const std::vector<uint16_t> units = Units(word);
        const int32_t result = GetPrototypeWord(language, units.data(), out, kPrototypeWordMinCapacity, strict);
        if (result == 1) return Text(out);
        return result == 0 ? u"<none>" : (result == -1 ? u"<no list>" : u"<other>");
    }

    void LoadEnglish() {
        // Bit 8 marks every listed word; 4 lets -s, -ed and -ing reach the stem.
        // Every length the tests look up has a bucket; a length without one
        // answers as a missing list does.
        WriteEnglishList({{"cat", 12}, {"house", 12}, {"run", 12}, {"zebra", 8}, {"read", 10}, {"animal", 8},
                          {"example", 8}, {"understand", 8}});
        ASSERT_EQ(alphabetic::LoadWordDictionary(5), 1);
    }
};

struct Case {
    const char16_t* word;
    const char16_t* expected;
};

TEST_F(BaseFormsTest, EnglishWordsAndTheirStems) {
    LoadEnglish();
    const Case cases[] = {
        {u"cats", u"cat"},         {u"cat", u"cat"},     {u"houses", u"house"}, {u"CATS", u"CAT"},
        {u"Running", u"Run"},      {u"zebras", u"<none>"},  // zebra's mask refuses -s
        {u"unreadable", u"unread"}, {u"dogs", u"<none>"}, {u"", u"<none>"},
        {u"abcdefghijkl", u"<no list>"},  // no twelve-letter bucket
    };
    for (const Case& c : cases) EXPECT_EQ(BaseForm(5, c.word), c.expected);
}

TEST_F(BaseFormsTest, StarDictWordsAreTheirOwnBaseForm) {
    LoadEnglish();
    OpenStarDict({"Running", "cat"});
    EXPECT_EQ(BaseForm(5, u"Running"), u"Running");  // the rules would give Run
    EXPECT_EQ(BaseForm(5, u"cats"), u"cat");          // not in StarDict: the rules
    EXPECT_EQ(BaseForm(5, u"cats", 1), u"<none>");    // strict: StarDict alone decides
    EXPECT_EQ(BaseForm(20, u"Running"), u"Running");  // every language, even one without a list
}

TEST_F(BaseFormsTest, LanguagesWithoutAList) {
    ASSERT_EQ(alphabetic::LoadWordDictionary(20), 1);  // Slovenian: nothing mapped
    EXPECT_EQ(BaseForm(20, u"beseda"), u"<no list>");
    EXPECT_EQ(BaseForm(0, u"word"), u"<no list>");
    LoadEnglish();
    EXPECT_EQ(BaseForm(1, u"\u4e2d\u6587"), u"<none>");  // Chinese: no phrase dictionary read yet
    EXPECT_EQ(BaseForm(28, u"\u0643\u062a\u0627\u0628"), u"<none>");
}

TEST_F(BaseFormsTest, UnitsTheCodePageCannotHoldGiveNoBaseForm) {
    LoadEnglish();
    // š (U+0161) and ť (U+0165) would read as their low bytes a and e: cat, houses.
    EXPECT_EQ(BaseForm(5, u"c\u0161t"), u"<none>");
    EXPECT_EQ(BaseForm(5, u"hous\u0165s"), u"<none>");
    WritePlainList("dict_fr.dat", {"csur", "coeur"});
    ASSERT_EQ(alphabetic::LoadWordDictionary(6), 1);
    EXPECT_EQ(BaseForm(6, u"c\u0153ur"), u"<none>");  // œ is 0x153; its low byte is S
    EXPECT_EQ(BaseForm(6, u"coeur"), u"coeur");
    EXPECT_EQ(BaseForm(6, std::u16string(300, u'a')), u"<none>");
}

TEST_F(BaseFormsTest, GermanStemsCompoundsAndLatin1Letters) {
    WritePlainList("dict_ger.dat", {"machen", "br\xFC" "cke", "baum", "gehen", "fenster", "beispiel", "geschichte"});
    WritePlainList("rootword_ger.dat", {"haus"});
    ASSERT_EQ(alphabetic::LoadWordDictionary(7), 1);
    const Case cases[] = {
        {u"machte", u"machen"},         {u"Br\u00fccken", u"Br\u00fccke"}, {u"Baumhaus", u"Baumhaus"},
        {u"BAUMHAUS", u"BAUMHAUS"},     {u"gehen", u"gehen"},            {u"Gartenhaus", u"<none>"},
        {u"machtest", u"machen"},
    };
    for (const Case& c : cases) EXPECT_EQ(BaseForm(7, c.word), c.expected);
}

TEST_F(BaseFormsTest, RussianWordsComeBackThroughTheirCodePage) {
    WritePlainList("dict_ru.dat", {"\xEA\xEE\xF2"});  // кот in Windows-1251
    ASSERT_EQ(alphabetic::LoadWordDictionary(17), 1);
    EXPECT_EQ(BaseForm(17, u"\u043a\u043e\u0442"), u"\u043a\u043e\u0442");
    EXPECT_EQ(BaseForm(17, u"\u041a\u041e\u0422"), u"\u041a\u041e\u0422");  // capitals found, written as given
    EXPECT_EQ(BaseForm(17, u"\u043f\u0435\u0441"), u"<none>");
}

TEST_F(BaseFormsTest, TurkishCapitalsFoldAsTheTurkishListsStoreTheirWords) {
    // dizi and kapı in Windows-1254: the list holds i and the dotless i (0xFD).
    WritePlainList("dict_tky.dat", {"dizi", "kap\xFD"});
    ASSERT_EQ(alphabetic::LoadWordDictionary(16), 1);
    const Case cases[] = {
        {u"dizi", u"dizi"},
        {u"D\u0130Z\u0130", u"D\u0130Z\u0130"},  // the dotted capital is i's
        {u"DIZI", u"<none>"},                        // I is the dotless i's capital
        {u"KAPI", u"KAPI"},
        {u"KAP\u0130", u"<none>"},
    };
    for (const Case& c : cases) EXPECT_EQ(BaseForm(16, c.word), c.expected);
}

TEST_F(BaseFormsTest, BaseFormThatDoesNotFitIsNotWritten) {
    LoadEnglish();
    const std::vector<uint16_t> word = Units(u"houses");
    uint16_t out[8] = {0xBEEF, 0xBEEF, 0xBEEF, 0xBEEF, 0xBEEF, 0xBEEF, 0xBEEF, 0xBEEF};
    EXPECT_EQ(GetPrototypeWord(5, word.data(), out, 5, 0), 0);  // house and its 0 unit need 6
    EXPECT_EQ(out[5], 0xBEEF);
    EXPECT_EQ(GetPrototypeWord(5, word.data(), out, 6, 0), 1);
    EXPECT_EQ(Text(out), u"house");
    EXPECT_EQ(out[6], 0xBEEF);
    EXPECT_EQ(GetPrototypeWord(5, word.data(), out, 0, 0), 0);
    EXPECT_EQ(GetPrototypeWord(5, nullptr, out, 8, 0), 0);
}

}  // namespace
}  // namespace lexiscope::words
