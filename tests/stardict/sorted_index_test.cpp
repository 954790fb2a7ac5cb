// The sorted StarDict index: conversion of a StarDict .idx written by the test,
// its header and bucket layout, the exact and list lookups, definition reads,
// and the check that refuses damaged indexes when they are opened.
#include "engine/stardict/sorted_index.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/api/engine_reset.h"

using namespace lexiscope::stardict;
namespace fs = std::filesystem;

namespace {

// One record of the .idx source. Nothing here checks offset and size against the text, so tests
// that open the index must keep offset + size within the text they open it with.
struct SourceEntry {
    std::string word;  // UTF-8
    uint32_t offset;
    uint32_t size;
};

// The highest byte goes first, so 0x304 becomes 00 00 03 04. The converted index stores the same
// numbers lowest byte first, which is why Le32 reads them back.
void PutBigEndian32(std::string* out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(char(v >> shift));
}

// Records are written in the order given, unsorted, so any order seen in the index comes from the
// conversion.
std::string SourceBytes(const std::vector<SourceEntry>& entries) {
    std::string bytes;
    for (const SourceEntry& e : entries) {
        bytes += e.word;
        bytes.push_back('\0');
        PutBigEndian32(&bytes, e.offset);
        PutBigEndian32(&bytes, e.size);
    }
    return bytes;
}

// The lookups take zero-terminated units. The returned vector lives until the end of the full
// expression, so Query(...).data() may be passed straight into a call but must not be kept.
std::vector<uint16_t> Query(const std::u16string& text) {
    std::vector<uint16_t> units(text.begin(), text.end());
    units.push_back(0);
    return units;
}

// Needs four bytes from at onwards; nothing is checked here, so the tests look at the size of the
// index first or rely on its fixed header.
int32_t Le32(const std::string& bytes, size_t at) {
    return static_cast<int32_t>(uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
                                uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24);
}

// Overwrites four bytes in place and leaves the length alone. Going through uint32_t makes
// negative values well defined: -1 is stored as four bytes FF.
void PutLe32(std::string* bytes, size_t at, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) (*bytes)[at + i] = char(v >> (8 * i));
}

// Every test gets its own folder and a 4,096-byte text, so a record opens with that text only if
// offset + size is at most 4,096.
class SortedIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Closes a dictionary that an earlier test may have left open, since the mapping is engine
        // state and not part of the fixture.
        lexiscope::api::ResetEngineStateForTests();
        char pattern[] = "/tmp/lexiscope_stardict_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // A definition text long enough for every offset the tests use.
        text_ = Write("dict.dict", std::string(4096, 'x'));
    }
    void TearDown() override {
        CloseStarDictMapping();
        fs::remove_all(dir_);
    }

    std::string Path(const char* name) const { return dir_ + "/" + name; }

    // An existing file of that name is replaced. The check is an EXPECT because a fatal assertion
    // cannot be used in a function that returns a value.
    std::string Write(const char* name, const std::string& bytes) {
        const std::string path = Path(name);
        FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return path;
    }

    // A missing file reads as an empty string, so a conversion that wrote nothing is noticed by
    // the size and content checks of the tests.
    static std::string Read(const std::string& path) {
        std::string bytes;
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return bytes;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
        std::fclose(f);
        return bytes;
    }

    // Converts the entries and returns the index file's bytes.
    std::string Convert(const std::vector<SourceEntry>& entries) { return ConvertBytes(SourceBytes(entries)); }

    // Source and index have fixed names, so each call replaces the previous pair. A test that
    // needs two indexes at once has to rename the first.
    std::string ConvertBytes(const std::string& source) {
        const std::string src = Write("dict.idx", source);
        EXPECT_EQ(ConvertStarDictIndex(src.c_str(), Path("dict.idx.dat").c_str()), 0);
        return Read(Path("dict.idx.dat"));
    }

    // Converts and opens the entries with the standard text.
    void ConvertAndOpen(const std::vector<SourceEntry>& entries) {
        Convert(entries);
        // A fatal failure here leaves only this helper; the calling test runs on and its lookups
        // then fail as well.
        ASSERT_EQ(OpenStarDictMapping(Path("dict.idx.dat").c_str(), text_.c_str()), 1);
    }

    std::string dir_;
    // The path of the definition text, not its content.
    std::string text_;
};

// --- conversion and layout ---

