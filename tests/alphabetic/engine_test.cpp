// Entry operations of the alphabetic recogniser: the line result written
// from a glyph list, loading and releasing instances with their word lists,
// allocation failures, and the single-glyph entry.
#include "engine/alphabetic/engine.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/driver_memory.h"
#include "engine/alphabetic/embedded_models.h"
#include "engine/alphabetic/word_dictionary.h"
#include "engine/alphabetic/word_list_files.h"
#include "engine/alphabetic/word_spaces.h"
#include "engine/api/engine_reset.h"
#include "engine/base/engine_state.h"
#include "engine/base/languages.h"
#include "tests/alphabetic/line_fixtures.h"

using namespace lexiscope::base;

namespace lexiscope::alphabetic {
namespace {

using testing::RenderedLine;

// Tests that drive the recogniser through its entry calls and check what comes back in buffers and
// in the per-instance state. Line tests replace one of two inner stages: a scripted pipeline hands
// over a finished glyph list, while classifier hooks keep the real line stages and only decide
// which letter each glyph reads as. Word-list tests write small files into a folder of their own
// and follow the mappings through init, release and sharing between readers. Engine state, hooks
// and the allocation failure counter are process-wide, so the fixtures reset the engine around
// each test, and a script or hook has to be set before the call it should affect.
constexpr uint8_t kSentinel = 0xAB;

// Fills the whole buffer, count field included, with one byte pattern, so that a call that fails
// can be shown to have written nothing at all, not even a count of zero.
LineResultBuffer SentinelBuffer() {
    LineResultBuffer buffer;
    std::memset(&buffer, kSentinel, sizeof buffer);
    return buffer;
}

// Compares raw bytes rather than entries, because the count field of a buffer that was not written
// holds sentinel bytes and cannot be used to walk it.
bool Untouched(const LineResultBuffer& buffer) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&buffer);
    for (size_t i = 0; i < sizeof buffer; ++i) {
        if (bytes[i] != kSentinel) return false;
    }
    return true;
}

// Resets on both sides of a test: the first reset protects it from what ran earlier in the
// process, the second keeps its scripts and mappings from reaching the next one.
class Engine : public ::testing::Test {
protected:
    void SetUp() override {
        api::ResetEngineStateForTests();
        InitClassTables(InstanceId::kEng);
    }
    void TearDown() override { api::ResetEngineStateForTests(); }
};

// A scripted pipeline that builds one root, one line and the given glyphs.
struct ScriptGlyph {
    // Given as left, top, right, bottom with rows counted from the bottom of the image, so top is
    // the larger number: {3, 10, 7, 2} covers columns 3 to 7 and rows 2 to 10.
    Rect16 box;
    // Stored as the glyph's only candidate class. The English and Vietnamese tests get this value
    // back as the character code, while for Thai it is a class number that is looked up and may
    // give several code points.
    uint16_t code;
    // Becomes the confidence of the entry: 4095 gives 127 and 100 gives 3, which is the distance
    // divided by 32, and 4096 gives the largest value the entry can hold.
    uint16_t distance;
    // A separator comes out as a space, code 0x20 with confidence 0, whatever code and distance it
    // was given.
    bool separator = false;
};
// The returned function keeps its own copy of the glyphs, so a temporary list can be passed and
// the script can run for several lines. Each run builds a fresh list and reports failure when a
// glyph record cannot be inserted.
ScriptedPipeline BuildsGlyphs(std::vector<ScriptGlyph> glyphs) {
    return [glyphs](AlphabeticLineContext&, const base::BITMAPPTR&, GlyphList& list, uint16_t, int16_t) {
        if (!InitGlyphList(list, kPipelineInitialRecords, kPipelineGrowthStep)) return false;
        GlyphRecord* root = InsertRootRecord(list, nullptr, nullptr, Rect16{}, 0);
        GlyphRecord* line = InsertLineRecord(list, root, nullptr, nullptr, Rect16{}, 0);
        GlyphRecord* last = nullptr;
        for (const ScriptGlyph& g : glyphs) {
            // Passing the previous record as the predecessor chains the glyphs in the order of the
            // vector, which is the order in which the tests expect the entries.
            last = InsertGlyphRecord(list, line, last, nullptr, g.box, 0);
            if (last == nullptr) return false;
            last->candidates.count = 1;
            last->candidates.classes[0] = g.code;
            last->candidates.distances[0] = g.distance;
            last->separator = g.separator ? 1 : 0;
        }
        return true;
    };
}

