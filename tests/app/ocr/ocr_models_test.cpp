// OCR result models: descriptions, texts, hit tests and searches, the
// phrase's property-list form, the archive (round trips and refusal of
// damaged data), and the engine's result buffers read into models.
#include "app/ocr/ocr_models.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "app/ocr/model_archive.h"
#include "app/ocr/ocr_buffers.h"

namespace {

using namespace lexiscope::ocr;
namespace api = lexiscope::api;

// Null text leaves the word unset, which the models keep apart from an empty string. The
// description and archive tests rely on that difference.
WordModelRef Word(const char* text, KDRect frame) {
    auto w = std::make_shared<WordModel>();
    if (text) w->word = text;
    w->frame = frame;
    return w;
}

// The defaults describe a horizontal line without a number, so a test names only what it cares
// about.
LineModelRef Line(std::vector<WordModelRef> words, KDRect frame, bool vertical = false, int64_t index = -1) {
    auto l = std::make_shared<LineModel>();
    l->wordModels = std::move(words);
    l->frame = frame;
    l->vertical = vertical;
    l->index = index;
    return l;
}

// Page shared by the text, hit and archive tests. It mixes the cases that are easy to lose: a
// three-byte UTF-8 character, a word without text, a vertical line with its own index, and a block
// with no lines. Changing a frame here moves the points used in the hit tests.
ContextModel SamplePage() {
    ContextModel page;
    page.imageSize = KDSize{640, 480};
    auto block = std::make_shared<BlockModel>();
    block->index = 3;
    block->frame = KDRect{10, 10, 300, 100};
    block->lineModels.push_back(Line({Word("a", {10, 10, 10, 20}), Word("b", {20, 10, 10, 20})}, {10, 10, 20, 20}));
    block->lineModels.push_back(Line({Word("\xE4\xB8\xAD", {10, 40, 20, 20}), Word(nullptr, {30, 40, 5, 5})},
                                     {10, 40, 30, 20}, true, 7));
    page.blockModels.push_back(block);
    // A block with default values and no lines. It adds nothing to the page's text but must still
    // survive the archive.
    page.blockModels.push_back(std::make_shared<BlockModel>());
    return page;
}

TEST(OcrModels, DescriptionsAndTexts) {
    BlockModel block;
    block.frame = KDRect{1, 2, 3, 4};
    // A block that was given no index prints -1, and coordinates have six decimals.
    EXPECT_EQ(block.description(), "BlockModel Index:-1  Frame(x:1.000000 y:2.000000 w:3.000000 h:4.000000)\n");
    block.lineModels.push_back(Line({Word("a", {}), Word("b", {})}, {}));
    block.lineModels.push_back(Line({Word("c", {}), Word("d", {})}, {}));
    // Words are joined without a space, and the last line also ends with a newline.
    EXPECT_EQ(block.blockString(), "ab\ncd\n");
    EXPECT_EQ(Word(nullptr, {1, 2, 3, 4})->description(),
              "WordModel:(null) Frame(x:1.000000 y:2.000000 w:3.000000 h:4.000000)\n");
    const ContextModel page = SamplePage();
    // The second line holds a character and a word without text; the latter adds nothing, not even
    // a placeholder as in the description.
    EXPECT_EQ(page.contextString(), "ab\n\xE4\xB8\xAD\n");
    // One vertical line among the page's two does not make the page vertical.
    EXPECT_FALSE(page.isVertical());
    // rfind with position 0 can only match at the start, so this is a prefix test and the rest of
    // the description is left open.
    EXPECT_EQ(page.description().rfind("ContextModel ImageSize(w:640.000000 h:480.000000)\nBlockModel Index:3  ", 0),
              0u);
    // Only the low 32 bits of the index are printed: 5000000000 - 4294967296 = 705032704.
    EXPECT_EQ(Line({}, {}, false, 5000000000)->description().rfind("LineModel Index:705032704 ", 0), 0u);
    // Wide numbers are printed whole.
    EXPECT_EQ(Word("w", {1e300, 0, 0, 0})->description().size(), std::string("WordModel:w Frame(x:").size() + 301 + 7 +
                                                                      std::string(" y:0.000000 w:0.000000 h:0.000000)\n").size());
    const KDPhraseInfo phrase(std::string("ab"), KDRect{1, 2.25, 3, 4});
    // 2.25 lies exactly halfway between 2.2 and 2.3 and is exact in binary, so rounding to one
    // decimal goes to the even digit.
    EXPECT_EQ(phrase.description(), "x:1.0 y:2.2 w:3.0 h:4.0 (Phrase:ab)");
}

TEST(OcrModels, HitTestsAndNearestSearches) {
    const ContextModel page = SamplePage();
    // Word "a" spans x 10 to 20. The left edge belongs to a word and the right edge does not, so
    // neighbours that touch never both claim a point: x = 20 is already "b".
    EXPECT_EQ(page.hitWordModelWithPoint(KDPoint{12, 15})->word, std::optional<std::string>("a"));
    EXPECT_EQ(page.hitWordModelWithPoint(KDPoint{20, 15})->word, std::optional<std::string>("b"));  // right edge of "a"
    EXPECT_EQ(page.hitWordModelWithPoint(KDPoint{30, 15}), nullptr);  // right edge of the line
    // Compares pointers: the search hands back the page's own line, not a copy.
    EXPECT_EQ(page.hitLineModelWithPoint(KDPoint{15, 45}), page.blockModels[0]->lineModels[1]);
    // The block starts at 10 and is 300 wide, so x = 310 is its excluded right edge.
    EXPECT_EQ(page.hitBlockModelWithPoint(KDPoint{310, 10}), nullptr);

    // "p" spans 5 to 15 with centre 10, "q" spans 15 to 25 with centre 20. The point x = 15 is 5
    // from both centres, which makes the tie below.
    const LineModelRef line = Line({Word("p", {5, 0, 10, 5}), Word("q", {15, 0, 10, 5})}, {});
    EXPECT_EQ(line->findWordModelWithPoint(KDPoint{15, 0})->word, std::optional<std::string>("q"));  // equal: the last
    // At x = 14 the three modes disagree. Centres are 4 and 6 away, so "p"; leading edges 9 and 1
    // away, so "q"; trailing edges 1 and 11 away, so "p" again.
    EXPECT_EQ(line->findWordModelWithPoint(KDPoint{14, 0}, kFindCentre)->word, std::optional<std::string>("p"));
    EXPECT_EQ(line->findWordModelWithPoint(KDPoint{14, 0}, kFindLeadingEdge)->word, std::optional<std::string>("q"));
    EXPECT_EQ(line->findWordModelWithPoint(KDPoint{14, 0}, kFindTrailingEdge)->word, std::optional<std::string>("p"));
    // A mode outside the named ones still finds a word, here the one the centre mode gives.
    EXPECT_EQ(line->findWordModelWithPoint(KDPoint{14, 0}, 9)->word, std::optional<std::string>("p"));
    EXPECT_EQ(Line({}, {})->findWordModelWithPoint(KDPoint{}), nullptr);
    // In a vertical line the y distance counts. The centres are at 5 and 15, so y = 4 is 1 from
    // "u" and 11 from "v"; the far-off x of 100 does not prevent a match, since this is a nearest
    // search and not a hit test.
    const LineModelRef vertical = Line({Word("u", {0, 0, 5, 10}), Word("v", {0, 10, 5, 10})}, {}, true);
    EXPECT_EQ(vertical->findWordModelWithPoint(KDPoint{100, 4})->word, std::optional<std::string>("u"));

    BlockModel block;
    block.lineModels = {Line({}, {0, 0, 100, 10}), Line({}, {0, 50, 100, 10}), Line({}, {200, 0, 10, 100}, true)};
    // The third line is vertical: x distances of centres decide (205 vs 50 to the point's 60).
    EXPECT_EQ(block.findLineModelWithPoint(KDPoint{60, 52}), block.lineModels[1]);
    // The point is 3 from the first line's centre in y but only 1 from the vertical line's centre
    // in x (206 against 205), so the vertical line wins.
    EXPECT_EQ(block.findLineModelWithPoint(KDPoint{206, 2}), block.lineModels[2]);
    EXPECT_EQ(BlockModel().findLineModelWithPoint(KDPoint{}), nullptr);
}

TEST(OcrModels, PhraseInfoPropertyListAndEquality) {
    const KDPhraseInfo a(std::string("ab"), KDRect{1, 2, 3, 4});
    const lexiscope::platform::PlistDict dict = a.serialize();
    // The rectangle is stored as one string, origin first and then size, and whole numbers carry
    // no decimals.
    EXPECT_EQ(*dict.at("phraseRect").As<std::string>(), "{{1, 2}, {3, 4}}");
    const std::optional<KDPhraseInfo> back = KDPhraseInfo::initWithSerialization(dict);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->phraseString, std::optional<std::string>("ab"));
    EXPECT_EQ(back->phraseRect, (KDRect{1, 2, 3, 4}));
    // Writing the restored phrase again must give an equal dictionary, so nothing is lost or added
    // on the way.
    EXPECT_EQ(back->serialize(), dict);
    EXPECT_EQ(KDPhraseInfo::initWithSerialization(std::nullopt), std::nullopt);
    EXPECT_TRUE(a.isEqualToKDPhraseInfo(&*back));
    // The text is the same and only x differs by 0.5: equality covers the rectangle too.
    const KDPhraseInfo moved(std::string("ab"), KDRect{1.5, 2, 3, 4});
    EXPECT_FALSE(a.isEqualToKDPhraseInfo(&moved));
    EXPECT_FALSE(a.isEqualToKDPhraseInfo(nullptr));
    const KDPhraseInfo noText(std::nullopt, KDRect{});
    // A phrase without text is not equal even to itself, so this comparison cannot be used to find
    // such a phrase in a list.
    EXPECT_FALSE(noText.isEqualToKDPhraseInfo(&noText));
    // Missing text leaves the key out altogether instead of storing an empty string.
    EXPECT_EQ(noText.serialize().count("phraseString"), 0u);
    // The parser takes signs, fractions and exponents: 3e1 is read as 30.
    EXPECT_EQ(RectFromString("{{-1.5, 2}, {3e1, 4}}"), (KDRect{-1.5, 2, 30, 4}));
}