TEST_F(SortedIndexTest, HeaderAndBucketsFollowTheWordLengths) {
    // The entries are given out of order and with mixed lengths, so both the grouping by length
    // and the sorting within a length have to do some work.
    const std::string index = Convert({{"zebra", 50, 5}, {"ox", 10, 2}, {"Ant", 20, 3}, {"bee", 30, 3},
                                       {"a", 40, 1}, {"\xE4\xBD\xA0\xE5\xA5\xBD", 60, 6}});  // 你好, 2 units
    // The header is 4 bytes of magic, 4 bytes of header size and 40 bucket ends of 4 bytes each: 4
    // + 4 + 160 = 168.
    ASSERT_GE(index.size(), 168u);
    EXPECT_EQ(index.substr(0, 4), "DE10");
    EXPECT_EQ(Le32(index, 4), 168);
    // Lengths: 1 "a"; 2 "ox", 你好; 3 "Ant", "bee"; 5 "zebra".
    const int32_t expectedEnds[6] = {0, 10, 10 + 2 * 12, 34 + 2 * 14, 62, 62 + 18};
    // A record takes 2 bytes per unit plus 8 for offset and size. Ends are counted from the end of
    // the header: one word of length 1 ends at 10, two of length 2 at 10 + 24 = 34, two of length
    // 3 at 34 + 28 = 62. Length 4 has no words and repeats 62, and "zebra" adds 18 to give 80.
    for (int length = 1; length <= 5; ++length) {
        EXPECT_EQ(Le32(index, 8 + 4 * (length - 1)), expectedEnds[length]) << "length " << length;
    }
    // An empty bucket repeats the end before it, so its start and end are equal and the ends never
    // decrease.
    for (int length = 6; length <= 40; ++length) EXPECT_EQ(Le32(index, 8 + 4 * (length - 1)), 80);
    ASSERT_EQ(index.size(), 168u + 80u);
    // Records: the word's UTF-16LE units, then offset and size.
    const std::string records = index.substr(168);
    // The explicit length keeps the zero high bytes, at which a plain literal would stop.
    EXPECT_EQ(records.substr(0, 2), std::string("a\0", 2));
    EXPECT_EQ(Le32(records, 2), 40);
    EXPECT_EQ(Le32(records, 6), 1);
    EXPECT_EQ(records.substr(10, 4), std::string("o\0x\0", 4));
    EXPECT_EQ(records.substr(22, 4), std::string("\x60\x4F\x7D\x59", 4));  // 你 U+4F60, 好 U+597D after "ox"
    EXPECT_EQ(records.substr(34, 6), std::string("A\0n\0t\0", 6));        // 'A' folds before 'b'
    EXPECT_EQ(records.substr(48, 6), std::string("b\0e\0e\0", 6));
    EXPECT_EQ(records.substr(62, 10), std::string("z\0e\0b\0r\0a\0", 10));
    // The record starts at 62 and its five units take 10 bytes, so the offset lies at 72 and the
    // size at 76.
    EXPECT_EQ(Le32(records, 72), 50);
    EXPECT_EQ(Le32(records, 76), 5);
}

TEST_F(SortedIndexTest, SourceWithoutEntriesGivesAnEmptyIndexWhereEveryLookupGivesMinus4) {
    // Zero bytes in front of a word are skipped, so 25 of them yield no entry and must give the
    // same bare header as an empty source.
    for (const std::string& source : {std::string(), std::string(25, '\0')}) {
        const std::string index = ConvertBytes(source);
        ASSERT_EQ(index.size(), 168u);
        EXPECT_EQ(index.substr(0, 4), "DE10");
        for (int i = 0; i < 40; ++i) EXPECT_EQ(Le32(index, 8 + 4 * i), 0);
        ASSERT_EQ(OpenStarDictMapping(Path("dict.idx.dat").c_str(), text_.c_str()), 1);
        StarDictEntry entries[kMaxListEntries];
        // Lengths 1, 5 and 40 try both ends of the bucket table and its middle; an empty bucket is
        // answered with -4 before there is anything to search.
        for (const char16_t* word : {u"a", u"hello", u"abcdefghijklmnopqrstuvwxyzabcdefghijklmn"}) {
            EXPECT_EQ(LookupStarDict(Query(word).data(), &entries[0]), -4);
            EXPECT_EQ(LookupStarDictList(Query(word).data(), entries), -4);
        }
        CloseStarDictMapping();
    }
}

TEST_F(SortedIndexTest, EqualSourcesGiveEqualBytes) {
    // The three "b" entries compare as equal, so sorting alone would allow them in any order.
    // Their different offsets would reveal a tie broken differently on the second run.
    const std::vector<SourceEntry> entries = {{"b", 1, 1}, {"B", 2, 1}, {"b", 3, 1}, {"a", 4, 1}, {"b", 5, 1}};
    const std::string first = Convert(entries);
    EXPECT_EQ(Convert(entries), first);
}

