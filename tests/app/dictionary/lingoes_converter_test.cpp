// Lingoes converter: generated .ld2 files convert into "dict.inflated",
// "dict.idxheader", "dict.idx" and "dict.crossref"; damaged files are refused
// and leave nothing behind.
#include "app/dictionary/lingoes_converter.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/dictionary/lingoes_import.h"
#include "tools/fixtures/ld2_writer.h"
#include "tools/fixtures/run_program.h"

namespace lexiscope::dictionary {
namespace {

using testsupport::BuildLd2Areas;
using testsupport::BuildLd2File;
using testsupport::GetI32;
using testsupport::Ld2Areas;
using testsupport::Ld2FileLayout;
using testsupport::Ld2FileSpec;
using testsupport::Ld2TestEntry;
using testsupport::ReadWholeFile;
using testsupport::SetI32;
using testsupport::Utf16Le;

// Used both to check that the four outputs exist and to delete them between two conversions.
const char* const kOutputNames[] = {"dict.inflated", "dict.idxheader", "dict.idx", "dict.crossref"};

// One record of "dict.idx" as read back. On disk the word comes first, followed by a 4-byte
// definition offset, a 4-byte definition length, a 1-byte reference count and a 4-byte offset into
// "dict.crossref". The record does not store the length of its word; that comes from the run it
// belongs to.
struct IndexRecord {
    std::string word;
    int32_t definitionOffset;
    int32_t definitionLength;
    int referenceCount;
    int32_t crossRefOffset;
};

// One run covers neighbouring records whose words have the same number of bytes. `start` and `end`
// are byte positions in "dict.idx", and `end` is the last byte of the run, not the one after it.
struct RunRecord {
    int32_t length, start, end;
};

struct Converted {
    // Stays -1 when the header is too short to be read, a value that no test expects.
    int32_t encoding = -1;
    std::vector<RunRecord> runs;
    std::vector<IndexRecord> records;  // in file order
    std::string inflated;
    std::string crossRef;
};

// Every file name in `folder` (none when it does not exist).
std::set<std::string> FilesIn(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.insert(name);
        }
        closedir(dir);
    }
    return names;
}

// ASSERT needs a function returning void, and a failure leaves only this helper. The calling test
// goes on, with the failure already recorded.
void WriteFile(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    ASSERT_EQ(std::fclose(f), 0);
}

// The input lies beside the output folder and not in it, so a listing of `out_` shows only what a
// conversion left there.
class LingoesConverterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the pattern must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/lexiscope_ld2_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // Ends with "/" because the tests append file names to it directly.
        out_ = dir_ + "/out/";
        ASSERT_EQ(mkdir(out_.c_str(), 0700), 0);
    }
    void TearDown() override {
        // rmdir removes only empty folders, hence the order: the outputs, their folder, the input,
        // then the outer folder.
        for (const std::string& name : FilesIn(out_)) ::unlink((out_ + name).c_str());
        ::rmdir(out_.c_str());
        ::unlink((dir_ + "/in.ld2").c_str());
        ::rmdir(dir_.c_str());
    }

    // Overwrites the same input file on every call, and the outputs go to the same four paths, so
    // a test may convert repeatedly and read the latest result.
    std::optional<Ld2Info> Convert(const std::string& ld2, std::string* message = nullptr) {
        WriteFile(dir_ + "/in.ld2", ld2);
        return ConvertLd2File(dir_ + "/in.ld2", out_ + "dict.inflated", out_ + "dict.idxheader",
                              out_ + "dict.idx", out_ + "dict.crossref", message);
    }

    // Reads the four outputs back, checking the run table against the records.
    Converted ReadOutputs() {
        Converted c;
        const std::string header = ReadWholeFile(out_ + "dict.idxheader");
        const std::string idx = ReadWholeFile(out_ + "dict.idx");
        c.inflated = ReadWholeFile(out_ + "dict.inflated");
        c.crossRef = ReadWholeFile(out_ + "dict.crossref");
        EXPECT_GE(header.size(), 8u);
        // EXPECT does not stop the function, so this return keeps the reads below from going past
        // the end of a short header.
        if (header.size() < 8) return c;
        c.encoding = GetI32(header, 0);
        const int32_t runCount = GetI32(header, 4);
        // The header is the encoding and the run count, 4 bytes each, then 12 bytes for every run.
        // Two runs make 8 + 24 = 32 bytes, with the second run's fields at 20, 24 and 28.
        EXPECT_EQ(header.size(), 8u + 12u * runCount);
        for (int32_t i = 0; i < runCount; ++i) {
            c.runs.push_back({GetI32(header, 8 + 12 * i), GetI32(header, 12 + 12 * i), GetI32(header, 16 + 12 * i)});
        }
        for (const RunRecord& run : c.runs) {
            // 13 is the fixed part after the word: 4 + 4 + 1 + 4 bytes.
            const size_t recordSize = static_cast<size_t>(run.length) + 13;
            // One is added because `end` is inclusive. A run from 0 to 14 with words of 2 bytes
            // holds 15 bytes, which is exactly one record.
            EXPECT_EQ((run.end - run.start + 1) % recordSize, 0u) << "run of length " << run.length;
            for (size_t at = run.start; at + recordSize <= static_cast<size_t>(run.end) + 1; at += recordSize) {
                IndexRecord r;
                r.word = idx.substr(at, run.length);
                r.definitionOffset = GetI32(idx, at + run.length);
                r.definitionLength = GetI32(idx, at + run.length + 4);
                // Read as unsigned, since a count above 127 would otherwise come out negative
                // where char is signed.
                r.referenceCount = static_cast<uint8_t>(idx[at + run.length + 8]);
                r.crossRefOffset = GetI32(idx, at + run.length + 9);
                c.records.push_back(r);
            }
        }
        // The last run must reach the last byte of "dict.idx", so no record lies outside the run
        // table.
        if (!c.runs.empty()) {
            EXPECT_EQ(static_cast<size_t>(c.runs.back().end) + 1, idx.size());
        }
        return c;
    }

    // The definition text of a record, straight from "dict.inflated".
    static std::string DefinitionOf(const Converted& c, int32_t offset, int32_t length) {
        // The offset counts from the start of the whole inflated file, where the word index and
        // the words come before the definitions.
        return c.inflated.substr(offset, length);
    }

    std::string dir_;
    std::string out_;
};

