// Phrase result stream: writer room tests, reader walk and malformed streams.
#include "engine/base/phrase_buffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace lexiscope::base;

namespace {

const std::vector<uint16_t> kHello = {'h', 'e', 'l', 'l', 'o'};
const std::vector<uint16_t> kHelloWorld = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};

std::vector<PhraseRecordView> ReadAll(const uint16_t* units, int32_t capacity) {
    std::vector<PhraseRecordView> records;
    PhraseBufferReader reader(units, capacity);
    PhraseRecordView r{};
    while (reader.Next(&r)) records.push_back(r);
    return records;
}

TEST(PhraseBufferTest, RoundTripOfTwoRecords) {
    std::vector<uint16_t> units(1530, 0x1111);
    PhraseBufferWriter writer(units.data(), int32_t(units.size()));
    EXPECT_TRUE(writer.Append({10, 20, 30, 40}, kHello.data(), int32_t(kHello.size())));
    EXPECT_TRUE(writer.Append({10, 20, 90, 41}, kHelloWorld.data(), int32_t(kHelloWorld.size())));
    // Exact layout: box, text, 0, 0xFFFF for each record, then 0xFFFE.
    const std::vector<uint16_t> expected = {10, 20, 30, 40, 'h', 'e', 'l', 'l', 'o', 0, 0xFFFF,
                                            10, 20, 90, 41, 'h', 'e', 'l', 'l', 'o', ' ', 'w',
                                            'o', 'r', 'l', 'd', 0, 0xFFFF, 0xFFFE};
    EXPECT_EQ(std::vector<uint16_t>(units.begin(), units.begin() + expected.size()), expected);
    EXPECT_EQ(writer.used(), int32_t(expected.size()) - 1);

    const auto records = ReadAll(units.data(), int32_t(units.size()));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].box.right, 30);
    EXPECT_EQ(std::vector<uint16_t>(records[0].text, records[0].text + records[0].length), kHello);
    EXPECT_EQ(records[1].box.right, 90);
    EXPECT_EQ(std::vector<uint16_t>(records[1].text, records[1].text + records[1].length), kHelloWorld);
}

TEST(PhraseBufferTest, EmptyStreamIsALoneEnd) {
    uint16_t units[4] = {7, 7, 7, 7};
    PhraseBufferWriter writer(units, 4);
    EXPECT_EQ(units[0], kPhraseBufferEnd);
    EXPECT_TRUE(ReadAll(units, 4).empty());
}

// Two records ("hello", then "hello world") into every capacity that matters:
// nothing may land at or past the capacity, and a record whose text does not
// fit keeps its box and markers.
TEST(PhraseBufferTest, CapacityIsRespectedExactly) {
    struct Case {
        int32_t capacity;
        size_t records;   // records the reader finds
        bool firstText;   // the first record holds its text
        bool secondText;  // the second record holds its text (when present)
    } cases[] = {
        {0, 0, false, false},  {1, 0, false, false},  {2, 0, false, false},
        {7, 0, false, false},  {8, 1, false, false},  {12, 1, false, false},
        {13, 1, true, false},  {14, 1, true, false},  {18, 1, true, false},
        {19, 2, true, false},  {29, 2, true, false},  {30, 2, true, true},
        {31, 2, true, true},
    };
    constexpr uint16_t kGuard = 0x5A5A;
    constexpr int32_t kGuardUnits = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "capacity " << c.capacity);
        std::vector<uint16_t> units(size_t(c.capacity + kGuardUnits), kGuard);
        PhraseBufferWriter writer(units.data(), c.capacity);
        writer.Append({1, 2, 3, 4}, kHello.data(), int32_t(kHello.size()));
        writer.Append({1, 2, 9, 4}, kHelloWorld.data(), int32_t(kHelloWorld.size()));
        for (int32_t i = c.capacity; i < c.capacity + kGuardUnits; ++i) ASSERT_EQ(units[i], kGuard) << i;
        if (c.capacity > 0) {
            bool ended = false;
            for (int32_t i = 0; i < c.capacity; ++i) ended = ended || units[i] == kPhraseBufferEnd;
            EXPECT_TRUE(ended) << "the stream end is always present";
        }

        const auto records = ReadAll(units.data(), c.capacity);
        ASSERT_EQ(records.size(), c.records);
        if (c.records >= 1) {
            EXPECT_EQ(records[0].box.right, 3);
            EXPECT_EQ(records[0].length, c.firstText ? int32_t(kHello.size()) : 0);
        }
        if (c.records >= 2) {
            EXPECT_EQ(records[1].box.right, 9);
            EXPECT_EQ(records[1].length, c.secondText ? int32_t(kHelloWorld.size()) : 0);
        }
    }
}

TEST(PhraseBufferTest, ReaderStopsAtTheCapacityOfMalformedStreams) {
    struct Case {
        const char* what;
        std::vector<uint16_t> units;
        size_t records;
    } cases[] = {
        {"no stream end", {1, 2, 3, 4, 'a', 0, 0xFFFF}, 1},
        {"text never ends", {1, 2, 3, 4, 'a', 'b', 0}, 0},
        {"box cut off", {0xFFFF, 1, 2}, 0},
        {"separators only", {0xFFFF, 0xFFFF}, 0},
        {"record then cut record", {1, 2, 3, 4, 0, 0xFFFF, 5, 6, 7, 8, 'x'}, 1},
        {"0 inside the text", {1, 2, 3, 4, 'a', 0, 'b', 0, 0xFFFF, 0xFFFE}, 1},
    };
    for (const Case& c : cases) {
        // An exact-size heap copy lets the address sanitizer catch any over-read.
        auto exact = std::make_unique<uint16_t[]>(c.units.size());
        std::copy(c.units.begin(), c.units.end(), exact.get());
        const auto records = ReadAll(exact.get(), int32_t(c.units.size()));
        EXPECT_EQ(records.size(), c.records) << c.what;
    }
    // A 0 inside the text that is not followed by 0xFFFF belongs to the text.
    const uint16_t units[] = {1, 2, 3, 4, 'a', 0, 'b', 0, 0xFFFF, 0xFFFE};
    const auto records = ReadAll(units, 10);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].length, 3);
}

}  // namespace