TEST(ModelArchive, RoundTrips) {
    // The values are picked to expose a loss of precision: 0.1 has no exact binary form and 1e300
    // does not fit a 32-bit float, so the frame has to travel as full doubles.
    const WordModel word = *Word("w\xC3\xB6rd", KDRect{0.1, -2.5, 1e300, 4});
    const std::vector<uint8_t> wordBytes = ArchiveModel(word);
    const WordModelRef wordBack = UnarchiveWordModel(wordBytes.data(), wordBytes.size());
    ASSERT_NE(wordBack, nullptr);
    EXPECT_EQ(wordBack->word, word.word);
    EXPECT_EQ(wordBack->frame, word.frame);
    // A word without text must come back unset, not as an empty string.
    const std::vector<uint8_t> noWord = ArchiveModel(*Word(nullptr, {}));
    ASSERT_NE(UnarchiveWordModel(noWord.data(), noWord.size()), nullptr);
    EXPECT_EQ(UnarchiveWordModel(noWord.data(), noWord.size())->word, std::nullopt);

    // The index passes through a signed 32-bit value. 2147483648 is 2^31 and wraps to -2147483648,
    // 5000000000 keeps its low 32 bits, and -1 and 12 fit unchanged.
    for (const auto& [index, expected] : std::vector<std::pair<int64_t, int64_t>>{
             {5000000000, 705032704}, {-1, -1}, {2147483648, -2147483648}, {12, 12}}) {
        const std::vector<uint8_t> bytes = ArchiveModel(*Line({Word("x", {1, 2, 3, 4})}, {5, 6, 7, 8}, true, index));
        const LineModelRef line = UnarchiveLineModel(bytes.data(), bytes.size());
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->index, expected);
        EXPECT_TRUE(line->vertical);
        EXPECT_EQ(line->frame, (KDRect{5, 6, 7, 8}));
        ASSERT_EQ(line->wordModels.size(), 1u);
    }

    const ContextModel page = SamplePage();
    const std::vector<uint8_t> bytes = ArchiveModel(page);
    const ContextModelRef back = UnarchiveContextModel(bytes.data(), bytes.size());
    ASSERT_NE(back, nullptr);
    // The description lists blocks, lines and words with their frames, so one string comparison
    // covers the nested models.
    EXPECT_EQ(back->description(), page.description());
    EXPECT_EQ(back->blockModels[0]->lineModels[1]->index, 7);
    // Archiving again gives the same bytes.
    EXPECT_EQ(ArchiveModel(*back), bytes);
    // A model of another class is refused.
    EXPECT_EQ(UnarchiveLineModel(bytes.data(), bytes.size()), nullptr);
}