// Deliberately not in output order: three words of 5 bytes with the 2-byte "at" between them, so a
// converter that kept the input order would fail.
std::vector<Ld2TestEntry> SampleEntries() {
    return {{"hello", "<g>greeting</g>", {}},
            {"apple", "a fruit", {}},
            {"at", "preposition", {}},
            {"zebra", "an animal", {}}};
}

TEST_F(LingoesConverterTest, SectionTypeThreeConvertsIntoFourFiles) {
    const std::vector<Ld2TestEntry> entries = SampleEntries();
    const Ld2Areas areas = BuildLd2Areas(entries);
    // Blocks of 16 bytes: many zlib streams, each inflated into the one file.
    const auto info = Convert(BuildLd2File(entries, 3, 16));
    ASSERT_TRUE(info.has_value());
    // The info bytes count upwards from 0xA0, so a copy taken from a shifted position shows up.
    for (size_t i = 0; i < info->size(); ++i) EXPECT_EQ((*info)[i], 0xA0 + i);
    EXPECT_EQ(FilesIn(out_), (std::set<std::string>{"dict.inflated", "dict.idxheader", "dict.idx", "dict.crossref"}));

    const Converted c = ReadOutputs();
    EXPECT_EQ(c.inflated, areas.Joined());
    EXPECT_EQ(c.encoding, 1);
    ASSERT_EQ(c.runs.size(), 2u);
    // A record for "at" takes 2 + 13 = 15 bytes and fills 0 to 14. The three 5-byte words take 18
    // bytes each, 54 together, and fill 15 to 68.
    EXPECT_EQ(c.runs[0].length, 2);
    EXPECT_EQ(c.runs[0].start, 0);
    EXPECT_EQ(c.runs[0].end, 14);
    EXPECT_EQ(c.runs[1].length, 5);
    EXPECT_EQ(c.runs[1].start, 15);
    EXPECT_EQ(c.runs[1].end, 15 + 3 * 18 - 1);
    ASSERT_EQ(c.records.size(), 4u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"at", "preposition"}, {"apple", "a fruit"}, {"hello", "<g>greeting</g>"}, {"zebra", "an animal"}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(c.records[i].word, expected[i].first);
        EXPECT_EQ(DefinitionOf(c, c.records[i].definitionOffset, c.records[i].definitionLength), expected[i].second);
        // No entry refers to another one, so "dict.crossref" is empty and its end, which is stored
        // as the offset, is 0.
        EXPECT_EQ(c.records[i].referenceCount, 0);
        EXPECT_EQ(c.records[i].crossRefOffset, 0);
    }
    EXPECT_TRUE(c.crossRef.empty());
}