TEST_F(SortedIndexTest, WordsLongerThan40UnitsKeepTheirFirst40) {
    const std::string fifty = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWX";
    ASSERT_EQ(fifty.size(), 50u);
    const std::string index = Convert({{fifty, 7, 3}});
    // Length 39 still ends at 0, and the one record of length 40 takes 2 x 40 + 8 = 88 bytes.
    EXPECT_EQ(Le32(index, 8 + 4 * 38), 0);
    EXPECT_EQ(Le32(index, 8 + 4 * 39), 88);
    ASSERT_EQ(OpenStarDictMapping(Path("dict.idx.dat").c_str(), text_.c_str()), 1);
    std::u16string first40(fifty.begin(), fifty.begin() + 40);
    StarDictEntry entry{};
    EXPECT_EQ(LookupStarDict(Query(first40).data(), &entry), 0);
    EXPECT_EQ(entry.offset, 7);
    EXPECT_EQ(entry.size, 3);
    StarDictEntry list[kMaxListEntries];
    ASSERT_EQ(LookupStarDictList(Query(first40).data(), list), 1);
    EXPECT_EQ(list[0].length, 40);
    // Building the string from the pointer relies on a zero after the word, so the word array
    // needs room for a terminator even at the full 40 units.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(list[0].word)), first40);
    // The whole 50-unit word is too long a query.
    EXPECT_EQ(LookupStarDict(Query(std::u16string(fifty.begin(), fifty.end())).data(), &entry), -3);
}

TEST_F(SortedIndexTest, SupplementaryCharactersBecomeSurrogatePairs) {
    const std::string index = Convert({{"\xF0\x9F\x98\x80", 1, 2}});  // U+1F600
    // The character takes four UTF-8 bytes but two UTF-16 units, so it is filed under length 2:
    // bucket 1 stays empty and bucket 2 ends at 2 x 2 + 8 = 12.
    EXPECT_EQ(Le32(index, 8), 0);
    EXPECT_EQ(Le32(index, 12), 12);
    EXPECT_EQ(index.substr(168, 4), std::string("\x3D\xD8\x00\xDE", 4));  // D83D DE00
}

// An entry's 8 tail bytes, or its word, straddle the 4,096-byte block edge at
// every possible point.
TEST_F(SortedIndexTest, EntriesStraddlingABlockEdgeReadCorrectly) {
    // The tail starts at 4,096 - split. At -6 the edge falls after "str", at 0 exactly between the
    // NUL and the tail, at 8 right behind the tail, and at 9 one byte into the entry "after".
    for (int split = -6; split <= 9; ++split) {
        // Filler entries up to a little before byte 4,096.
        std::vector<SourceEntry> entries;
        std::string source;
        int n = 0;
        // Each filler takes 5 + 1 + 8 = 14 bytes, so the loop stops at 290 entries and 4,060
        // bytes. The earliest start needed is 4,096 - 9 - 9 = 4,078, which leaves room for the
        // padding in every round.
        while (source.size() < size_t(4096 - 40)) {
            const std::string word = "f" + std::to_string(1000 + n);
            entries.push_back({word, uint32_t(n), 1});
            source = SourceBytes(entries);
            ++n;
        }
        // Pad with 0 bytes (skipped, no entry) so the target word "straddle"
        // (8 bytes + NUL) starts where the edge falls `split` bytes into its tail.
        const int wordBytes = 8;
        const int start = 4096 - (wordBytes + 1) - split;
        ASSERT_GE(start, int(source.size()));
        source += std::string(size_t(start) - source.size(), '\0');
        source += "straddle";
        source.push_back('\0');
        // Offset and size have different non-zero bytes in their two low places, so a byte lost,
        // repeated or swapped at the edge changes the result.
        PutBigEndian32(&source, 0x304);  // offset
        PutBigEndian32(&source, 0x105);  // size
        source += SourceBytes({{"after", 9, 4}});
        ConvertBytes(source);
        ASSERT_EQ(OpenStarDictMapping(Path("dict.idx.dat").c_str(), text_.c_str()), 1) << "split " << split;
        StarDictEntry entry{};
        ASSERT_EQ(LookupStarDict(Query(u"straddle").data(), &entry), 0) << "split " << split;
        EXPECT_EQ(entry.offset, 0x304) << "split " << split;
        EXPECT_EQ(entry.size, 0x105) << "split " << split;
        // The entry behind the edge shows that reading went on at the right byte, and the first
        // filler shows that the earlier block survived.
        ASSERT_EQ(LookupStarDict(Query(u"after").data(), &entry), 0) << "split " << split;
        EXPECT_EQ(entry.offset, 9);
        ASSERT_EQ(LookupStarDict(Query(u"f1000").data(), &entry), 0);
        EXPECT_EQ(entry.offset, 0);
        CloseStarDictMapping();
    }
}