// Traces the conversion of a box to top-down rows. The image is 40 rows high, so a row r becomes
// 39 - r: top 10 turns into 29 and bottom 2 into 37. The last glyph spans the full height, rows 39
// to 0, and must come out as 0 to 39.
TEST_F(Engine, EntriesCarryCodeConfidenceAndTopDownBox) {
    SetScriptedPipelineForTests(BuildsGlyphs({
        {Rect16{3, 10, 7, 2}, 'a', 4095},
        {Rect16{8, 12, 9, 1}, 0x1E9, 4096},  // only the low byte is written
        {Rect16{10, 10, 13, 2}, 0, 4112, true},
        {Rect16{14, 39, 20, 0}, 'b', 0},
    }));
    base::DibImage image = testing::BlankDib(30, 40);
    LineResultBuffer buffer = SentinelBuffer();
    ASSERT_EQ(EngineRecognize(InstanceId::kEng, &buffer, 7, 1, image.Record()), 1);
    ASSERT_EQ(LineResultCount(buffer), 4);
    struct Expected {
        uint8_t code, confidence;
        int16_t left, right, top, bottom;
    };
    // The confidences show both sides of the step: 4095 / 32 is 127, while 4096 jumps to 255, the
    // largest byte, instead of giving 128. The separator has an even larger distance, 4112, and
    // still gets 0.
    const Expected expected[] = {
        {'a', 127, 3, 7, 29, 37},
        {0xE9, 255, 8, 9, 27, 38},
        {0x20, 0, 10, 13, 29, 37},
        {'b', 0, 14, 20, 0, 39},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const ByteCodeEntry e = ReadByteCodeEntry(buffer, i);
        EXPECT_EQ(e.code, expected[i].code);
        EXPECT_EQ(e.confidence, expected[i].confidence);
        EXPECT_EQ(e.left, expected[i].left);
        EXPECT_EQ(e.right, expected[i].right);
        EXPECT_EQ(e.top, expected[i].top);
        EXPECT_EQ(e.bottom, expected[i].bottom);
    }
}

// Covers an empty line, which succeeds with a count of zero, and both sides of the limit of 512
// entries. Glyphs past the limit are dropped without failing the line.
TEST_F(Engine, EntryCountStopsAtTheLimitAndMayBeZero) {
    base::DibImage image = testing::BlankDib(8, 8);
    for (int glyphs : {0, 511, 512, 600}) {
        SCOPED_TRACE(glyphs);
        std::vector<ScriptGlyph> many(static_cast<size_t>(glyphs), ScriptGlyph{Rect16{0, 1, 0, 0}, 'x', 64});
        // Only the last glyph is a 'z', so the last entry tells which glyph filled it: with 512
        // glyphs entry 511 is the 'z', with 600 the 'z' is glyph 599 and entry 511 is still an
        // 'x'.
        if (glyphs > 0) many.back().code = 'z';
        SetScriptedPipelineForTests(BuildsGlyphs(many));
        LineResultBuffer buffer = SentinelBuffer();
        ASSERT_EQ(EngineRecognize(InstanceId::kEng, &buffer, 7, 1, image.Record()), 1);
        EXPECT_EQ(LineResultCount(buffer), std::min(glyphs, 512));
        if (glyphs > 0) {
            const ByteCodeEntry last = ReadByteCodeEntry(buffer, std::min(glyphs, 512) - 1);
            EXPECT_EQ(last.code, glyphs <= 512 ? 'z' : 'x');
        }
    }
}

// The distances are those of the byte test. Below 4096 the confidence is the same 127, but the top
// value is 65535 here, and a code such as 0x1EA0 keeps its high byte.
TEST_F(Engine, WideInstancesWriteUtf16CodesAndSixteenBitConfidences) {
    base::DibImage image = testing::BlankDib(30, 40);
    SetScriptedPipelineForTests(BuildsGlyphs({
        {Rect16{3, 10, 7, 2}, 0x1EA0, 4095},
        {Rect16{8, 12, 9, 1}, 0x00E2, 4096},
        {Rect16{10, 10, 13, 2}, 0, 4112, true},
    }));
    LineResultBuffer buffer = SentinelBuffer();
    ASSERT_EQ(EngineRecognize(InstanceId::kVi, &buffer, 7, 2, image.Record()), 1);
    ASSERT_EQ(LineResultCount(buffer), 3);
    const WideCodeEntry first = ReadWideCodeEntry(buffer, 0), second = ReadWideCodeEntry(buffer, 1),
                        space = ReadWideCodeEntry(buffer, 2);
    EXPECT_EQ(first.code, 0x1EA0);
    EXPECT_EQ(first.confidence, 127);
    EXPECT_EQ(first.top, 29);
    EXPECT_EQ(first.bottom, 37);
    EXPECT_EQ(second.code, 0x00E2);
    EXPECT_EQ(second.confidence, 65535);
    EXPECT_EQ(space.code, 0x20);
    EXPECT_EQ(space.confidence, 0);
}