TEST_F(LingoesConverterTest, OtherSectionTypeSkipsItsGapAndGivesTheSameFiles) {
    // The type 3 outputs are read into memory first, because the second conversion replaces them
    // in the same folder.
    ASSERT_TRUE(Convert(BuildLd2File(SampleEntries(), 3, 16)).has_value());
    const std::string idx3 = ReadWholeFile(out_ + "dict.idx");
    const std::string header3 = ReadWholeFile(out_ + "dict.idxheader");
    const std::string inflated3 = ReadWholeFile(out_ + "dict.inflated");

    Ld2FileLayout layout;
    const std::string other = BuildLd2File(SampleEntries(), 2, 16, &layout);
    // Makes sure that the generated file really has a gap: its dictionary data begins 32 bytes
    // after the start of the section.
    EXPECT_EQ(layout.base, layout.sectionStart + 20 + 12);
    ASSERT_TRUE(Convert(other).has_value());
    EXPECT_EQ(ReadWholeFile(out_ + "dict.idx"), idx3);
    EXPECT_EQ(ReadWholeFile(out_ + "dict.idxheader"), header3);
    EXPECT_EQ(ReadWholeFile(out_ + "dict.inflated"), inflated3);
}

// Words and definitions are varied separately. The expected value follows the definitions in all
// four cases, so the encoding in the header describes the definitions, while words come out as
// UTF-8 whatever they were before.
TEST_F(LingoesConverterTest, EncodingsAreDetectedAndWordsStoredAsUtf8) {
    struct Case {
        const char* name;
        bool utf16Words;
        bool utf16Definitions;
        int32_t expectedEncoding;
    };
    const Case cases[] = {
        {"utf8 words, utf8 definitions", false, false, 1},
        {"utf8 words, utf16 definitions", false, true, 2},
        {"utf16 words, utf16 definitions", true, true, 2},
        {"utf16 words, utf8 definitions", true, false, 1},
    };
    // Contains texts that can settle the encoding alone by the rules of DetectTextEncoding, such
    // as "Japan" with its odd 5 bytes. ASCII text of even length, like "ox", leaves it undecided.
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"café", "coffee house"}, {"naïve", "simple, innocent"}, {"ox", "a bovine"}, {"日本", "Japan"}};
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        std::vector<Ld2TestEntry> entries;
        for (const auto& [word, definition] : texts) {
            entries.push_back({tc.utf16Words ? Utf16Le(word) : word,
                               tc.utf16Definitions ? Utf16Le(definition) : definition,
                               {}});
        }
        ASSERT_TRUE(Convert(BuildLd2File(entries)).has_value());
        const Converted c = ReadOutputs();
        EXPECT_EQ(c.encoding, tc.expectedEncoding);
        // Compared as a set, because this test is about the bytes of the words and not about their
        // order.
        std::set<std::string> words;
        for (const IndexRecord& r : c.records) words.insert(r.word);
        EXPECT_EQ(words, (std::set<std::string>{"café", "naïve", "ox", "日本"}));
        for (const IndexRecord& r : c.records) {
            // Definitions are copied without conversion: the 8 characters of "a bovine" stay 16
            // bytes when they were UTF-16. A reader therefore needs the encoding from
            // "dict.idxheader" to decode them.
            if (r.word == "ox") {
                EXPECT_EQ(DefinitionOf(c, r.definitionOffset, r.definitionLength),
                          tc.utf16Definitions ? Utf16Le("a bovine") : std::string("a bovine"));
            }
        }
    }
}

// The numbers 0 and 1 are positions in the input order, not in the sorted output. In
// "dict.crossref" each becomes the offset and length of the definition it refers to, 8 bytes a
// pair and 16 for both.
TEST_F(LingoesConverterTest, EntryWithTwoReferencesGetsTwoCrossRefPairs) {
    const std::vector<Ld2TestEntry> entries = {
        {"alpha", "first letter", {}}, {"beta", "second letter", {}}, {"abc", "see both", {0, 1}}};
    ASSERT_TRUE(Convert(BuildLd2File(entries)).has_value());
    const Converted c = ReadOutputs();
    ASSERT_EQ(c.records.size(), 3u);
    // Order: "abc" (3 bytes), "beta" (4), "alpha" (5).
    EXPECT_EQ(c.records[0].word, "abc");
    EXPECT_EQ(c.records[0].referenceCount, 2);
    EXPECT_EQ(c.records[0].crossRefOffset, 0);
    EXPECT_EQ(DefinitionOf(c, c.records[0].definitionOffset, c.records[0].definitionLength), "see both");
    ASSERT_EQ(c.crossRef.size(), 16u);
    EXPECT_EQ(DefinitionOf(c, GetI32(c.crossRef, 0), GetI32(c.crossRef, 4)), "first letter");
    EXPECT_EQ(DefinitionOf(c, GetI32(c.crossRef, 8), GetI32(c.crossRef, 12)), "second letter");
    // An offset that is not 0 does not mean that a record has references; only the reference count
    // tells.
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(c.records[i].referenceCount, 0);
        EXPECT_EQ(c.records[i].crossRefOffset, 16);  // the end of "dict.crossref" when written
    }
}