// Two kinds of debris surround one whole entry: zero bytes before and after it, and a last word
// whose tail breaks off after 5 bytes.
TEST_F(SortedIndexTest, TruncatedLastEntryIsDroppedAndStrayZeroBytesMakeNoEntry) {
    std::string source = std::string(3, '\0') + SourceBytes({{"kept", 1, 1}}) + std::string(2, '\0') + "cut";
    source.push_back('\0');
    source += std::string("\0\0\0\1\0", 5);  // only 5 of the 8 tail bytes
    const std::string index = ConvertBytes(source);
    EXPECT_EQ(Le32(index, 8 + 4 * 2), 0);   // no word of 3 units
    EXPECT_EQ(Le32(index, 8 + 4 * 3), 16);  // one of 4
    EXPECT_EQ(index.size(), 168u + 16u);
}

TEST_F(SortedIndexTest, ConversionFailuresLeaveTheTargetAlone) {
    // Known content in the target shows whether a failed conversion has touched it.
    const std::string target = Write("existing.dat", "keep me");
    // A folder, a missing file: the source cannot be read.
    EXPECT_EQ(ConvertStarDictIndex(dir_.c_str(), target.c_str()), -1);
    EXPECT_EQ(ConvertStarDictIndex(Path("missing.idx").c_str(), target.c_str()), -1);
    EXPECT_EQ(ConvertStarDictIndex(nullptr, target.c_str()), -1);
    EXPECT_EQ(Read(target), "keep me");
    // A target in a folder that does not exist, or a folder: -2, nothing left behind.
    const std::string source = Write("dict.idx", SourceBytes({{"word", 0, 1}}));
    // The source is now readable, so these cases fail on the target side and give -2 where an
    // unreadable source gave -1.
    EXPECT_EQ(ConvertStarDictIndex(source.c_str(), Path("nowhere/dict.idx.dat").c_str()), -2);
    EXPECT_EQ(ConvertStarDictIndex(source.c_str(), dir_.c_str()), -2);
    EXPECT_EQ(ConvertStarDictIndex(source.c_str(), nullptr), -2);
    int files = 0;
    // Counting the regular files in the folder would reveal a partly written index under whatever
    // name it was left.
    for (const auto& item : fs::directory_iterator(dir_)) files += item.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 3);  // dict.dict, existing.dat, dict.idx: no temporary left
    // A successful conversion replaces the target whole.
    EXPECT_EQ(ConvertStarDictIndex(source.c_str(), target.c_str()), 0);
    EXPECT_EQ(Read(target).substr(0, 4), "DE10");
}

TEST_F(SortedIndexTest, CountsAddOnePerEntryToItsLengthInTheChosenRow) {
    StarDictEntry entries[4] = {};
    entries[0].length = 1;
    entries[1].length = 40;
    entries[2].length = 40;
    entries[3].length = 41;  // skipped
    // A length goes to column length - 1, so 40 is the last valid one. Length 41 would land one
    // past the end of row 1, outside the table, and has to be skipped.
    int32_t table[2][kBucketCount] = {};
    CountStarDictEntriesByLength(entries, 4, table, 1);
    EXPECT_EQ(table[1][0], 1);
    EXPECT_EQ(table[1][39], 2);
    int32_t total = 0;
    // Row 1 already accounts for 1 + 2 = 3, so a total of 3 over both rows proves that nothing was
    // added to row 0 or to another length.
    for (int i = 0; i < kBucketCount; ++i) total += table[0][i] + table[1][i];
    EXPECT_EQ(total, 3);
}

// --- word order ---

TEST_F(SortedIndexTest, WordOrderFoldsOnlyAsciiCapitals) {
    // The entry starts zeroed, so the units after the word are 0 and offset and size are equal in
    // all of them.
    auto entry = [](const std::u16string& w) {
        StarDictEntry e{};
        for (size_t i = 0; i < w.size(); ++i) e.word[i] = w[i];
        e.length = static_cast<int32_t>(w.size());
        return e;
    };
    struct Case {
        std::u16string a, b;
        int sign;
    } cases[] = {
        {u"zz", u"aaa", -1},      // fewer units first
        {u"Hello", u"hello", -1}, // equal folded: exact units decide
        {u"hello", u"hello", 0},
        {u"a_c", u"aBc", -1},     // '_' 0x5F before 'B' counted as 'b' 0x62
        {u"abc", u"aBd", -1},
        {u"\u00C1b", u"\u00E1a", -1},  // no Latin-1 folding in the order
        {u"Zebra", u"apple", 1},
    };
    for (const Case& c : cases) {
        const StarDictEntry a = entry(c.a);
        const StarDictEntry b = entry(c.b);
        const int order = CompareStarDictWords(&a, &b);
        // Only the sign is compared, since the amount depends on the units that differ. The
        // swapped call must give the opposite sign, or sorting and searching could not rely on the
        // order.
        EXPECT_EQ((order > 0) - (order < 0), c.sign);
        const int reverse = CompareStarDictWords(&b, &a);
        EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sign);
    }
    // Folded difference: 'a_c' against 'aBc' is 0x5F - 0x62.
    const StarDictEntry a = entry(u"a_c");
    const StarDictEntry b = entry(u"aBc");
    // The first units are equal, so the second ones decide: 95 - 98 = -3. Without folding, 'B'
    // would count as 66 and the result would be positive.
    EXPECT_EQ(CompareStarDictWords(&a, &b), 0x5F - 0x62);
}