TEST(ModelArchive, DamagedDataIsRefused) {
    const std::vector<uint8_t> good = ArchiveModel(SamplePage());
    // The undamaged archive has to be readable first, otherwise the refusals below would prove
    // nothing.
    ASSERT_NE(UnarchiveContextModel(good.data(), good.size()), nullptr);
    // Every truncation.
    for (size_t n = 0; n < good.size(); ++n) EXPECT_EQ(UnarchiveContextModel(good.data(), n), nullptr) << n;
    // Every single flipped byte (magic, version, length, CRC or body).
    for (size_t i = 0; i < good.size(); ++i) {
        // A new copy each round, so exactly one byte is wrong at a time.
        std::vector<uint8_t> bad = good;
        // XOR with a nonzero value changes the byte whatever it held.
        bad[i] ^= 0x5A;
        EXPECT_EQ(UnarchiveContextModel(bad.data(), bad.size()), nullptr) << i;
    }
    // A trailing byte.
    std::vector<uint8_t> longer = good;
    // Every original byte is intact, so only the surplus length can give the data away.
    longer.push_back(0);
    EXPECT_EQ(UnarchiveContextModel(longer.data(), longer.size()), nullptr);
    EXPECT_EQ(UnarchiveContextModel(nullptr, 0), nullptr);
}