// "Cat" and "cat" compare as equal, so both stay as records of their own, but which comes first is
// not fixed; hence the set at the end. "ox" fills bytes 0 to 14, and two records of 3 + 13 = 16
// bytes fill 15 to 46.
TEST_F(LingoesConverterTest, WordsDifferingInCaseShareOneRunAfterTheShorterWord) {
    const std::vector<Ld2TestEntry> entries = {{"Cat", "upper", {}}, {"ox", "two", {}}, {"cat", "lower", {}}};
    ASSERT_TRUE(Convert(BuildLd2File(entries)).has_value());
    const Converted c = ReadOutputs();
    ASSERT_EQ(c.runs.size(), 2u);
    EXPECT_EQ(c.runs[0].length, 2);
    EXPECT_EQ(c.runs[1].length, 3);
    EXPECT_EQ(c.runs[1].start, 15);
    EXPECT_EQ(c.runs[1].end, 15 + 2 * 16 - 1);
    ASSERT_EQ(c.records.size(), 3u);
    EXPECT_EQ(c.records[0].word, "ox");
    EXPECT_EQ((std::set<std::string>{c.records[1].word, c.records[2].word}), (std::set<std::string>{"Cat", "cat"}));
}

// The index has one closing record more than it has entries, because an entry ends where the next
// record begins. With no entries just that 10-byte record is left, and the conversion succeeds
// with empty index files and encoding 1.
TEST_F(LingoesConverterTest, WordIndexShorterThanTwoRecordsGivesNoEntries) {
    ASSERT_TRUE(Convert(BuildLd2File({})).has_value());
    const Converted c = ReadOutputs();
    EXPECT_EQ(c.encoding, 1);
    EXPECT_TRUE(c.runs.empty());
    EXPECT_TRUE(ReadWholeFile(out_ + "dict.idx").empty());
    EXPECT_TRUE(c.crossRef.empty());
    EXPECT_EQ(c.inflated.size(), 10u);
}

// The answers are 0 for undecided, 1 for UTF-8 and 2 for UTF-16.
TEST(LingoesTextTest, DetectTextEncodingClassifiesSamples) {
    struct Case {
        std::string bytes;
        int expected;
    };
    // Apart from "abc" the samples all have an even length, since an odd one would answer 1 before
    // the rule under test is reached. Some literals are split because a hex escape would otherwise
    // take in the letter after it, as in "\xC3" followed by "a".
    const Case cases[] = {
        {"", 0},
        {"abc", 1},                      // odd length decides UTF-8 at once
        {"abcd", 0},                     // all ASCII: undecided
        {"ab\r\ncd", 0},                 // line feeds and returns are text
        {"a\tbc", 2},                    // a tab is not
        {std::string("a\0b\0", 4), 2},   // UTF-16 Latin text has 0 bytes
        {"cafe\xC3\xA9", 1},             // valid two-byte sequence
        {"\xE6\x97\xA5\xE6", 2},         // sequence left incomplete
        {"\xC3" "a", 2},                 // continuation missing
        {"\x80" "abc", 2},               // one leading one bit
        {"\xFE\x80", 2},                 // seven leading one bits
        {"\x7F" "a", 0},                 // DEL counts as ASCII text
    };
    for (const Case& tc : cases) {
        // The length is passed separately, so the 0 bytes inside a UTF-16 sample count as data and
        // do not end it.
        EXPECT_EQ(DetectTextEncoding(reinterpret_cast<const uint8_t*>(tc.bytes.data()),
                                     static_cast<int64_t>(tc.bytes.size())),
                  tc.expected)
            << "sample of " << tc.bytes.size() << " bytes";
    }
}