// --- lookups ---

TEST_F(SortedIndexTest, LookupsFindWordsRegardlessOfAsciiCase) {
    // "a_c" and "aBc" share a bucket and change places if capitals are not folded, so the search
    // finds both only when it follows the same order as the conversion.
    ConvertAndOpen({{"hello", 100, 5}, {"help", 200, 4}, {"a_c", 300, 3}, {"aBc", 400, 3}, {"world", 500, 5}});
    struct Case {
        const char16_t* query;
        int offset;
    } cases[] = {{u"HELLO", 100}, {u"hello", 100}, {u"HeLp", 200}, {u"a_c", 300}, {u"abc", 400}, {u"ABC", 400},
                 {u"World", 500}};
    for (const Case& c : cases) {
        StarDictEntry entry{};
        ASSERT_EQ(LookupStarDict(Query(c.query).data(), &entry), 0);
        EXPECT_EQ(entry.offset, c.offset);
        StarDictEntry list[kMaxListEntries];
        ASSERT_EQ(LookupStarDictList(Query(c.query).data(), list), 1);
        EXPECT_EQ(list[0].offset, c.offset);
    }
}

TEST_F(SortedIndexTest, QueryLengthOutside1To40IsRefused) {
    ConvertAndOpen({{"word", 1, 1}});
    StarDictEntry entry{};
    // A value no entry has, to show at the end that refused lookups leave the caller's entry as it
    // was.
    entry.offset = -7;
    StarDictEntry list[kMaxListEntries];
    const std::u16string fortyOne(41, u'a');
    EXPECT_EQ(LookupStarDict(Query(fortyOne).data(), &entry), -3);
    EXPECT_EQ(LookupStarDictList(Query(fortyOne).data(), list), -3);
    EXPECT_EQ(LookupStarDict(Query(u"").data(), &entry), -3);
    EXPECT_EQ(LookupStarDict(nullptr, &entry), -3);
    EXPECT_EQ(entry.offset, -7);
    // Forty units pass the length check and then meet an empty bucket, so the answer changes from
    // -3 to -4.
    EXPECT_EQ(LookupStarDict(Query(std::u16string(40, u'a')).data(), &entry), -4);
}

TEST_F(SortedIndexTest, AbsentWordsEndOnTheSideTheSearchRanOff) {
    // Three words of one length make the search two probes deep, so each of the four gaps around
    // them can be reached by a query.
    ConvertAndOpen({{"bb", 1, 1}, {"dd", 2, 1}, {"ff", 3, 1}});
    StarDictEntry entry{};
    entry.offset = -7;
    StarDictEntry list[kMaxListEntries];
    // The search ends past its last probe to the right: -1 from both; to the
    // left: -5 and 0. Probes: "dd", then "ff" (gg, ee) or "bb" (cc, aa).
    for (const char16_t* right : {u"gg", u"cc"}) {
        EXPECT_EQ(LookupStarDict(Query(right).data(), &entry), -1) << (char)right[0];
        EXPECT_EQ(LookupStarDictList(Query(right).data(), list), -1);
    }
    for (const char16_t* left : {u"aa", u"ee"}) {
        EXPECT_EQ(LookupStarDict(Query(left).data(), &entry), -5) << (char)left[0];
        // The list lookup reports a miss on the left as 0 entries, not as an error, so callers
        // have to treat both 0 and negative counts as nothing found.
        EXPECT_EQ(LookupStarDictList(Query(left).data(), list), 0);
    }
    EXPECT_EQ(entry.offset, -7);
}