TEST(ModelArchive, WellFormedButWrongContentIsRefused) {
    // Rebuilds the header over a changed body so that only the content is wrong.
    auto reseal = [](std::vector<uint8_t> bytes) {
        // The header takes 14 bytes, with the body's length at offset 6 and the body's CRC-32 at
        // offset 10. Both must be renewed after an edit, or the reader would refuse the data for
        // its checksum and never reach the content under test.
        const uint32_t length = uint32_t(bytes.size() - 14);
        std::memcpy(&bytes[6], &length, 4);
        const uint32_t crc = uint32_t(crc32(0, bytes.data() + 14, length));
        std::memcpy(&bytes[10], &crc, 4);
        return bytes;
    };
    const std::vector<uint8_t> good = ArchiveModel(*Word("ok", {1, 2, 3, 4}));
    // Overwrites in place, so both strings must have the same number of bytes; a different length
    // would shift or leave over part of the body.
    auto replace = [&](const std::string& from, const std::string& to) {
        std::vector<uint8_t> bytes = good;
        auto it = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
        EXPECT_NE(it, bytes.end());
        std::copy(to.begin(), to.end(), it);
        return reseal(bytes);
    };
    // Invalid UTF-8 in the word, a key renamed (so one is missing), a doubled key.
    const std::vector<uint8_t> badText = replace("ok", "\xC3\x28");
    EXPECT_EQ(UnarchiveWordModel(badText.data(), badText.size()), nullptr);
    const std::vector<uint8_t> missing = replace("WordModelKey_FrameOriginX", "WordModelKey_FrameOriginZ");
    EXPECT_EQ(UnarchiveWordModel(missing.data(), missing.size()), nullptr);
    // Renaming X to Y leaves two Y entries and no X.
    const std::vector<uint8_t> twice = replace("WordModelKey_FrameOriginX", "WordModelKey_FrameOriginY");
    EXPECT_EQ(UnarchiveWordModel(twice.data(), twice.size()), nullptr);
    // A version this reader does not know.
    std::vector<uint8_t> later = good;
    // Offset 4 lies in the header. The CRC covers only the body from offset 14, so no reseal is
    // needed here.
    later[4] = 2;
    EXPECT_EQ(UnarchiveWordModel(later.data(), later.size()), nullptr);
    // An array claiming more objects than bytes.
    std::vector<uint8_t> line = ArchiveModel(*Line({}, {}));
    const std::string key = kLineModelKey_WordModels;
    auto it = std::search(line.begin(), line.end(), key.begin(), key.end());
    ASSERT_NE(it, line.end());
    // The count sits one byte after the end of the key's text.
    const size_t countAt = size_t(it - line.begin()) + key.size() + 1;
    // The line is really empty, so a reader that believed this number would try to make room for
    // about two billion words.
    const uint32_t huge = 0x7FFFFFFF;
    std::memcpy(&line[countAt], &huge, 4);
    line = reseal(line);
    EXPECT_EQ(UnarchiveLineModel(line.data(), line.size()), nullptr);
}