// Decoding stops at the first 0 character, and what cannot be decoded becomes U+FFFD instead of
// failing the call. Encoding 0, the undecided answer, gives an empty text.
TEST(LingoesTextTest, DecodeLingoesTextGivesValidUtf8) {
    struct Case {
        std::string bytes;
        int encoding;
        std::string expected;
    };
    // The overlong pair C0 AF gives two replacement characters, one for each byte. UTF-16 is read
    // low byte first, so 00 D8 is the high surrogate D800; the letter after it is no low surrogate
    // and is kept. "odd" with one more byte is 7 bytes long, of which the last is ignored.
    const Case cases[] = {
        {std::string("word\0rest", 9), 1, "word"},
        {"ab\xFF" "c", 1, "ab\xEF\xBF\xBD" "c"},                  // invalid byte -> U+FFFD
        {"\xC0\xAF", 1, "\xEF\xBF\xBD\xEF\xBF\xBD"},             // overlong form refused
        {Utf16Le("été"), 2, "été"},
        {Utf16Le("日本") + std::string("\0\0", 2) + Utf16Le("x"), 2, "日本"},
        {Utf16Le("\xF0\x9F\x98\x80"), 2, "\xF0\x9F\x98\x80"},    // surrogate pair combined
        {std::string("\x00\xD8" "a\x00", 4), 2, "\xEF\xBF\xBD" "a"},  // unpaired high surrogate
        {Utf16Le("odd") + "x", 3, "odd"},                           // 3 read as 2, odd byte ignored
        {"text", 0, ""},
    };
    for (const Case& tc : cases) {
        EXPECT_EQ(DecodeLingoesText(reinterpret_cast<const uint8_t*>(tc.bytes.data()),
                                    static_cast<int64_t>(tc.bytes.size()), tc.encoding),
                  tc.expected);
    }
}

// The byte count decides first, so "zz" comes before "aaa". Within one length the bytes are
// compared as signed values: C3 is -61 and sorts before "a", which is 97. The reader of "dict.idx"
// has to use this same order if it searches by halving.
TEST(LingoesTextTest, CompareLingoesWordsOrdersByLengthThenFoldedSignedBytes) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {"zz", "aaa", -1},        // fewer bytes first
        {"Apple", "apple", 0},    // ASCII letters fold
        {"apple", "apply", -1},
        {"\xC3\xA9", "ab", -1},   // bytes 0x80..0xFF come before ASCII
        {"\xC3\x89", "\xC3\xA9", -1},  // no folding beyond ASCII
        {"B", "a", 1},
    };
    for (const Case& tc : cases) {
        const int result = CompareLingoesWords(tc.a, tc.b);
        // Reduced to -1, 0 or 1 because the result is the difference of the first unequal bytes,
        // not a fixed value. The last check pins this, with "B" folded to "b" before subtracting.
        EXPECT_EQ((result > 0) - (result < 0), tc.sign) << tc.a << " vs " << tc.b;
    }
    EXPECT_EQ(CompareLingoesWords("B", "a"), 'b' - 'a');
}

// Removing tags needs something between the brackets, so the bare "<>" stays. Lowercasing maps the
// micro sign, 181, to the Greek letter mu, 956, which lies outside Latin-1, and leaves a sharp s
// as it is.
TEST(LingoesTextTest, SmallHelpers) {
    EXPECT_EQ(StripHtmlTags("<b>bold</b> and <i x=\"1\">it</i><>"), "bold and it<>");
    EXPECT_EQ(LowerLatin1(U'A'), U'a');
    EXPECT_EQ(LowerLatin1(U'\u00C0'), U'\u00E0');
    EXPECT_EQ(LowerLatin1(181), 956u);
    EXPECT_EQ(LowerLatin1(U'a'), U'a');
    EXPECT_EQ(LowerLatin1(U'\u00DF'), U'\u00DF');
    EXPECT_STREQ(LingoesEncodingName(1), "UTF_8");
    EXPECT_STREQ(LingoesEncodingName(2), "UTF_16");
}

// --- Damaged files ---------------------------------------------------------

// Rebuilds a file from `areas` after `edit` changed them, with honest block compression.
std::string FileFromAreas(const Ld2Areas& areas, size_t blockSize = 4096) {
    // The lengths are taken from the changed areas, so the header still agrees with the data and
    // only the damaged content itself can be refused.
    Ld2FileSpec spec;
    spec.wordIndexLength = static_cast<int32_t>(areas.wordIndex.size());
    spec.wordsLength = static_cast<int32_t>(areas.words.size());
    spec.definitionsLength = static_cast<int32_t>(areas.definitions.size());
    spec.blocks = testsupport::CompressInBlocks(areas.Joined(), blockSize);
    return testsupport::AssembleLd2(spec);
}

std::string Repeated(char c, size_t n) { return std::string(n, c); }