TEST_F(SortedIndexTest, LatinOneCapitalsAreLoweredInTheQueryOnly) {
    ConvertAndOpen({{"\xC3\xA1rbol", 10, 1},      // árbol
                    {"\xC3\x81ngel", 20, 1},      // Ángel
                    {"\xC3\x97", 30, 1},          // ×
                    {"\xC3\xB7", 40, 1}});        // ÷
    // 0xC1 and 0xDB are lowered by adding 0x20, while their neighbours 0xC0 and 0xDC come back
    // unchanged. 'A' is also left alone, because the word comparison folds ASCII itself.
    EXPECT_EQ(LowerStarDictQueryUnit(0xC1), 0xE1);
    EXPECT_EQ(LowerStarDictQueryUnit(0xDB), 0xFB);
    EXPECT_EQ(LowerStarDictQueryUnit(0xC0), 0xC0);
    EXPECT_EQ(LowerStarDictQueryUnit(0xDC), 0xDC);
    EXPECT_EQ(LowerStarDictQueryUnit(0x8A), 0x9A);
    EXPECT_EQ(LowerStarDictQueryUnit(0x8C), 0x9C);
    EXPECT_EQ(LowerStarDictQueryUnit('A'), 'A');
    // Adding 0x20 here would give 0xF7, the division sign, and the query for one sign would find
    // the other.
    EXPECT_EQ(LowerStarDictQueryUnit(0xD7), 0xD7);
    StarDictEntry entry{};
    ASSERT_EQ(LookupStarDict(Query(u"\u00C1rbol").data(), &entry), 0);  // Árbol finds árbol
    EXPECT_EQ(entry.offset, 10);
    // The query is lowered to á while the stored word keeps its Á, and the word order does not
    // fold the two together.
    EXPECT_LT(LookupStarDict(Query(u"\u00C1ngel").data(), &entry), 0);  // Ángel itself is not found
    // The query sorts between Ángel and árbol; the last probe is árbol, so the search runs off to
    // the left.
    ASSERT_EQ(LookupStarDict(Query(u"\u00E1ngel").data(), &entry), -5);
    // The multiplication sign is not a letter: it finds itself, not the division sign.
    ASSERT_EQ(LookupStarDict(Query(u"\u00D7").data(), &entry), 0);
    EXPECT_EQ(entry.offset, 30);
}

// Four equal headwords among others: whichever the search hits first, the list
// holds three of them, in index order, never more than two before the hit.
TEST_F(SortedIndexTest, FourEqualHeadwordsGiveThreeEntriesInIndexOrder) {
    // The fillers have two letters as well and share the bucket. Changing their number on either
    // side shifts the block of four, so the search meets it at different places and also at the
    // very start and end of the bucket.
    for (int before = 0; before <= 6; ++before) {
        for (int after = 0; after <= 6; after += 3) {
            std::vector<SourceEntry> entries;
            // Offset 900 marks the fillers, so one that slipped into the list would match none of
            // the expected offsets.
            for (int i = 0; i < before; ++i) entries.push_back({std::string("a") + char('a' + i), 900, 1});
            for (int i = 0; i < 4; ++i) entries.push_back({i % 2 ? "mm" : "MM", uint32_t(100 + i), 1});
            for (int i = 0; i < after; ++i) entries.push_back({std::string("z") + char('a' + i), 900, 1});
            ConvertAndOpen(entries);
            StarDictEntry list[kMaxListEntries];
            ASSERT_EQ(LookupStarDictList(Query(u"mM").data(), list), 3) << before << "/" << after;
            // Index order: "MM" (offsets 100, 102) before "mm" (101, 103).
            const int order[4] = {100, 102, 101, 103};
            int first = -1;
            // Finds where the list starts within the index order. Three consecutive records out of
            // four can start only at position 0 or 1, and the loop below then requires the next
            // two to follow without a gap.
            for (int i = 0; i < 4; ++i) {
                if (order[i] == list[0].offset) first = i;
            }
            ASSERT_GE(first, 0);
            ASSERT_LE(first, 1);
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(list[k].offset, order[first + k]) << before << "/" << after;
                EXPECT_EQ(list[k].length, 2);
                EXPECT_EQ(list[k].word[2], 0);
                EXPECT_EQ(list[k].size, 1);
            }
            StarDictEntry entry{};
            // "mm" and "mM" fold to the same word and take the same path through the bucket, so
            // the exact lookup gives the hit around which the list was built.
            ASSERT_EQ(LookupStarDict(Query(u"mm").data(), &entry), 0);
            // The list holds the search's hit itself.
            EXPECT_TRUE(entry.offset == list[0].offset || entry.offset == list[1].offset ||
                        entry.offset == list[2].offset)
                << before << "/" << after;
            CloseStarDictMapping();
        }
    }
}

TEST_F(SortedIndexTest, TwoEqualHeadwordsGiveBothInIndexOrder) {
    // "sea" and "sew" stand directly before and after the two equal words, so collecting
    // neighbours has to stop on both sides. The equal ones keep their source order, 10 before 30.
    ConvertAndOpen({{"set", 10, 1}, {"sea", 20, 1}, {"set", 30, 1}, {"sew", 40, 1}});
    StarDictEntry list[kMaxListEntries];
    ASSERT_EQ(LookupStarDictList(Query(u"set").data(), list), 2);
    EXPECT_EQ(list[0].offset, 10);
    EXPECT_EQ(list[1].offset, 30);
}