TEST(OcrBuffers, LineRecordStreamBecomesLines) {
    std::vector<api::LineRecord> records(8, api::LineRecord{});
    // Fills one record; the code goes into the first candidate and the others stay zero. A
    // positive count marks a character, -1 closes a line, and -2 closes the last line and ends the
    // stream.
    auto set = [&](int i, int32_t l, int32_t t, int32_t r, int32_t b, int16_t count, uint16_t code) {
        records[i].left = l, records[i].top = t, records[i].right = r, records[i].bottom = b;
        records[i].count = count;
        records[i].candidates[0] = code;
    };
    set(0, 10, 20, 18, 40, 2, 'a');
    set(1, 20, 20, 28, 40, 1, 'b');
    set(2, 10, 20, 28, 40, -1, 0);
    set(3, 10, 50, 18, 70, 1, 'c');
    set(4, 10, 50, 19, 72, -2, 0);
    set(5, 0, 0, 1, 1, 1, 'z');  // after the end: not read
    const std::vector<LineModelRef> lines = LineModelsFromLineRecords(records.data(), 8);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->lineString(), "ab");
    // Edges become origin and size: 28 - 10 = 18 wide and 40 - 20 = 20 high.
    EXPECT_EQ(lines[0]->frame, (KDRect{10, 20, 18, 20}));
    EXPECT_EQ(lines[0]->wordModels[1]->frame, (KDRect{20, 20, 8, 20}));
    EXPECT_EQ(lines[1]->lineString(), "c");
    // The frame comes from the closing record, 9 x 22, and not from the word "c", which is only 8
    // x 20.
    EXPECT_EQ(lines[1]->frame, (KDRect{10, 50, 9, 22}));
    EXPECT_EQ(lines[1]->index, -1);
    EXPECT_FALSE(lines[1]->vertical);
    // A stream without an end never reads past its capacity.
    EXPECT_EQ(LineModelsFromLineRecords(records.data(), 2).size(), 0u);
    // With two records the line has no closing record and is dropped; the third record closes it,
    // so now it counts.
    EXPECT_EQ(LineModelsFromLineRecords(records.data(), 3).size(), 1u);
}