TEST_F(Engine, ThaiClustersGiveOneEntryPerCodePointUpToTheLimit) {
    base::DibImage image = testing::BlankDib(30, 40);
    constexpr uint16_t kKoKai = 98;     // a single class: U+0E01
    constexpr uint16_t kCluster = 169;  // the first stacked cluster: two code points
    int16_t points = 0;
    // The expected code points are taken from the class table itself. The check for exactly two
    // matters below, since the counts of 4 and 512 entries are worked out from it.
    const uint16_t* cluster = ThaiCodePointsOfClass(kCluster, &points);
    ASSERT_NE(cluster, nullptr);
    ASSERT_EQ(points, 2);
    SetScriptedPipelineForTests(BuildsGlyphs({
        {Rect16{3, 10, 7, 2}, kKoKai, 100},
        {Rect16{8, 12, 12, 1}, kCluster, 4096},
        {Rect16{13, 10, 15, 2}, 0, 4112, true},
    }));
    LineResultBuffer buffer = SentinelBuffer();
    ASSERT_EQ(EngineRecognize(InstanceId::kTh, &buffer, 7, 2, image.Record()), 1);
    // Three glyphs give four entries: one for the single class, two for the cluster and one for
    // the space.
    ASSERT_EQ(LineResultCount(buffer), 4);
    EXPECT_EQ(ReadWideCodeEntry(buffer, 0).code, 0x0E01);
    EXPECT_EQ(ReadWideCodeEntry(buffer, 0).confidence, 3);
    // Both code points of a cluster repeat the box and the confidence of the one glyph they came
    // from, so a reader sees two entries at the same place.
    for (int i = 0; i < 2; ++i) {
        const WideCodeEntry e = ReadWideCodeEntry(buffer, 1 + i);
        EXPECT_EQ(e.code, cluster[i]);
        EXPECT_EQ(e.confidence, 65535);
        EXPECT_EQ(e.left, 8);
        EXPECT_EQ(e.right, 12);
    }
    EXPECT_EQ(ReadWideCodeEntry(buffer, 3).code, 0x20);

    // One single class and 300 clusters: the buffer fills in the middle of a cluster.
    std::vector<ScriptGlyph> many(301, ScriptGlyph{Rect16{0, 1, 0, 0}, kCluster, 64});
    many[0].code = kKoKai;
    SetScriptedPipelineForTests(BuildsGlyphs(many));
    ASSERT_EQ(EngineRecognize(InstanceId::kTh, &buffer, 7, 2, image.Record()), 1);
    ASSERT_EQ(LineResultCount(buffer), 512);
    EXPECT_EQ(ReadWideCodeEntry(buffer, 511).code, cluster[0]);
}

// Three different ways for a line to fail, all with the same outcome: result 0 and no byte of the
// caller's buffer changed. The buffer is filled once and reused, so a write by an earlier call
// would also show up in the later checks.
TEST_F(Engine, FailedLineLeavesTheBufferUntouched) {
    base::DibImage image = testing::BlankDib(8, 8);
    SetScriptedPipelineForTests(
        [](AlphabeticLineContext&, const base::BITMAPPTR&, GlyphList& list, uint16_t, int16_t) {
            // The list is set up before the script gives up, so the entry has to cope with a
            // failure that leaves an initialised but empty list behind.
            EXPECT_TRUE(InitGlyphList(list, kPipelineInitialRecords, kPipelineGrowthStep));
            return false;
        });
    LineResultBuffer buffer = SentinelBuffer();
    EXPECT_EQ(EngineRecognize(InstanceId::kEng, &buffer, 7, 1, image.Record()), 0);
    EXPECT_TRUE(Untouched(buffer));
    // An instance whose pipeline is not built gives every line up.
    SetScriptedPipelineForTests(nullptr);
    EXPECT_EQ(EngineRecognize(InstanceId::kRu, &buffer, 7, 2, image.Record()), 0);
    EXPECT_TRUE(Untouched(buffer));
    // A blank line has no ink to label.
    EXPECT_EQ(EngineRecognize(InstanceId::kEng, &buffer, 7, 1, image.Record()), 0);
    EXPECT_TRUE(Untouched(buffer));
}

// The line entry hands the request's mode to the pipeline, except where the
// profile reads lines without it; an instance whose records carry joining data
// has no pipeline yet and gives the line up.
TEST_F(Engine, LineModeAndRecordFormComeFromTheProfile) {
    base::DibImage image = testing::BlankDib(8, 8);
    int16_t seen = -1;
    // Records the mode it is called with and succeeds with an empty list, so a result of 1 here
    // says only that the pipeline was reached.
    SetScriptedPipelineForTests([&seen](AlphabeticLineContext&, const base::BITMAPPTR&, GlyphList& list, uint16_t,
                                        int16_t mode) {
        seen = mode;
        return InitGlyphList(list, kPipelineInitialRecords, kPipelineGrowthStep) != 0;
    });
    struct Case {
        InstanceId id;
        int result;
        int16_t mode;
    };
    // The request's mode is 5 in each case. The letters-and-digits instance hands on 0 instead,
    // and for the Arabic one the mode stays -1, which shows that the line was given up before the
    // script was called.
    const Case cases[] = {
        {InstanceId::kEng, 1, 5}, {InstanceId::kAlnum, 1, 0}, {InstanceId::kWeu, 1, 5}, {InstanceId::kAr, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.id));
        // Set back for each case, because otherwise the mode left by the previous case could pass
        // for a call that did not happen.
        seen = -1;
        LineResultBuffer buffer = SentinelBuffer();
        EXPECT_EQ(EngineRecognize(c.id, &buffer, 7, 5, image.Record()), c.result);
        EXPECT_EQ(seen, c.mode);
    }
}