TEST_F(SortedIndexTest, LookupsAnswerMinus2WhileClosed) {
    StarDictEntry list[kMaxListEntries];
    char buffer[4];
    // SetUp has reset the engine and nothing was opened since, so a valid query is refused for the
    // closed state alone.
    EXPECT_EQ(LookupStarDict(Query(u"a").data(), &list[0]), -2);
    EXPECT_EQ(LookupStarDictList(Query(u"a").data(), list), -2);
    EXPECT_EQ(ReadStarDictDefinition(0, 1, buffer), -2);
    EXPECT_EQ(CurrentStarDictMapping().index, nullptr);
}

// --- definitions ---

TEST_F(SortedIndexTest, DefinitionsComeBackWithLineFeedsForZeroBytes) {
    // The explicit length keeps the embedded zeros: 5 + 1 + 4 + 2 + 3 = 15 bytes. "tail" follows
    // directly, so the end of the definition can come only from its size.
    const std::string text = std::string("first\0line\0\0end", 15) + "tail";
    const std::string textPath = Write("defs.dict", text);
    Convert({{"word", 0, 15}});
    ASSERT_EQ(OpenStarDictMapping(Path("dict.idx.dat").c_str(), textPath.c_str()), 1);
    StarDictEntry entry{};
    ASSERT_EQ(LookupStarDict(Query(u"word").data(), &entry), 0);
    std::vector<char> buffer(size_t(entry.size) + 1, '#');
    ASSERT_EQ(ReadStarDictDefinition(entry.offset, entry.size, buffer.data()), 0);
    // Reading the buffer as a C string would stop early at any zero byte that had not been turned
    // into a line feed.
    EXPECT_EQ(std::string(buffer.data()), "first\nline\n\nend");
    EXPECT_EQ(buffer[15], 0);
}

TEST_F(SortedIndexTest, DefinitionRangesOutsideTheTextAreRefused) {
    ConvertAndOpen({{"word", 0, 1}});
    char buffer[16] = "untouched";
    struct Case {
        int32_t offset, size;
    } cases[] = {{4096, 1}, {4090, 7}, {-1, 2}, {INT32_MAX, 1}, {1, INT32_MAX}};
    for (const Case& c : cases) {
        // Set again before each call, so the zero found afterwards was written by that call: a
        // refused range leaves an empty string. The cases start at the end of the text, run one
        // byte over it (4,090 + 7 = 4,097), start before it, or have a sum beyond 32 bits.
        buffer[0] = 'u';
        EXPECT_EQ(ReadStarDictDefinition(c.offset, c.size, buffer), -1);
        EXPECT_EQ(buffer[0], 0);
    }
    EXPECT_EQ(ReadStarDictDefinition(0, -1, buffer), -1);
    EXPECT_EQ(ReadStarDictDefinition(0, 1, nullptr), -1);
    // The last valid byte: 4,095 + 1 equals the text size exactly and must still be accepted.
    EXPECT_EQ(ReadStarDictDefinition(4095, 1, buffer), 0);
    EXPECT_EQ(std::string(buffer), "x");
}

// --- opening ---

TEST_F(SortedIndexTest, OpeningANewDictionaryClosesTheOpenOne) {
    Convert({{"first", 1, 1}});
    // The next conversion writes to the same name again, so the first index is moved aside.
    fs::rename(Path("dict.idx.dat"), Path("one.dat"));
    Convert({{"second", 2, 1}});
    ASSERT_EQ(OpenStarDictMapping(Path("one.dat").c_str(), text_.c_str()), 1);
    ASSERT_EQ(OpenStarDictMapping(Path("dict.idx.dat").c_str(), text_.c_str()), 1);
    StarDictEntry entry{};
    EXPECT_EQ(LookupStarDict(Query(u"second").data(), &entry), 0);
    EXPECT_NE(LookupStarDict(Query(u"first").data(), &entry), 0);
    // A failed open leaves nothing open.
    EXPECT_EQ(OpenStarDictMapping(Path("missing.dat").c_str(), text_.c_str()), 0);
    // The failed open has also closed the dictionary that was open before it; callers cannot fall
    // back on the old one.
    EXPECT_EQ(CurrentStarDictMapping().index, nullptr);
    EXPECT_EQ(CurrentStarDictMapping().text, nullptr);
    EXPECT_EQ(LookupStarDict(Query(u"second").data(), &entry), -2);
    // Closing with nothing open has to be tolerated, and twice in a row: TearDown closes again
    // after every test.
    CloseStarDictMapping();
    CloseStarDictMapping();
}