TEST(OcrBuffers, ContextBufferBecomesAPage) {
    // Blocks, lines and words are nested by counts: each starts with left, top, right and bottom,
    // followed by the number of lines or words it holds, or for a word by its character code.
    const std::vector<uint16_t> units = {
        2,                                 // blocks
        0, 0, 200, 100, 3,                 // block 1, three lines
        0, 0, 30, 100, 1, 0, 0, 30, 10, 'X',  // 30 x 100: vertical
        0, 0, 100, 30, 0,                  // 100 x 30: horizontal
        5, 5, 25, 25, 2, 5, 5, 10, 10, 'y', 11, 5, 25, 25, 'z',  // square: vertical
        300, 0, 400, 50, 0,                // block 2, no lines
    };
    const ContextModelRef page =
        ContextModelFromContextBuffer(units.data(), int32_t(units.size()), KDSize{640, 480});
    ASSERT_EQ(page->blockModels.size(), 2u);
    const BlockModel& block = *page->blockModels[0];
    EXPECT_EQ(block.frame, (KDRect{0, 0, 200, 100}));
    ASSERT_EQ(block.lineModels.size(), 3u);
    EXPECT_TRUE(block.lineModels[0]->vertical);
    EXPECT_FALSE(block.lineModels[1]->vertical);
    EXPECT_TRUE(block.lineModels[2]->vertical);
    // The middle line has no words but still gives its newline.
    EXPECT_EQ(block.blockString(), "X\n\nyz\n");
    EXPECT_EQ(page->blockModels[1]->frame, (KDRect{300, 0, 100, 50}));
    const std::vector<uint16_t> empty = {0};
    const ContextModelRef none = ContextModelFromContextBuffer(empty.data(), 1, KDSize{3, 4});
    // A buffer with zero blocks gives a page that keeps the image size, not a null pointer.
    EXPECT_EQ(none->imageSize, (KDSize{3, 4}));
    EXPECT_TRUE(none->blockModels.empty());
    // Counts that claim more than the buffer holds stop at its end.
    const std::vector<uint16_t> lying = {900, 0, 0, 1, 1, 60000, 1, 1, 2, 2};
    const ContextModelRef cut = ContextModelFromContextBuffer(lying.data(), int32_t(lying.size()), KDSize{});
    ASSERT_EQ(cut->blockModels.size(), 1u);
    EXPECT_TRUE(cut->blockModels[0]->lineModels.empty());
}

TEST(OcrBuffers, PhraseBufferAndPenScanRecords) {
    // Each record runs from 0xFFFF through four edges and the text to a 0. The pair 0xFFFF, 0xFFFE
    // ends the buffer.
    const std::vector<uint16_t> units = {0xFFFF, 10, 20, 50, 40, 'h', 'i', 0, 0xFFFF, 1, 2, 3, 4, 0, 0xFFFF, 0xFFFE};
    const std::vector<KDPhraseInfo> phrases = PhraseInfosFromPhraseBuffer(units.data(), int32_t(units.size()));
    ASSERT_EQ(phrases.size(), 2u);
    EXPECT_EQ(phrases[0].phraseString, std::optional<std::string>("hi"));
    EXPECT_EQ(phrases[0].phraseRect, (KDRect{10, 20, 40, 20}));
    // A record with no characters gives an empty text, which is set and so differs from an absent
    // one.
    EXPECT_EQ(phrases[1].phraseString, std::optional<std::string>(""));
    EXPECT_TRUE(PhraseInfosFromPhraseBuffer(units.data(), 7).empty());  // first record cut off

    const api::SinglePhraseRecord records[] = {{'A', 10, 20, 50, 40}, {'B', 1, 2, 3, 4}, {0, 9, 9, 9, 9}};
    // The caller supplies the conversion from character code to text; here it is plain ASCII.
    auto text = [](uint16_t code) { return std::optional<std::string>(std::string(1, char(code))); };
    // The array has just three records, so the zero code in the last must stop the reading long
    // before 5120.
    const std::vector<KDPhraseInfo> turned = PhraseInfosFromSinglePhraseRecords(records, 5120, 1033, 480, text);
    ASSERT_EQ(turned.size(), 2u);
    // The box is turned by a quarter. The old top 20 becomes x, y is 480 - 50 = 430, and width and
    // height change places: 40 - 20 = 20 and 50 - 10 = 40.
    EXPECT_EQ(turned[0].phraseRect, (KDRect{20, 430, 20, 40}));
    EXPECT_EQ(turned[0].phraseString, std::optional<std::string>("A"));
    // With 1031 the box keeps its orientation, and with 1 as the second argument only the first
    // record comes back.
    const std::vector<KDPhraseInfo> plain = PhraseInfosFromSinglePhraseRecords(records, 1, 1031, 480, text);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].phraseRect, (KDRect{10, 20, 40, 20}));
}

}  // namespace