// An id outside the ten answers the documented failures and touches nothing.
TEST_F(Engine, AnIdOutsideTheTenIsRefused) {
    const InstanceId bad = kNoInstanceId;
    base::DibImage image = testing::BlankDib(8, 8);
    LineResultBuffer buffer = SentinelBuffer();
    EXPECT_EQ(EngineInit(bad, 1), 0);
    EXPECT_EQ(MapWordListFile(bad, 1), 0);
    EXPECT_EQ(EngineRecognize(bad, &buffer, 7, 1, image.Record()), 0);
    EXPECT_TRUE(Untouched(buffer));
    uint8_t out[16] = {};
    EXPECT_EQ(EngineRecognizeGlyph(bad, out, sizeof out, 0, 0xFF, image.Record()), 0);
    EXPECT_EQ(EngineRelease(bad), 0);
    EXPECT_EQ(EngineConfigOf(bad).glyphEntry, GlyphEntryForm::kNone);
    EXPECT_EQ(EngineConfigOf(bad).listCount, 0);
    // StateOf gives a bad id a record that can be written to, but the value does not last: the
    // next call reads 0 again. The check on the English instance shows that the write did not land
    // in a real record either.
    StateOf(bad).useCount = 3;
    EXPECT_EQ(StateOf(bad).useCount, 0);
    EXPECT_EQ(StateOf(InstanceId::kEng).useCount, 0);
    // The word-space width is a part of the same record: a bad id keeps none.
    SetWordSpaceWidthForTests(bad, 7);
    EXPECT_EQ(WordSpaceWidth(bad), 0);
    // Looks at each real instance as well, so a width set through the bad id cannot have slipped
    // into a neighbouring record.
    for (int i = 0; i < kInstanceCount; ++i) EXPECT_EQ(WordSpaceWidth(static_cast<InstanceId>(i)), 0) << i;
}

TEST_F(Engine, AbsurdImageSizesAreRefusedBeforeAnythingIsAllocated) {
    // A header claiming 60,000 x 60,000 pixels would ask for a 7 GB label map.
    base::DibImage image = testing::BlankDib(8, 8);
    // One ink pixel is needed because a blank line also returns 0, and the test would then pass
    // without the size being looked at.
    testing::SetInk(image, 2, 2);
    image.Record().header->width = 60000;
    image.Record().header->height = 60000;
    LineResultBuffer buffer = SentinelBuffer();
    EXPECT_EQ(EngineRecognize(InstanceId::kEng, &buffer, 7, 1, image.Record()), 0);
    EXPECT_TRUE(Untouched(buffer));
    uint8_t out[16];
    EXPECT_EQ(EngineRecognizeGlyph(InstanceId::kEng, out, sizeof out, 0, 7, image.Record()), 0);
    // The header again describes the 8 x 8 pixels the image really holds before the image is
    // destroyed.
    image.Record().header->width = 8;
    image.Record().header->height = 8;
}

// The glyphs of a line read as the letters of `text` in order.
struct ReadsAs {
    std::string text;
    size_t next = 0;
    LineTestHooks hooks;
    explicit ReadsAs(std::string letters) : text(std::move(letters)) {
        hooks.classify = [this](const Rect16&, const uint8_t*, CandidateList& out) {
            // Letters are handed out in call order, without looking at the box or the bitmap. If
            // the line splits into more glyphs than there are letters, the surplus reads as '?',
            // which shows up in the text instead of reading past its end.
            const char c = next < text.size() ? text[next] : '?';
            ++next;
            out.count = 1;
            // The hook has to answer with class numbers, not characters, so the letter is
            // translated with the English class table first.
            out.classes[0] = static_cast<uint16_t>(ClassOfCode(InstanceId::kEng, static_cast<uint8_t>(c)));
            out.distances[0] = 320;
            out.marker = 1;
            return true;
        };
        SetLineTestHooks(&hooks);
    }
    ~ReadsAs() { SetLineTestHooks(nullptr); }
};

// Only ten letters are scripted for eleven entries: the space is not classified but added from the
// gap between the words. That is why entry 5 has confidence 0, while each letter has 320 / 32 =
// 10.
TEST_F(Engine, HelloWorldGivesElevenEntriesWithTheSpaceInTheMiddle) {
    base::DibImage image = RenderedLine("hello world", 24, 170, 36, 4, 4);
    ReadsAs script("helloworld");
    LineResultBuffer buffer = SentinelBuffer();
    ASSERT_EQ(EngineRecognize(InstanceId::kEng, &buffer, 7, 1, image.Record()), 1);
    ASSERT_EQ(LineResultCount(buffer), 11);
    std::string text;
    for (int i = 0; i < 11; ++i) {
        const ByteCodeEntry e = ReadByteCodeEntry(buffer, i);
        text += static_cast<char>(e.code);
        EXPECT_LE(e.top, e.bottom);
        EXPECT_EQ(e.confidence, i == 5 ? 0 : 10);
    }
    EXPECT_EQ(text, "hello world");
    const ByteCodeEntry space = ReadByteCodeEntry(buffer, 5);
    // The space's box must lie strictly inside the gap, touching neither the 'o' before it nor the
    // 'w' after it.
    EXPECT_GT(space.left, ReadByteCodeEntry(buffer, 4).right);
    EXPECT_LT(space.right, ReadByteCodeEntry(buffer, 6).left);
}

TEST_F(Engine, EveryFailedAllocationGivesTheLineUpCleanly) {
    // Allocation k fails, for every k until a run needs no more than k
    // allocations. A line either fails with the buffer untouched or (when only
    // a helping stage lost its memory) is still written.
    int failedLines = 0;
    for (int k = 0; k < 400; ++k) {
        // Script and image are built anew in each round, since a line that fails halfway leaves
        // the script partway through its letters. The failure is armed only after that, directly
        // before the call under test.
        ReadsAs script("helloworld");
        base::DibImage image = RenderedLine("hello world", 24, 170, 36, 4, 4);
        LineResultBuffer buffer = SentinelBuffer();
        FailDriverAllocationForTests(k);
        const int result = EngineRecognize(InstanceId::kEng, &buffer, 7, 1, image.Record());
        // Still pending means that the run made no more than k allocations and none of them
        // failed. This has to be read before the failure is disarmed with -1.
        const bool neverFailed = DriverAllocationFailurePendingForTests();
        FailDriverAllocationForTests(-1);
        // An undisturbed run ends the loop and must give the full eleven entries.
        if (neverFailed) {
            ASSERT_EQ(result, 1);
            EXPECT_EQ(LineResultCount(buffer), 11);
            break;
        }
        if (result == 0) {
            ++failedLines;
            EXPECT_TRUE(Untouched(buffer)) << "allocation " << k;
        }
    }
    EXPECT_GE(failedLines, 5);  // parameter blocks, label map, run arrays, glyph bitmaps, ...
}