// A damaged index is not mapped: every case below opens as 0 and leaves the
// lookups answering -2.
TEST_F(SortedIndexTest, DamagedIndexesAreRefusedWhole) {
    const std::string good = Convert({{"a", 0, 10}, {"be", 10, 10}, {"cat", 20, 10}});
    // Record layout: "a" at 168 (10 bytes), "be" at 178 (12), "cat" at 190 (14); E = 10, 22, 36.
    ASSERT_EQ(good.size(), 168u + 36u);
    // Works on a fresh copy of the good index, so each case differs from it by its own change
    // alone.
    auto with = [&](auto change) {
        std::string bytes = good;
        change(bytes);
        return bytes;
    };
    // The end for a length lies at 8 + 4 x (length - 1). An end of 23 leaves 13 bytes for length
    // 2, not a multiple of 12. The far end adds whole 88-byte records, so only the file size
    // speaks against it. A size of 4,087 at offset 10 ends at 4,097, one past the text.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"not DE10", with([](std::string& b) { b[3] = '1'; })},
        {"too short", good.substr(0, 167)},
        {"magic only", good.substr(0, 4)},
        {"header size", with([](std::string& b) { PutLe32(&b, 4, 172); })},
        {"decreasing end", with([](std::string& b) { PutLe32(&b, 12, 8); })},
        {"negative first end", with([](std::string& b) { PutLe32(&b, 8, -10); })},
        {"run not whole records", with([](std::string& b) { PutLe32(&b, 12, 23); })},
        {"last end past the file", good.substr(0, good.size() - 1)},
        {"last end far past the file", with([](std::string& b) { PutLe32(&b, 8 + 4 * 39, 36 + 88 * 20000000); })},
        {"offset past the text", with([](std::string& b) { PutLe32(&b, 168 + 2, 4096); })},
        {"size past the text", with([](std::string& b) { PutLe32(&b, 178 + 8, 4087); })},
        {"negative offset", with([](std::string& b) { PutLe32(&b, 190 + 6, -1); })},
        {"negative size", with([](std::string& b) { PutLe32(&b, 190 + 10, -5); })},
        {"sum wraps in 32 bits", with([](std::string& b) {
             // 0x7FFFFFF0 + 0x20 is 0x80000010, negative as a signed 32-bit number. A sum taken in
             // 32 bits would look smaller than the text, so the check needs a wider type or a
             // subtraction.
             PutLe32(&b, 168 + 2, 0x7FFFFFF0);
             PutLe32(&b, 168 + 6, 0x20);
         })},
    };
    // The unchanged bytes must open, or the refusals below would prove nothing about the damage.
    ASSERT_EQ(OpenStarDictMapping(Write("good.dat", good).c_str(), text_.c_str()), 1);
    CloseStarDictMapping();
    for (const Case& c : cases) {
        const std::string path = Write("damaged.dat", c.bytes);
        EXPECT_EQ(OpenStarDictMapping(path.c_str(), text_.c_str()), 0) << c.what;
        EXPECT_EQ(CurrentStarDictMapping().index, nullptr) << c.what;
        StarDictEntry entry{};
        EXPECT_EQ(LookupStarDict(Query(u"a").data(), &entry), -2) << c.what;
    }
    // A text too short for the records' ranges, a missing text, a folder.
    const std::string goodPath = Write("good.dat", good);
    // The record reaching furthest is "cat" with 20 + 10 = 30, so a text of 29 bytes is one too
    // short and one of 30 just fits.
    EXPECT_EQ(OpenStarDictMapping(goodPath.c_str(), Write("short.dict", std::string(29, 'x')).c_str()), 0);
    EXPECT_EQ(OpenStarDictMapping(goodPath.c_str(), Write("exact.dict", std::string(30, 'x')).c_str()), 1);
    // The line before left a dictionary open, so these failing opens also have to close it, as the
    // last check confirms.
    EXPECT_EQ(OpenStarDictMapping(goodPath.c_str(), Path("missing.dict").c_str()), 0);
    EXPECT_EQ(OpenStarDictMapping(dir_.c_str(), text_.c_str()), 0);
    EXPECT_EQ(OpenStarDictMapping(goodPath.c_str(), nullptr), 0);
    EXPECT_EQ(CurrentStarDictMapping().index, nullptr);
}

TEST_F(SortedIndexTest, EngineResetClosesTheDictionary) {
    ConvertAndOpen({{"word", 1, 1}});
    // Makes sure a dictionary is open first; otherwise the null pointers after the reset would say
    // nothing.
    ASSERT_NE(CurrentStarDictMapping().index, nullptr);
    lexiscope::api::ResetEngineStateForTests();
    EXPECT_EQ(CurrentStarDictMapping().index, nullptr);
    EXPECT_EQ(CurrentStarDictMapping().text, nullptr);
}

}  // namespace