// Each case starts from the same valid file or areas, changes one thing and names the check that
// has to catch it.
TEST_F(LingoesConverterTest, DamagedFilesAreRefusedAndLeaveNothingBehind) {
    const std::vector<Ld2TestEntry> entries = {
        {"alpha", "first letter", {}}, {"beta", "second letter", {}}, {"abc", "see both", {0, 1}}};
    Ld2FileLayout layout;
    // The index has 4 records of 10 bytes, the words area holds 12 bytes of words and 8 of
    // references, and the definitions take 33: 40 + 20 + 33 = 93 bytes, the number in the messages
    // below. Cut into 16-byte blocks this makes 6, numbered 0 to 5.
    const std::string good = BuildLd2File(entries, 3, 16, &layout);
    // In an index record the word position is at byte 0, the definition position at byte 4 and the
    // reference count at byte 9. In the words area the references of an entry stand before its
    // word.
    const Ld2Areas areas = BuildLd2Areas(entries);
    const size_t size = good.size();

    struct Case {
        const char* name;
        const char* reason;  // part of the message the refusal must give
        std::function<std::string()> make;
    };
    // Since an entry ends where the next record starts, changing record 1 to 5000 makes entry 0
    // fail, not entry 1. The closing record also matters for the entry cap: 8388608 + 1 records
    // are just allowed and fail later for lack of data, while one more record is refused at once.
    const std::vector<Case> cases = {
        {"shorter than the fixed header", "shorter than its header",
         [&] { return good.substr(0, 60); }},
        {"cut after the fixed header", "dictionary section lies outside",
         [&] { return good.substr(0, 100); }},
        {"cut inside the dictionary header", "dictionary data lies outside",
         [&] { return good.substr(0, layout.base + 14); }},
        {"cut inside the block table", "block 0 ends outside",
         [&] { return good.substr(0, layout.dataStart - 2); }},
        {"cut inside the compressed data", "block 0 ends outside",
         [&] { return good.substr(0, layout.dataStart + 5); }},
        {"last byte missing", "block 5 ends outside",
         [&] { return good.substr(0, size - 1); }},
        {"section pointer past the end", "dictionary section lies outside",
         [&] { std::string f = good; SetI32(f, 92, 1 << 20); return f; }},
        {"section pointer negative", "dictionary section lies outside",
         [&] { std::string f = good; SetI32(f, 92, -1000); return f; }},
        {"section pointer at INT32_MAX", "dictionary section lies outside",
         [&] { std::string f = good; SetI32(f, 92, INT32_MAX); return f; }},
        {"other section type skipping past the end", "Not Supported Dictionary",
         [&] { std::string f = good; SetI32(f, layout.sectionStart, 2); SetI32(f, layout.sectionStart + 4, 1 << 20); return f; }},
        {"other section type skipping backwards", "dictionary data lies outside",
         [&] { std::string f = good; SetI32(f, layout.sectionStart, 2); SetI32(f, layout.sectionStart + 4, -1000); return f; }},
        {"block table past the end", "block table lies outside",
         [&] { std::string f = good; SetI32(f, layout.base + 8, 1 << 20); return f; }},
        {"block table at a negative offset", "block table lies outside",
         [&] { std::string f = good; SetI32(f, layout.base + 8, INT32_MIN); return f; }},
        {"last block ends past the file", "block 5 ends outside",
         [&] { std::string f = good; const size_t q = layout.dataStart - 4; SetI32(f, q, GetI32(f, q) + 1000); return f; }},
        {"block ends out of order", "block 1 ends outside",
         [&] { std::string f = good; const size_t q1 = layout.blockTableStart + 12;
               // Swapping the first two ends makes block 0 run up to the old end of block 1, still
               // inside the file. Block 1 would then end before it begins, so it is the one
               // reported.
               const int32_t a = GetI32(f, q1), b = GetI32(f, q1 + 4); SetI32(f, q1, b); SetI32(f, q1 + 4, a); return f; }},
        {"negative block end", "block 0 ends outside",
         [&] { std::string f = good; SetI32(f, layout.blockTableStart + 12, -5); return f; }},
        {"compressed end before the data", "inflate to 0 bytes, fewer than the declared 93",
         [&] { std::string f = good; SetI32(f, layout.base + 4, -100000); return f; }},
        {"negative word index length", "length is negative",
         [&] { std::string f = good; SetI32(f, layout.base + 12, -10); return f; }},
        {"declared size above the cap", "larger than 1073741824 bytes",
         [&] { std::string f = good; SetI32(f, layout.base + 20, INT32_MAX); return f; }},
        {"word index above the entry cap", "more than 8388608 entries",
         [&] { std::string f = good; SetI32(f, layout.base + 12, (8388608 + 2) * 10); return f; }},
        {"word index at the entry cap but empty", "fewer than the declared",
         [&] { std::string f = good; SetI32(f, layout.base + 12, (8388608 + 1) * 10); return f; }},
        {"declared definitions longer than the data", "fewer than the declared 70093",
         [&] { std::string f = good; SetI32(f, layout.base + 20, GetI32(f, layout.base + 20) + 70000); return f; }},
        {"declared word index longer than the data", "fewer than the declared 103",
         [&] { std::string f = good; SetI32(f, layout.base + 12, GetI32(f, layout.base + 12) + 10); return f; }},
        {"corrupted zlib stream", "block 0 does not inflate",
         [&] { std::string f = good; for (size_t i = 2; i < 8; ++i) f[layout.dataStart + i] ^= 0x5A; return f; }},
        {"block that is not zlib", "block 0 does not inflate",
         [&] { std::string f = good; f.replace(layout.dataStart, 4, "\x00\x01\x02\x03", 4); return f; }},
        {"word position past the words area", "entry 0 has a word outside",
         [&] { Ld2Areas a = areas; SetI32(a.wordIndex, 10, 5000); return FileFromAreas(a); }},
        {"word positions going backwards", "entry 1 has a word outside",
         [&] { Ld2Areas a = areas; SetI32(a.wordIndex, 20, 1); return FileFromAreas(a); }},
        {"negative word position", "entry 0 has a word outside",
         [&] { Ld2Areas a = areas; SetI32(a.wordIndex, 0, -4); return FileFromAreas(a); }},
        {"definition position past the definitions area", "entry 2 has a definition outside",
         [&] { Ld2Areas a = areas; SetI32(a.wordIndex, 30 + 4, 5000); return FileFromAreas(a); }},
        {"definition positions going backwards", "entry 0 has a definition outside",
         [&] { Ld2Areas a = areas; SetI32(a.wordIndex, 10 + 4, 0); SetI32(a.wordIndex, 4, 5); return FileFromAreas(a); }},
        {"reference past the entry count", "entry 2 refers to entry 3 of 3",
         [&] { Ld2Areas a = areas; SetI32(a.words, GetI32(a.wordIndex, 20) + 4, 3); return FileFromAreas(a); }},
        {"negative reference", "entry 2 refers to entry -1 of 3",
         [&] { Ld2Areas a = areas; SetI32(a.words, GetI32(a.wordIndex, 20), -1); return FileFromAreas(a); }},
        {"more references than the word area holds", "entry 0 has more references",
         [&] { Ld2Areas a = areas; a.wordIndex[9] = static_cast<char>(200); return FileFromAreas(a); }},
        {"zlib bomb in one block", "block 0 inflates to more than 65536 bytes",
         [&] {
             // 16 MiB of zeros in a single zlib stream, against 20 declared bytes. The limit on
             // one block must stop it while it is being inflated, before the declared total is
             // looked at.
             Ld2FileSpec spec;
             spec.wordIndexLength = 20;
             spec.blocks = testsupport::CompressInBlocks(Repeated('\0', 16 << 20), 16 << 20);
             return testsupport::AssembleLd2(spec);
         }},
        {"block one byte beyond the block buffer", "block 0 inflates to more than 65536 bytes",
         [&] {
             // The declared areas add up to exactly 65537 bytes, so the total agrees and only the
             // limit on one block can refuse the file.
             Ld2FileSpec spec;
             spec.wordIndexLength = 20;
             spec.definitionsLength = 65537 - 20;
             spec.blocks = testsupport::CompressInBlocks(Repeated('\0', 65537), 65537);
             return testsupport::AssembleLd2(spec);
         }},
        {"blocks inflating beyond the declared areas", "more than the declared 20 bytes",
         [&] {
             // The opposite case: every block has exactly the permitted 65536 bytes, so only the
             // comparison with the declared 20 bytes can stop the conversion.
             Ld2FileSpec spec;
             spec.wordIndexLength = 20;
             spec.blocks = testsupport::CompressInBlocks(Repeated('\0', 300 * 65536), 65536);
             return testsupport::AssembleLd2(spec);
         }},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        std::string message;
        // All cases share one output folder. A file left by one of them would also fail those
        // after it, and the valid file is converted last because its outputs would break the check
        // for an empty folder.
        EXPECT_FALSE(Convert(tc.make(), &message).has_value());
        // The reason is compared as well, so a case cannot pass because some other check happened
        // to refuse the file.
        EXPECT_NE(message.find(tc.reason), std::string::npos) << message;
        EXPECT_TRUE(FilesIn(out_).empty()) << *FilesIn(out_).begin();
    }
    // The undamaged file converts, so each case above failed on its own damage.
    EXPECT_TRUE(Convert(good).has_value());
}

