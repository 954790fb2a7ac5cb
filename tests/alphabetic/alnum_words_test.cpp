// Letters-and-digits word module: the attributed list lookup, the suffix
// codes, the stem records of StripEnglishInflections and the ending repairs
// of RepairEnglishInflection on written lists; the plain list's bounds.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/instances/letters_digits_words.h"
#include "tools/wordlists/word_list_builder.h"

namespace lexiscope::alphabetic::alnum {
namespace {

// Maps an attributed list of (word, mask) into the instance's second slot.
class AlnumListTest : public ::testing::Test {
protected:
    // The instance state outlives the fixture and its list slot points into attributed_, so the
    // slots are emptied before that string is destroyed.
    void TearDown() override {
        InstanceState& s = StateOf(InstanceId::kAlnum);
        s.secondList = {};
        s.wordList = {};
        s.wordArea = nullptr;
        std::fill(std::begin(s.bucketTable), std::end(s.bucketTable), 0);
    }
    // The slot refers to the bytes without copying them, which is why they are kept in a member. A
    // second call replaces both the bytes and the slot.
    void UseAttributed(std::vector<std::pair<std::string, uint16_t>> entries) {
        attributed_ = tools::SerializeAttributedPairs(entries, true);
        StateOf(InstanceId::kAlnum).secondList = {reinterpret_cast<const uint8_t*>(attributed_.data()),
                                                        static_cast<int32_t>(attributed_.size())};
    }
    std::string attributed_;
};

// The lookup has three answers: 1 for a word sharing a bit with the mask, -1 when the word's
// bucket was searched in vain, -2 when there was nothing to search. A word in capitals matches a
// small-letter entry, but "paris" does not match "Paris".
TEST_F(AlnumListTest, AttributedLookupMasksAndCapitals) {
    UseAttributed({{"watch", 5}, {"Paris", 8}, {"big", 2}});
    EXPECT_EQ(LookupAttributedWord("watch", kPluralMask), 1);
    EXPECT_EQ(LookupAttributedWord("WATCH", kPluralMask), 1);
    EXPECT_EQ(LookupAttributedWord("watch", kCompareMask), -1);  // no shared bit
    EXPECT_EQ(LookupAttributedWord("Paris", kAnyAttribute), 1);
    EXPECT_EQ(LookupAttributedWord("paris", kAnyAttribute), -1);  // capitalisation differs
    EXPECT_EQ(LookupAttributedWord("big", kCompareMask), 1);
    EXPECT_EQ(LookupAttributedWord("bog", kCompareMask), -1);
    EXPECT_EQ(LookupAttributedWord("bigger", kCompareMask), -2);  // empty bucket
    EXPECT_EQ(LookupAttributedWord("b", kAnyAttribute), -2);
    EXPECT_EQ(LookupAttributedWord(std::string(26, 'a').c_str(), kAnyAttribute), -2);
    // Called by hand to empty the slot in mid-test. It runs again afterwards, which is harmless
    // since it only assigns.
    TearDown();
    EXPECT_EQ(LookupAttributedWord("watch", kPluralMask), -2);
}

TEST_F(AlnumListTest, AttributedHeaderOutsideTheFileAnswersMinusTwo) {
    UseAttributed({{"watch", 5}});
    // The 5-letter bucket's end pointing far past the file.
    attributed_[4 * 5] = '\x7f';
    // The string is changed in place, so the mapped slot sees it. On a little-endian machine the
    // two low bytes make the end at least 0x7F7F = 32639, far more than a one-word list holds.
    attributed_[4 * 5 + 1] = '\x7f';
    EXPECT_EQ(LookupAttributedWord("watch", kPluralMask), -2);
}

TEST(AlnumSuffixes, AppendTable) {
    struct Case {
        const char* base;
        int code;
        const char* out;
    };
    // Codes 3 and 12 turn a final y into i, 14 drops a final e, and 15 doubles the last consonant.
    // Code 11 adds a plain "est", hence "bigest"; 0 and 16 leave the word alone.
    const Case table[] = {{"carry", 3, "carries"}, {"run", 15, "running"}, {"happy", 12, "happiest"},
                          {"walk", 5, "walked"},   {"make", 14, "making"},  {"big", 11, "bigest"},
                          {"word", 0, "word"},     {"word", 16, "word"}};
    for (const Case& c : table) {
        char buffer[32] = {};
        std::strcpy(buffer, c.base);
        AppendEnglishSuffix(buffer, c.code);
        EXPECT_STREQ(buffer, c.out) << c.base << " " << c.code;
    }
}

using Records = std::vector<std::pair<std::string, int32_t>>;

// Keeps text and cost only, so edits do not take part in the comparisons.
Records Collect(const SpellingCandidate* list, int count) {
    Records r;
    for (int i = 0; i < count; ++i) r.emplace_back(list[i].text, list[i].cost);
    return r;
}

// The attribute mask goes in the upper 16 bits and the suffix code in the lower: Packed(5, 3) is 5
// x 65536 + 3 = 327683.
int32_t Packed(int mask, int code) { return (mask << 16) | code; }

TEST_F(AlnumListTest, StripRecordsTheStemsTried) {
    // The only entry matches none of the stems, so each one tried is left in the records.
    UseAttributed({{"zzz", 8}});
    SpellingCandidate list[kMaxSpellingCandidates];
    int count = -1;
    EXPECT_EQ(StripEnglishInflections("carries", list, &count), 0);
    // Taking off "s" gives carrie, "es" gives carri, and "ies" changed to "y" gives carry. The low
    // half of the cost is the suffix code that would rebuild the word.
    EXPECT_EQ(Collect(list, count), (Records{{"carrie", Packed(5, 1)}, {"carri", Packed(5, 2)}, {"carry", Packed(5, 3)}}));
    EXPECT_EQ(StripEnglishInflections("stopping", list, &count), 0);
    // "ing" is taken off, then an e is put back, then the doubled p is reduced to one.
    EXPECT_EQ(Collect(list, count),
              (Records{{"stopp", Packed(4, 13)}, {"stoppe", Packed(4, 14)}, {"stop", Packed(4, 15)}}));
    EXPECT_EQ(StripEnglishInflections("biggest", list, &count), 0);
    // No undoubled "big" is expected here, unlike "stop" above.
    EXPECT_EQ(Collect(list, count), (Records{{"bigge", Packed(2, 10)}, {"bigg", Packed(2, 11)}}));
    UseAttributed({{"carry", 5}});
    EXPECT_EQ(StripEnglishInflections("carries", list, &count), 1);
    // Two and not three: the stem that was found adds no record.
    EXPECT_EQ(count, 2);
}

// Edit positions count from 0 in the word as read, not in the repaired one. In these cases type 11
// puts one letter for one and type 21 two letters for one. An empty `tried` means the records are
// not compared.
struct RepairCase {
    const char* word;
    std::vector<std::pair<std::string, uint16_t>> list;
    const char* out;                               // null: no repair
    std::vector<std::pair<int16_t, int16_t>> ops;  // of record 0 when repaired
    std::vector<std::string> tried;                // records (texts) in order
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class Repair : public AlnumListTest, public ::testing::WithParamInterface<RepairCase> {};

TEST_P(Repair, EndingsMisreadByTheRecogniser) {
    const RepairCase& c = GetParam();
    UseAttributed(c.list);
    SpellingCandidate list[kMaxSpellingCandidates];
    int count = -1;
    char out[kSpellingTextSize] = {};
    const int found = RepairEnglishInflection(c.word, list, &count, out);
    std::vector<std::string> tried;
    for (int i = 0; i < count; ++i) tried.emplace_back(list[i].text);
    if (c.out == nullptr) {
        EXPECT_EQ(found, 0);
    } else {
        ASSERT_EQ(found, 1);
        EXPECT_STREQ(out, c.out);
        // Stops the test before list[0] is read when no record was written.
        ASSERT_GE(count, 1);
        std::vector<std::pair<int16_t, int16_t>> ops;
        for (int i = 0; i < list[0].editCount; ++i) ops.emplace_back(list[0].edits[i].position, list[0].edits[i].type);
        EXPECT_EQ(ops, c.ops);
    }
    if (!c.tried.empty()) {
        EXPECT_EQ(tried, c.tried);
    }
}

// "clarihcs" shows both edits: h at 5 becomes "fi" and c at 6 becomes e, giving "clarifies".
// "runnmg" has m at 4 for "in"; runn and runne miss, then run is found. In the last case "watch"
// is listed but with mask 2, which a plural does not accept; reading its h as "fi" gives
// "watcfies" and so the stem "watcfy", which misses too.
INSTANTIATE_TEST_SUITE_P(
    Cases, Repair,
    ::testing::Values(RepairCase{"watchcs", {{"watch", 5}}, "watches", {{5, 11}}, {}},
                      RepairCase{"clarihcs", {{"clarify", 5}}, "clarifies", {{5, 21}, {6, 11}}, {}},
                      RepairCase{"runnmg", {{"run", 4}}, "running", {{4, 21}}, {"runn", "runne"}},
                      RepairCase{"stufhng", {{"stuff", 4}}, "stuffing", {{4, 21}}, {}},
                      RepairCase{"stufhng", {{"stuf", 4}}, "stuffing", {{4, 21}}, {"stuff", "stuffe"}},
                      RepairCase{"runniny", {{"run", 4}}, "running", {{6, 11}}, {"runn", "runne"}},
                      RepairCase{"makmg", {{"make", 4}}, "making", {{3, 21}}, {"mak"}},
                      RepairCase{"xxmg", {{"zz", 4}}, nullptr, {}, {"xx", "xxe"}},
                      RepairCase{"bigcst", {{"big", 2}}, "bigest", {{3, 11}}, {}},
                      RepairCase{"walkcd", {{"walk", 4}}, "walked", {{4, 11}}, {}},
                      RepairCase{"watchcs", {{"watch", 2}}, nullptr, {}, {"watch", "watcfy"}}));

TEST_F(AlnumListTest, PlainListAnswersMinusTwoAfterAnUnmapAndOutsideTheFile) {
    std::vector<std::string> words = {"cat", "dog", "horse"};
    tools::SortWords(words);
    const std::string bytes = tools::SerializePlain(words);
    InstanceState& s = StateOf(InstanceId::kAlnum);
    s.wordList = {reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size())};
    // memcpy reads the integer without needing the string's bytes to be aligned.
    auto readI32 = [&](int i) {
        int32_t v;
        std::memcpy(&v, bytes.data() + 4 * i, 4);
        return v;
    };
    // Integer 1 of the header is the offset of the word area and the bucket ends start at integer
    // 2, so bucketTable[2], the three-letter bucket, comes from integer 4.
    for (int i = 0; i < kAlnumBucketCount; ++i) s.bucketTable[i] = readI32(2 + i);
    s.wordArea = s.wordList.base + readI32(1);
    EXPECT_EQ(LookupWord8("DOG"), 1);
    // "cow" shares a bucket with cat and dog, so it is searched and missed; no four-letter word is
    // listed, so "cats" answers -2.
    EXPECT_EQ(LookupWord8("cow"), -1);
    EXPECT_EQ(LookupWord8("cats"), -2);
    EXPECT_EQ(LookupWord8("horse", 1), -2);  // only list 0
    // A copied bucket end beyond the mapping is refused, not read.
    s.bucketTable[2] = 1 << 20;
    EXPECT_EQ(LookupWord8("dog"), -2);
    // Put back so that the last -2 can come only from the empty slot, not from the bad bucket end.
    s.bucketTable[2] = readI32(4);
    // After the unmap the table is stale but the slot is empty.
    s.wordList = {};
    EXPECT_EQ(LookupWord8("dog"), -2);
}

TEST(AlnumRecords, SetOperationStopsAtFive) {
    SpellingCandidate r{};
    for (int i = 0; i < 5; ++i) SetCandidateOperation(r, i, static_cast<int16_t>(i), 11);
    EXPECT_EQ(r.editCount, 5);
    // A sixth operation is dropped without an error and the count stays at 5.
    SetCandidateOperation(r, 5, 9, 21);
    EXPECT_EQ(r.editCount, 5);
}

}  // namespace
}  // namespace lexiscope::alphabetic::alnum
