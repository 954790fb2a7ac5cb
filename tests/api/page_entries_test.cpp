// The entries whose recognisers are not built yet: each writes the empty form
// of its output and answers that the resources cannot be loaded.
#include "engine/api/page_entries.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/base/engine_state.h"

namespace {

using namespace lexiscope::api;
namespace base = lexiscope::base;

// Each output is filled with a value the call must overwrite, so the check on its first element
// proves that the entry wrote its empty form.
TEST(PageEntries, AnswerAsForAnUnloadableLanguage) {
    // White 32-bit pixels: 16 columns of 4 bytes make 64-byte rows, and 8 rows make 512 bytes.
    const std::vector<uint8_t> pixels(16 * 8 * 4, 255);
    std::vector<uint16_t> units(64, 0x1234);
    EXPECT_EQ(RecognizePhraseBetweenPoints(16, 8, 32, pixels.data(), 1, 1, 5, 5, 0, 0x1005, units.data(), 64),
              base::kStatusNoResources);
    EXPECT_EQ(units[0], 0xFFFE);
    // Reset first, or the 0xFFFE left by the call above would pass the next check even if nothing
    // were written.
    units[0] = 0x1234;
    EXPECT_EQ(RecognizeLinesInRect(16, 8, 32, pixels.data(), PackCorner(0, 0), PackCorner(16, 8), 0, 0x1005,
                                   units.data(), 64),
              base::kStatusNoResources);
    EXPECT_EQ(units[0], 0xFFFE);
    // The context entry ends its empty text with 0 rather than 0xFFFE, so any nonzero start value
    // shows the write.
    units[0] = 7;
    EXPECT_EQ(RecognizeContextFromPixels(pixels.data(), 16, 8, 32, 0x1005, units.data(), 64, nullptr, "kandrel"),
              base::kStatusNoResources);
    EXPECT_EQ(units[0], 0);
    std::vector<LineRecord> records(4);
    records[0].count = 3;
    // The path names no file, yet the answer is the missing resources and not an invalid argument:
    // only a null path is refused.
    EXPECT_EQ(RecognizeLinesFromImageFile("/no/such.jpg", 0, -1, -1, -1, -1, 0, 0x1005, records.data(), 4),
              base::kStatusNoResources);
    EXPECT_EQ(records[0].count, kLineRecordStreamEnd);
    std::vector<SinglePhraseRecord> pen(4, SinglePhraseRecord{'x', 1, 2, 3, 4});
    EXPECT_EQ(RecognizeSinglePhrase(16, 8, 32, pixels.data(), 0x1005, 1031, 0, pen.data(), 20, nullptr, nullptr),
              base::kStatusNoResources);
    EXPECT_EQ(pen[0].code, 0);
    pen[0].code = 'x';
    const int wordBoxes = 0;
    EXPECT_EQ(ExtractLineRects(16, 8, 32, pixels.data(), 0x1005, 1031, 0, &wordBoxes, pen.data(), 20),
              base::kStatusNoResources);
    EXPECT_EQ(pen[0].code, 0);
    // No room: nothing is written.
    pen[0].code = 'x';
    // The capacity does not count records, since 4 has no room for even one while 20 does. Being
    // positive, it is still no invalid argument, so the status stays the same and only the write
    // is skipped.
    EXPECT_EQ(ExtractLineRects(16, 8, 32, pixels.data(), 0x1005, 1031, 0, &wordBoxes, pen.data(), 4),
              base::kStatusNoResources);
    EXPECT_EQ(pen[0].code, 'x');
    // x fills the low 32 bits and y the high ones. The -1 must go in as 0xFFFFFFFF; widened with
    // its sign it would set the upper half too and lose the 2.
    EXPECT_EQ(PackCorner(-1, 2), int64_t(0x00000002FFFFFFFFll));
}

// A refused call must leave the caller's buffers as they were, so the fill values are set once
// here and checked after whole groups of calls.
TEST(PageEntries, CheckTheirArgumentsFirst) {
    const std::vector<uint8_t> pixels(16 * 8 * 4, 255);
    std::vector<uint16_t> units(64, 0x1234);
    std::vector<SinglePhraseRecord> pen(4, SinglePhraseRecord{'x', 1, 2, 3, 4});
    std::vector<LineRecord> records(4);
    const int wordBoxes = 0;
    // Both zero and a negative capacity are refused, so a check for zero alone would fail here.
    for (int32_t capacity : {0, -1}) {
        SCOPED_TRACE(capacity);
        EXPECT_EQ(RecognizePhraseBetweenPoints(16, 8, 32, pixels.data(), 1, 1, 5, 5, 0, 0x1005, units.data(), capacity),
                  base::kStatusInvalid);
        EXPECT_EQ(RecognizeLinesInRect(16, 8, 32, pixels.data(), PackCorner(0, 0), PackCorner(16, 8), 0, 0x1005,
                                       units.data(), capacity),
                  base::kStatusInvalid);
        EXPECT_EQ(RecognizeContextFromPixels(pixels.data(), 16, 8, 32, 0x1005, units.data(), capacity, nullptr, "k"),
                  base::kStatusInvalid);
        EXPECT_EQ(RecognizeLinesFromImageFile("/no/such.jpg", 0, -1, -1, -1, -1, 0, 0x1005, records.data(), capacity),
                  base::kStatusInvalid);
        EXPECT_EQ(RecognizeSinglePhrase(16, 8, 32, pixels.data(), 0x1005, 1031, 0, pen.data(), capacity, nullptr,
                                        nullptr),
                  base::kStatusInvalid);
        EXPECT_EQ(ExtractLineRects(16, 8, 32, pixels.data(), 0x1005, 1031, 0, &wordBoxes, pen.data(), capacity),
                  base::kStatusInvalid);
    }
    // Covers both rounds of the loop: a write by any call that was given this buffer would show.
    EXPECT_EQ(units[0], 0x1234);
    EXPECT_EQ(pen[0].code, 'x');
    // Null outputs, null rows and a null path.
    EXPECT_EQ(RecognizePhraseBetweenPoints(16, 8, 32, pixels.data(), 1, 1, 5, 5, 0, 0x1005, nullptr, 64),
              base::kStatusInvalid);
    // The output is good here, so the unchanged units[0] below also shows that null rows are
    // refused before the empty form is written.
    EXPECT_EQ(RecognizePhraseBetweenPoints(16, 8, 32, nullptr, 1, 1, 5, 5, 0, 0x1005, units.data(), 64),
              base::kStatusInvalid);
    EXPECT_EQ(RecognizeLinesInRect(16, 8, 32, nullptr, PackCorner(0, 0), PackCorner(16, 8), 0, 0x1005, units.data(), 64),
              base::kStatusInvalid);
    EXPECT_EQ(RecognizeContextFromPixels(nullptr, 16, 8, 32, 0x1005, units.data(), 64, nullptr, "k"),
              base::kStatusInvalid);
    EXPECT_EQ(RecognizeSinglePhrase(16, 8, 32, nullptr, 0x1005, 1031, 0, pen.data(), 20, nullptr, nullptr),
              base::kStatusInvalid);
    EXPECT_EQ(ExtractLineRects(16, 8, 32, pixels.data(), 0x1005, 1031, 0, &wordBoxes, nullptr, 20),
              base::kStatusInvalid);
    EXPECT_EQ(units[0], 0x1234);
    EXPECT_EQ(pen[0].code, 'x');
    // The file entry marks the stream's end before it looks at the path.
    records[0].count = 3;
    EXPECT_EQ(RecognizeLinesFromImageFile(nullptr, 0, -1, -1, -1, -1, 0, 0x1005, records.data(), 4),
              base::kStatusInvalid);
    EXPECT_EQ(records[0].count, kLineRecordStreamEnd);
    // The output pointer has to be tested before the end mark is stored through it.
    EXPECT_EQ(RecognizeLinesFromImageFile("/no/such.jpg", 0, -1, -1, -1, -1, 0, 0x1005, nullptr, 4),
              base::kStatusInvalid);
}

}  // namespace