TEST_F(LingoesConverterTest, OneBlockFillingTheBlockBufferExactlyConverts) {
    // One entry needs two index records, 20 bytes, and "big" takes 3. A definition of 65536 - 23 =
    // 65513 bytes then fills the block to the last byte, one below the size refused above.
    std::vector<Ld2TestEntry> entries = {{"big", Repeated('x', 65536 - 10 - 10 - 3), {}}};
    const Ld2Areas areas = BuildLd2Areas(entries);
    ASSERT_EQ(areas.Joined().size(), 65536u);
    ASSERT_TRUE(Convert(FileFromAreas(areas, 65536)).has_value());
    const Converted c = ReadOutputs();
    ASSERT_EQ(c.records.size(), 1u);
    EXPECT_EQ(c.records[0].definitionLength, 65536 - 23);
}

// A failure must not touch outputs of an earlier conversion, nor add any of the other three files
// beside them.
TEST_F(LingoesConverterTest, FailedConversionKeepsFilesAlreadyThere) {
    WriteFile(out_ + "dict.idx", "older index");
    std::string message;
    EXPECT_FALSE(Convert(BuildLd2File(SampleEntries()).substr(0, 200), &message).has_value());
    EXPECT_EQ(FilesIn(out_), std::set<std::string>{"dict.idx"});
    EXPECT_EQ(ReadWholeFile(out_ + "dict.idx"), "older index");
}