// A word list in the plain layout: header h[0..entries-1], the word area after it.
std::vector<uint8_t> WordListBytes(int entries, const std::vector<std::string>& wordsByLength) {
    std::vector<int32_t> header(static_cast<size_t>(entries), 0);
    // Entry 1 holds the byte offset of the word area, not a bucket start. The one-letter words
    // need no start of their own, as they begin at 0 of the area.
    header[1] = 4 * entries;
    std::string area;
    // Stops one short of the last entry, which is kept for the end of the area. With 31 entries
    // the longest word that gets in has 29 letters; longer ones are left out silently.
    for (int n = 1; n + 1 < entries; ++n) {
        if (n >= 2) header[static_cast<size_t>(n)] = static_cast<int32_t>(area.size());
        for (const std::string& w : wordsByLength) {
            if (static_cast<int>(w.size()) == n) area += w;
        }
    }
    // The last entry closes the last bucket and equals the length of the area, which lets a reader
    // compare it with the size of the file.
    header[static_cast<size_t>(entries - 1)] = static_cast<int32_t>(area.size());
    std::vector<uint8_t> bytes;
    for (int32_t v : header) {
        for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>((static_cast<uint32_t>(v) >> (8 * b)) & 0xFF));
    }
    bytes.insert(bytes.end(), area.begin(), area.end());
    return bytes;
}

class WordLists : public Engine {
protected:
    std::string dir;
    // The base class resets the engine first and the data folder is set afterwards, since the
    // reset puts process-wide values back to their start. The folder carries the test's name, so
    // tests do not see each other's files.
    void SetUp() override {
        Engine::SetUp();
        dir = ::testing::TempDir() + "alphabetic_engine_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        mkdir(dir.c_str(), 0755);
        ASSERT_TRUE(base::SetEngineDataDirectory(dir.c_str()));
    }
    // Cuts an existing file short and rewrites it in place, so the tests call it for a list file
    // only while nothing has that file mapped. Under a live mapping the reader's words would
    // change or vanish; the test that replaces a mapped file uses a rename instead.
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    // 31 entries are enough for the plain readers as well as for the letters-and-digits instance,
    // which copies part of the header into a table.
    std::vector<uint8_t> ValidList() { return WordListBytes(31, {"a", "i", "cat", "dog", "hello"}); }
};

// Inits are counted per instance: the second one adds a user to the same list, and only the
// release that brings the count to zero unmaps it. A further release still answers 1 and leaves
// the count at 0 rather than taking it below.
TEST_F(WordLists, TwoInitsAndOneReleaseKeepTheListMapped) {
    Write("dict_eng.dat", ValidList());
    EXPECT_EQ(EngineInit(InstanceId::kEng, 1), 1);
    EXPECT_EQ(EngineInit(InstanceId::kEng, 1), 1);
    const InstanceState& state = StateOf(InstanceId::kEng);
    ASSERT_NE(state.wordList.base, nullptr);
    EXPECT_EQ(state.wordList.size, static_cast<int32_t>(ValidList().size()));
    EXPECT_EQ(EngineRelease(InstanceId::kEng), 1);
    EXPECT_NE(state.wordList.base, nullptr);
    EXPECT_EQ(EngineRelease(InstanceId::kEng), 1);
    EXPECT_EQ(state.wordList.base, nullptr);
    // A release without an init changes nothing.
    EXPECT_EQ(EngineRelease(InstanceId::kEng), 1);
    EXPECT_EQ(state.useCount, 0);
}

TEST_F(WordLists, TruncatedOrForeignFilesCountAsAbsent) {
    std::vector<uint8_t> valid = ValidList();
    // Returns a copy of the valid list with one header number replaced, so each case breaks a
    // single rule and the rest of the file stays correct.
    auto withEntry = [&](int index, int32_t value) {
        std::vector<uint8_t> b = valid;
        for (int k = 0; k < 4; ++k) b[static_cast<size_t>(4 * index + k)] = static_cast<uint8_t>((value >> (8 * k)) & 0xFF);
        return b;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The numbers break the valid list of 137 bytes one rule at a time: three bytes less leave the
    // area shorter than the 13 bytes h[30] promises, an offset of 122 is not a multiple of 4, and
    // h[5] = 0 lies before h[4] = 8. The first and last cases are too short to hold a header.
    const Case cases[] = {
        {"four bytes", {1, 2, 3, 4}},
        {"truncated word area", std::vector<uint8_t>(valid.begin(), valid.end() - 3)},
        {"word area beyond the file", withEntry(1, 100000)},
        {"word area not on an entry", withEntry(1, 122)},
        {"negative word area", withEntry(1, -8)},
        {"bucket starts going back", withEntry(5, 0)},
        {"last bucket beyond the file", withEntry(30, 9999)},
        {"text file", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write("dict_eng.dat", c.bytes);
        EXPECT_EQ(MapWordListFile(InstanceId::kEng, 1), 0);
        EXPECT_EQ(StateOf(InstanceId::kEng).wordList.base, nullptr);
        EXPECT_EQ(EngineInit(InstanceId::kEng, 1), 1);  // the instance loads without its list
        EXPECT_EQ(StateOf(InstanceId::kEng).wordList.base, nullptr);
        // Balances the init, so that the next case starts with no users and maps its own file.
        EXPECT_EQ(EngineRelease(InstanceId::kEng), 1);
    }
    Write("dict_eng.dat", valid);
    // The same path is accepted once the bytes are right, which shows that the refusals above came
    // from the contents of the files.
    EXPECT_EQ(MapWordListFile(InstanceId::kEng, 1), 1);
    EXPECT_NE(StateOf(InstanceId::kEng).wordList.base, nullptr);
}

TEST_F(WordLists, ModesChooseTheFilesOfEachInstance) {
    for (const char* name : {"dict_hu.dat", "dict_po.dat", "dict_ger.dat", "rootword_ger.dat", "dict_fr.dat",
                             "dict_id.dat", "dict_eng.dat", "dicteng.dat"}) {
        Write(name, ValidList());
    }
    // No list for a mode without one.
    EXPECT_EQ(MapWordListFile(InstanceId::kEng, 7), 1);
    EXPECT_EQ(StateOf(InstanceId::kEng).wordList.base, nullptr);
    // The first mode's list stays for a second init with another mode.
    EngineInit(InstanceId::kEeu, 3);
    const MappedWordList hungarian = StateOf(InstanceId::kEeu).wordList;
    EngineInit(InstanceId::kEeu, 2);
    // While the instance is in use, a second init with another mode changes neither the list nor
    // the sub-language; the mode passed by the later caller has no effect on them.
    EXPECT_EQ(StateOf(InstanceId::kEeu).wordList.base, hungarian.base);
    EXPECT_EQ(StateOf(InstanceId::kEeu).subLanguage, 3);
    // German brings its root-word list, French none.
    EngineInit(InstanceId::kWeu, 3);
    EXPECT_NE(StateOf(InstanceId::kWeu).wordList.base, nullptr);
    EXPECT_NE(StateOf(InstanceId::kWeu).rootWordList.base, nullptr);
    // One release ends the only use, so the init that follows chooses its files afresh and its
    // mode is taken over.
    EngineRelease(InstanceId::kWeu);
    EXPECT_EQ(StateOf(InstanceId::kWeu).rootWordList.base, nullptr);
    EngineInit(InstanceId::kWeu, 2);
    EXPECT_NE(StateOf(InstanceId::kWeu).wordList.base, nullptr);
    EXPECT_EQ(StateOf(InstanceId::kWeu).rootWordList.base, nullptr);
    EXPECT_EQ(StateOf(InstanceId::kWeu).subLanguage, 2);
}

// This instance maps two files and also keeps a copy of bucket starts and a pointer to the word
// area. The pointer leads into the mapping, so it must be cleared whenever the list goes.
TEST_F(WordLists, LettersAndDigitsCopyTheBucketTable) {
    const std::vector<uint8_t> list = ValidList();
    Write("dict_eng.dat", list);
    std::vector<uint8_t> second(120 + 8, 0);  // 30 bucket starts of 0, then 8 bytes
    Write("dicteng.dat", second);
    EngineInit(InstanceId::kAlnum, 0);
    const InstanceState& state = StateOf(InstanceId::kAlnum);
    ASSERT_NE(state.wordList.base, nullptr);
    EXPECT_NE(state.secondList.base, nullptr);
    // 124 is the offset stored in h[1], four bytes for each of the 31 header entries.
    EXPECT_EQ(state.wordArea, state.wordList.base + 124);
    // The table starts at the two-letter bucket: index i holds h[i + 2].
    EXPECT_EQ(state.bucketTable[0], 2);   // h[2]: after "a" and "i"
    EXPECT_EQ(state.bucketTable[2], 8);   // h[4]: after "cat" and "dog"
    EXPECT_EQ(state.bucketTable[24], 13);  // h[26]
    EngineRelease(InstanceId::kAlnum);
    EXPECT_EQ(state.wordList.base, nullptr);
    EXPECT_EQ(state.secondList.base, nullptr);
    // A list too short for the bucket table counts as absent for this instance.
    Write("dict_eng.dat", WordListBytes(10, {"a", "cat"}));
    EngineInit(InstanceId::kAlnum, 0);
    EXPECT_EQ(state.wordList.base, nullptr);
    EXPECT_EQ(state.wordArea, nullptr);
}

// The plain English list has a slot apart from the instance's own list, but it fills the same
// bucket table and word-area pointer. Unmapping it must clear that pointer too. An instance
// without such a slot, here the Russian one, is refused even though the file exists.
TEST_F(WordLists, EnglishAndArabicKeepAPlainEnglishSlot) {
    Write("dict_eng.dat", ValidList());
    EXPECT_EQ(MapPlainEnglishWordList(InstanceId::kRu), 0);
    ASSERT_EQ(MapPlainEnglishWordList(InstanceId::kAr), 1);
    const InstanceState& state = StateOf(InstanceId::kAr);
    ASSERT_NE(state.plainEnglishList.base, nullptr);
    EXPECT_EQ(state.wordList.base, nullptr);  // the instance's own slot stays empty
    EXPECT_EQ(state.bucketTable[2], 8);
    EXPECT_EQ(state.wordArea, state.plainEnglishList.base + 124);
    EXPECT_EQ(UnmapPlainEnglishWordList(InstanceId::kAr), 1);
    EXPECT_EQ(state.plainEnglishList.base, nullptr);
    EXPECT_EQ(state.wordArea, nullptr);
}

// "dict_eng.dat" read by the English instance, the letters-and-digits
// instance, the plain English slot and the English dictionary of the engine
// interface is one mapping; it goes with its last user.
TEST_F(WordLists, OneFileIsOneMappingWhateverReadsIt) {
    Write("dict_eng.dat", ValidList());
    Write("dict_fr.dat", ValidList());
    ASSERT_EQ(MapWordListFile(InstanceId::kEng, 1), 1);
    const uint8_t* english = StateOf(InstanceId::kEng).wordList.base;
    ASSERT_NE(english, nullptr);
    ASSERT_EQ(LoadWordDictionary(base::kLanguageEnglish), 1);
    ASSERT_EQ(MapPlainEnglishWordList(InstanceId::kAr), 1);
    // Succeeds although "dicteng.dat" was not written, so the second list is optional for this
    // instance, and the count below stays at one file.
    ASSERT_EQ(MapWordListFile(InstanceId::kAlnum, 0), 1);
    EXPECT_EQ(CurrentWordList().base, english);
    EXPECT_EQ(StateOf(InstanceId::kAr).plainEnglishList.base, english);
    EXPECT_EQ(StateOf(InstanceId::kAlnum).wordList.base, english);
    EXPECT_EQ(MappedWordListFileCount(), 1);
    // Another file is a mapping of its own.
    ASSERT_EQ(MapWordListFile(InstanceId::kWeu, 2), 1);
    EXPECT_EQ(MappedWordListFileCount(), 2);
    UnmapWordListFile(InstanceId::kWeu);
    EXPECT_EQ(MappedWordListFileCount(), 1);

    // The instances let go; the dictionary still reads its words.
    UnmapWordListFile(InstanceId::kEng);
    UnmapPlainEnglishWordList(InstanceId::kAr);
    UnmapWordListFile(InstanceId::kAlnum);
    EXPECT_EQ(MappedWordListFileCount(), 1);
    EXPECT_EQ(CurrentWordList().base, english);
    EXPECT_EQ(CurrentWordList().size, static_cast<int32_t>(ValidList().size()));
    // Byte 4 is the low byte of h[1], and 124 fits into it. Reading it goes through the mapping
    // itself, so it shows that the memory is still there after the three instances have let go.
    EXPECT_EQ(CurrentWordList().base[4], 124);  // the word-area offset, read from the mapping
    UnloadWordDictionary();
    EXPECT_EQ(MappedWordListFileCount(), 0);
}

// A file put in place of a mapped one is a mapping of its own: its reader sees
// the new bytes and size while the old readers keep theirs.
TEST_F(WordLists, AReplacedFileIsMappedAfresh) {
    Write("dict_eng.dat", ValidList());
    ASSERT_EQ(MapWordListFile(InstanceId::kEng, 1), 1);
    const uint8_t* old = StateOf(InstanceId::kEng).wordList.base;
    const std::vector<uint8_t> longer = WordListBytes(31, {"a", "i", "cat", "dog", "hello", "world"});
    // The size tells the two files apart further down: 142 bytes with "world", 137 without it.
    ASSERT_NE(longer.size(), ValidList().size());
    Write("replacement.dat", longer);
    // A rename puts a different file under the old name and leaves the mapped one intact for its
    // reader. Writing over the old file would have changed the bytes under the existing mapping.
    ASSERT_EQ(std::rename((dir + "/replacement.dat").c_str(), (dir + "/dict_eng.dat").c_str()), 0);
    ASSERT_EQ(LoadWordDictionary(base::kLanguageEnglish), 1);
    EXPECT_NE(CurrentWordList().base, old);
    EXPECT_EQ(CurrentWordList().size, static_cast<int32_t>(longer.size()));
    // Both mappings live side by side under one path, so a reader that comes later must not be
    // given the old one just because the name matches.
    EXPECT_EQ(MappedWordListFileCount(), 2);
    EXPECT_EQ(StateOf(InstanceId::kEng).wordList.size, static_cast<int32_t>(ValidList().size()));
    UnmapWordListFile(InstanceId::kEng);
    UnloadWordDictionary();
    EXPECT_EQ(MappedWordListFileCount(), 0);
}

// A list that fails one reader's check is released by that reader alone.
TEST_F(WordLists, AListOneReaderRefusesStaysWithTheOther) {
    Write("dict_eng.dat", WordListBytes(10, {"a", "cat"}));  // too short for the bucket table
    // The English instance goes first, so the refusal that follows happens while the file is
    // already shared, and must give back only the reference of the refused reader.
    ASSERT_EQ(MapWordListFile(InstanceId::kEng, 1), 1);
    EXPECT_EQ(MapWordListFile(InstanceId::kAlnum, 0), 0);
    EXPECT_EQ(StateOf(InstanceId::kAlnum).wordList.base, nullptr);
    EXPECT_EQ(MappedWordListFileCount(), 1);
    EXPECT_NE(StateOf(InstanceId::kEng).wordList.base, nullptr);
    UnmapWordListFile(InstanceId::kEng);
    EXPECT_EQ(MappedWordListFileCount(), 0);
}

TEST_F(Engine, LoadingAnInstanceInstallsItsEmbeddedModels) {
    // Makes the test hold in builds with and without the trained sets: init succeeds in both, and
    // only the loaded flag and the model pointers differ.
    const bool embedded = EmbeddedModelSet(InstanceId::kEng, false).size > 0 && EmbeddedModelSet(InstanceId::kEng, true).size > 0;
    EXPECT_EQ(EngineInit(InstanceId::kEng, 1), 1);
    EXPECT_EQ(StateOf(InstanceId::kEng).modelsLoaded, embedded);
    AlphabeticLineContext context;
    ASSERT_EQ(CreateClassifierParams(context), 1);
    EXPECT_EQ(context.primary->model != nullptr, embedded);
    EXPECT_EQ(context.secondary->model != nullptr, embedded);
    DestroyClassifierParams(context);
    EngineRelease(InstanceId::kEng);
}

TEST_F(Engine, SingleGlyphEntryWritesCountCodesAndConfidence) {
    base::DibImage glyph = testing::DibFromArt({".##.", "#..#", ".##."});
    LineTestHooks hooks;
    Rect16 seenBox{};
    hooks.classify = [&](const Rect16& box, const uint8_t* bitmap, CandidateList& out) {
        seenBox = box;
        // The bitmap has one byte per pixel, 0 for ink and 0xFF for paper, and starts with the
        // bottom row.
        EXPECT_EQ(bitmap[1], 0);  // bottom row ".##." unpacked
        EXPECT_EQ(bitmap[0], 0xFF);
        out.count = 2;
        out.classes[0] = static_cast<uint16_t>(ClassOfCode(InstanceId::kEng, 'o'));
        out.classes[1] = static_cast<uint16_t>(ClassOfCode(InstanceId::kEng, '0'));
        out.distances[0] = 640;
        out.distances[1] = 900;
        out.marker = 1;
        return true;
    };
    SetLineTestHooks(&hooks);
    uint8_t out[8];
    std::memset(out, kSentinel, sizeof out);
    EXPECT_EQ(EngineRecognizeGlyph(InstanceId::kEng, out, sizeof out, 0, 7, glyph.Record()), 1);
    // The box covers the whole 4 x 3 image with rows counted from the bottom, so top is 2 and
    // bottom is 0.
    EXPECT_EQ(seenBox, (Rect16{0, 2, 3, 0}));
    // The layout is a count, that many codes, then one confidence. It comes from the first
    // candidate alone, 640 / 32 = 20; the second one's 900 leaves no trace.
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 'o');
    EXPECT_EQ(out[2], '0');
    EXPECT_EQ(out[3], 20);
    EXPECT_EQ(out[4], kSentinel);
    // Too little room: nothing written.
    std::memset(out, kSentinel, sizeof out);
    // Two candidates need 1 + 2 + 1 = 4 bytes, so a room of 3 is refused outright and not even the
    // count is written.
    EXPECT_EQ(EngineRecognizeGlyph(InstanceId::kEng, out, 3, 0, 7, glyph.Record()), 0);
    EXPECT_EQ(out[0], kSentinel);
    // The Central European instance has no single-glyph entry.
    EXPECT_EQ(EngineRecognizeGlyph(InstanceId::kEeu, out, sizeof out, 0, 7, glyph.Record()), 0);
}

TEST_F(Engine, ParameterBlocksFollowTheInstanceModelSets) {
    struct Case {
        InstanceId id;
        // A second value of 0 stands for an instance that gets no secondary block at all, which
        // the check below reads from a null pointer.
        int primary, primaryShift, second;
    };
    const Case cases[] = {
        {InstanceId::kEng, 98, 7, 98}, {InstanceId::kAlnum, 62, 6, 14}, {InstanceId::kTh, 1109, 6, 1109},
        {InstanceId::kRu, 163, 7, 0},  {InstanceId::kVi, 230, 7, 0},
    };
    for (const Case& c : cases) {
        AlphabeticLineContext context;
        context.instance = c.id;
        ASSERT_EQ(CreateClassifierParams(context), 1);
        EXPECT_EQ(context.primary->classCount, c.primary);
        EXPECT_EQ(context.primary->projectionShift, c.primaryShift);
        EXPECT_EQ(context.primary->featureLength, 385);
        EXPECT_EQ(context.secondary != nullptr ? context.secondary->classCount : 0, c.second);
        DestroyClassifierParams(context);
        EXPECT_EQ(context.primary, nullptr);
    }
    // The second block failing frees the first.
    AlphabeticLineContext context;
    // Allocations are counted from 0, so 1 lets the first block succeed and fails the next. Both
    // pointers must be null afterwards, leaving the caller nothing to free.
    FailDriverAllocationForTests(1);
    EXPECT_EQ(CreateClassifierParams(context), 0);
    EXPECT_EQ(context.primary, nullptr);
    EXPECT_EQ(context.secondary, nullptr);
}

}  // namespace
}  // namespace lexiscope::alphabetic