TEST_F(LingoesConverterTest, MissingInputOrFolderFails) {
    std::string message;
    EXPECT_FALSE(ConvertLd2File(dir_ + "/absent.ld2", out_ + "dict.inflated", out_ + "dict.idxheader",
                                out_ + "dict.idx", out_ + "dict.crossref", &message)
                     .has_value());
    EXPECT_EQ(message, "cannot open " + dir_ + "/absent.ld2");
    // The input is valid this time, so the message can only come from the output side, and it
    // names the first of the four files.
    WriteFile(dir_ + "/in.ld2", BuildLd2File(SampleEntries()));
    const std::string missing = dir_ + "/no-such-folder/";
    EXPECT_FALSE(ConvertLd2File(dir_ + "/in.ld2", missing + "dict.inflated", missing + "dict.idxheader",
                                missing + "dict.idx", missing + "dict.crossref", &message)
                     .has_value());
    EXPECT_EQ(message, "cannot create " + missing + "dict.inflated");
    EXPECT_TRUE(FilesIn(out_).empty());
}

// The completion must be called once for success and once for failure. `calls` is never reset, so
// it reads 1 and then 2.
TEST_F(LingoesConverterTest, ParsingControllerConvertsIntoTheFolderAndAlwaysCompletes) {
    WriteFile(dir_ + "/in.ld2", BuildLd2File(SampleEntries()));
    LingoesDataParsingController controller;
    int calls = 0;
    bool converted = false;
    // Starts with a text that no call reports, so the empty reason after a success is known to
    // come from the completion.
    std::string reason = "unset";
    // The folder without its trailing "/" names the same place.
    controller.parseInflatedFileFromLd2File(dir_ + "/in.ld2", dir_ + "/out",
                                            [&](bool ok, const std::string& message) {
                                                ++calls, converted = ok, reason = message;
                                            });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(converted);
    EXPECT_EQ(reason, "");
    EXPECT_EQ(FilesIn(out_).size(), 4u);
    for (const char* name : kOutputNames) EXPECT_EQ(FilesIn(out_).count(name), 1u) << name;
    // The outputs must go first: a failed conversion keeps existing files, and the check for an
    // empty folder below would see them.
    for (const char* name : kOutputNames) ::unlink((out_ + name).c_str());

    // 14 bytes, less than the fixed header, so the refusal comes from the length check.
    WriteFile(dir_ + "/in.ld2", "?LD2 too short");
    controller.parseInflatedFileFromLd2File(dir_ + "/in.ld2", out_, [&](bool ok, const std::string& message) {
        ++calls, converted = ok, reason = message;
    });
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(converted);
    EXPECT_EQ(reason, "ld2: the file is shorter than its header");
    EXPECT_TRUE(FilesIn(out_).empty());

    std::string message;
    // The input is still the short file, yet the message is about the folder, so the folder is
    // checked before the file is parsed.
    EXPECT_FALSE(parseInflatedFileFromLd2File(dir_ + "/in.ld2", "", &message));
    EXPECT_EQ(message, "no dictionary folder given");
    controller.parseInflatedFileFromLd2File(dir_ + "/in.ld2", out_, nullptr);  // no completion: nothing to call
}

}  // namespace
}  // namespace lexiscope::dictionary
