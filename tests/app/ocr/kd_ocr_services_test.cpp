// The bridge's engine services against the real engine: the StarDict index
// operations with every error message and code, barcode reading, clip
// binarisation, the version text, base forms and prediction over a word list
// written by the test, and the BMP-in-memory record.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/dictionary/prototype_word_controller.h"
#include "app/foundation/kd_image.h"
#include "app/foundation/kd_image_record.h"
#include "app/ocr/kd_ocr_controller.h"
#include "engine/api/engine_reset.h"
#include "tools/fixtures/barcode_images.h"
#include "tools/wordlists/word_list_builder.h"

namespace {

using namespace lexiscope::ocr;
using lexiscope::foundation::KDError;
using lexiscope::foundation::KDErrorRef;
using lexiscope::foundation::KDImage;
namespace fs = std::filesystem;
namespace base = lexiscope::base;

// ---- StarDict fixtures --------------------------------------------------------

struct Word {
    // Written to the index with a closing 0, so it must not contain one itself.
    std::string word;
    // Stored by length, so it may contain a 0 byte, as the "hello" entry of the lookup test does.
    std::string definition;
};

// Writes a StarDict ".idx" and ".dict" of the words in the given order.
void WriteStarDict(const fs::path& idx, const fs::path& dict, const std::vector<Word>& words) {
    std::string index, text;
    for (const Word& w : words) {
        index += w.word;
        index.push_back('\0');
        // The offset is taken before the definition is appended. With "hello" (20 bytes) first and
        // "world" (9 bytes) second, the pairs are 0, 20 and 20, 9.
        const uint32_t offset = uint32_t(text.size()), size = uint32_t(w.definition.size());
        // StarDict stores both numbers with the high byte first, so 20 becomes 00 00 00 14.
        for (uint32_t v : {offset, size})
            for (int shift = 24; shift >= 0; shift -= 8) index.push_back(char(v >> shift));
        text += w.definition;
    }
    // Each stream is a temporary that closes at the end of its statement, so both files are
    // complete when the function returns.
    std::ofstream(idx, std::ios::binary) << index;
    std::ofstream(dict, std::ios::binary) << text;
}

// Returns text instead of a bool so that a failed comparison prints which of the two it was.
std::string ObjectOrNone(const KDErrorRef& e) {
    const auto it = e->userInfo().find(lexiscope::foundation::kNSErrorCustom_Key_Object);
    return it == e->userInfo().end() ? "<none>" : "<object>";
}

// Domain and code are the same for every error checked here; only the message tells them apart. A
// failed ASSERT leaves just this helper, and the calling test goes on.
void ExpectError(const KDErrorRef& e, const std::string& message) {
    ASSERT_TRUE(e) << message;
    EXPECT_EQ(e->domain(), "KDOCRController");
    EXPECT_EQ(e->code(), 2);
    EXPECT_EQ(e->localizedFailureReason(), message);
    EXPECT_EQ(ObjectOrNone(e), "<none>");
}

// Gives each test a fresh engine state and a folder of its own, named after the process and the
// test so that parallel runs do not share files. The tests all work on the one shared bridge, so
// whatever they open has to be closed again.
class BridgeEngineServices : public testing::Test {
protected:
    void SetUp() override {
        lexiscope::api::ResetEngineStateForTests();
        folder_ = fs::temp_directory_path() / ("lexiscope-bridge-services-" + std::to_string(getpid()) + "-" +
                                               testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id may have left after being stopped.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        // Closed before its files are removed. Left open, the dictionary would also reach the next
        // test through the shared bridge and change, for instance, where predictions come from.
        bridge().closeStarDictFileMapping();
        fs::remove_all(folder_);
    }
    KDOCRController& bridge() { return KDOCRController::sharedInstance(); }
    std::string P(const char* name) { return (folder_ / name).string(); }

    // Converts and opens a dictionary of the words.
    void Open(const std::vector<Word>& words) {
        // The words may come in any order, because the conversion sorts the index. The definitions
        // file is used as written, since the index entries carry their offsets with them.
        WriteStarDict(P("src.idx"), P("dict.dict"), words);
        KDErrorRef e;
        ASSERT_TRUE(bridge().convertStarDictIdxFile(P("src.idx"), P("sorted.idx"), &e));
        ASSERT_FALSE(e);
        ASSERT_TRUE(bridge().openStarDictFileMappingWithIdxFile(P("sorted.idx"), P("dict.dict"), &e));
        ASSERT_FALSE(e);
    }

    fs::path folder_;
};

TEST_F(BridgeEngineServices, ConvertChecksAndMessages) {
    WriteStarDict(P("src.idx"), P("dict.dict"), {{"a", "1"}});
    // A folder with the ending of an index file, so a check of the name alone would not catch it.
    fs::create_directories(folder_ / "folder.idx");
    const std::string missing = P("missing.idx"), directory = P("folder.idx"), source = P("src.idx");
    struct Case {
        // An absent path and an empty one are separate cases: the message shows the first as
        // "(null)" and the second as nothing.
        std::optional<std::string> source, target;
        std::string message;
    } cases[] = {
        {std::nullopt, P("t.idx"), "sourceIdxFilePath:(null) is nil or length 0"},
        {"", P("t.idx"), "sourceIdxFilePath: is nil or length 0"},
        {missing, P("t.idx"), "sourceIdxFilePath:" + missing + " does not exist."},
        {directory, P("t.idx"), "sourceIdxFilePath:" + directory + " is directory."},
        {source, std::nullopt, "targetIdxFilePath:(null) is nil or length 0"},
        {source, "", "targetIdxFilePath: is nil or length 0"},
        // The engine cannot write the target: its code in the message.
        {source, P("no/such/folder/t.idx"), "error while converting idx file, errorCode:-2"},
    };
    for (const Case& c : cases) {
        // An error already in the slot is replaced.
        KDErrorRef e = KDError::errorWithDomain("Earlier", 1, 1, std::string("earlier"), std::nullopt);
        EXPECT_FALSE(bridge().convertStarDictIdxFile(c.source, c.target, &e)) << c.message;
        ExpectError(e, c.message);
        // The error slot is optional; the result must be the same without one.
        EXPECT_FALSE(bridge().convertStarDictIdxFile(c.source, c.target, nullptr));
    }
    KDErrorRef e;
    EXPECT_TRUE(bridge().convertStarDictIdxFile(source, P("t.idx"), &e));
    EXPECT_FALSE(e);
    // WriteStarDict makes a 10-byte index for "a": 2 bytes for the letter and its 0, 8 for offset
    // and size. The converted file is exactly 168 bytes longer.
    EXPECT_EQ(fs::file_size(P("t.idx")), 168u + 2 + 8);
}

TEST_F(BridgeEngineServices, OpenChecksAndMessages) {
    WriteStarDict(P("src.idx"), P("dict.dict"), {{"a", "1"}});
    // The index has to be valid, because the cases about the definitions path must get past the
    // index checks.
    ASSERT_TRUE(bridge().convertStarDictIdxFile(P("src.idx"), P("sorted.idx"), nullptr));
    fs::create_directories(folder_ / "dir");
    const std::string idx = P("sorted.idx"), dict = P("dict.dict"), dir = P("dir"), missing = P("missing");
    // The explicit length of 12 in the NUL case keeps the 0 byte and the x after it; without it
    // the string would end after "sorted.idx".
    struct Case {
        std::optional<std::string> idx, dict;
        std::string message;
    } cases[] = {
        {std::nullopt, dict, "idxFilePath:(null) is nil or length 0"},
        {"", dict, "idxFilePath: is nil or length 0"},
        {missing, dict, "idxFilePath:" + missing + " does not exist."},
        {dir, dict, "idxFilePath:" + dir + " is directory."},
        {idx, std::nullopt, "dictFilePath:(null) is nil or length 0"},
        {idx, "", "dictFilePath: is nil or length 0"},
        {idx, missing, "dictFilePath:" + missing + " does not exist."},
        {idx, dir, "dictFilePath:" + dir + " is directory."},
        // A NUL inside a path names nothing; the message shows it as U+FFFD.
        {std::string("sorted.idx\0x", 12), dict, "idxFilePath:sorted.idx\xEF\xBF\xBDx does not exist."},
    };
    for (const Case& c : cases) {
        KDErrorRef e;
        EXPECT_FALSE(bridge().openStarDictFileMappingWithIdxFile(c.idx, c.dict, &e)) << c.message;
        ExpectError(e, c.message);
    }
    // A file that is not a sorted index: false, and the slot is left as it was.
    const KDErrorRef earlier = KDError::errorWithDomain("Earlier", 1, 1, std::string("earlier"), std::nullopt);
    // When the engine refuses the file, no error is reported, unlike in the path checks above.
    // Callers must go by the returned value and not by the slot.
    KDErrorRef e = earlier;
    EXPECT_FALSE(bridge().openStarDictFileMappingWithIdxFile(P("src.idx"), dict, &e));
    EXPECT_EQ(e, earlier);
    KDErrorRef none;
    EXPECT_FALSE(bridge().openStarDictFileMappingWithIdxFile(P("src.idx"), dict, &none));
    EXPECT_FALSE(none);
    // The refused attempts leave nothing behind that blocks a proper open.
    EXPECT_TRUE(bridge().openStarDictFileMappingWithIdxFile(idx, dict, &none));
    EXPECT_FALSE(none);
}

TEST_F(BridgeEngineServices, LookupsAndDefinitions) {
    // "world" stands before "set", so the lookups work only if the conversion has sorted the
    // index. The length of 20 keeps the 0 byte inside the first definition.
    Open({{"hello", std::string("greeting\0second line", 20)},
          {"world", "the earth"},
          {"set", "first set"},
          {"set", "second set"},
          {"zebra", "animal"}});
    KDErrorRef e;
    // The lookup ignores case, and the 0 byte in the definition comes back as a line break.
    EXPECT_EQ(bridge().dictionaryResultFromStarDictWithSourcePhrase("HELLO", &e), "greeting\nsecond line");
    EXPECT_FALSE(e);
    // Entries for the same word keep their source order through the sorting.
    EXPECT_EQ(bridge().dictionaryResultArrayFromStarDictWithSourcePhrase("set", &e),
              (std::vector<std::string>{"first set", "second set"}));
    EXPECT_EQ(bridge().dictionaryResultArrayFromStarDictWithSourcePhrase("World", &e),
              std::vector<std::string>{"the earth"});
    EXPECT_FALSE(e);

    // Absent words: the single lookup names the engine's code, the list does not.
    EXPECT_EQ(bridge().dictionaryResultFromStarDictWithSourcePhrase("hellos", &e), std::nullopt);
    ExpectError(e, "error while searching StarDict, errorCode:-4");
    // Emptied so that the next check cannot pass on the error left by this one.
    e.reset();
    EXPECT_EQ(bridge().dictionaryResultFromStarDictWithSourcePhrase("hellp", &e), std::nullopt);
    ASSERT_TRUE(e);
    // Either code is accepted for this word, so callers should not depend on which one they get.
    EXPECT_TRUE(e->localizedFailureReason() == "error while searching StarDict, errorCode:-1" ||
                e->localizedFailureReason() == "error while searching StarDict, errorCode:-5")
        << e->localizedFailureReason();
    e.reset();
    EXPECT_EQ(bridge().dictionaryResultArrayFromStarDictWithSourcePhrase("hellp", &e), std::nullopt);
    ExpectError(e, "error while searching StarDict");

    // The phrase checks, for both lookups.
    struct Case {
        // The third phrase ends in 0xC3, which opens a two-byte UTF-8 sequence that never
        // finishes. The fourth has a 0 inside, which a C string cannot carry; its length of 6
        // keeps the letters after it.
        std::optional<std::string> phrase;
        std::string message;
    } cases[] = {
        {std::nullopt, "sourcePhrase:(null) is nil or length 0"},
        {"", "sourcePhrase: is nil or length 0"},
        {"ab\xC3", "sourcePhrase:ab\xEF\xBF\xBD convert to cString is NULL"},
        {std::string("he\0llo", 6), "sourcePhrase:he\xEF\xBF\xBDllo convert to cString is NULL"},
    };
    // A dictionary is open here, so these errors come from the phrase alone.
    for (const Case& c : cases) {
        KDErrorRef e1, e2;
        EXPECT_EQ(bridge().dictionaryResultFromStarDictWithSourcePhrase(c.phrase, &e1), std::nullopt);
        ExpectError(e1, c.message);
        EXPECT_EQ(bridge().dictionaryResultArrayFromStarDictWithSourcePhrase(c.phrase, &e2), std::nullopt);
        ExpectError(e2, c.message);
    }

    // After closing, lookups find nothing open (-2).
    bridge().closeStarDictFileMapping();
    e.reset();
    // The same word was found earlier in this test, so only the closing can explain the failure.
    EXPECT_EQ(bridge().dictionaryResultFromStarDictWithSourcePhrase("hello", &e), std::nullopt);
    ExpectError(e, "error while searching StarDict, errorCode:-2");
}

TEST_F(BridgeEngineServices, DefinitionThatIsNotUtf8) {
    // 0xE9 opens a longer UTF-8 sequence but is the last byte, so the first definition cannot be
    // decoded as it stands.
    Open({{"bad", "caf\xE9"}, {"bad", "ok"}});
    KDErrorRef e;
    // The single lookup gives no text and no error, so an empty answer does not prove that the
    // word is absent. The list lookup below keeps the entry and puts U+FFFD in place of the bad
    // byte.
    EXPECT_EQ(bridge().dictionaryResultFromStarDictWithSourcePhrase("bad", &e), std::nullopt);
    EXPECT_FALSE(e);
    EXPECT_EQ(bridge().dictionaryResultArrayFromStarDictWithSourcePhrase("bad", &e),
              (std::vector<std::string>{"caf\xEF\xBF\xBD", "ok"}));
    EXPECT_FALSE(e);
}

// ---- utilities ------------------------------------------------------------------

KDImageRef FromGrey(const lexiscope::testsupport::GreyImage& grey) {
    std::vector<uint8_t> rgba;
    rgba.reserve(grey.pixels.size() * 4);
    // The grey value goes into red, green and blue with full opacity, so 120 x 60 pixels become
    // 28800 bytes.
    for (uint8_t v : grey.pixels) rgba.insert(rgba.end(), {v, v, v, 255});
    return KDImage::imageWithPixels(grey.width, grey.height, std::move(rgba));
}

TEST_F(BridgeEngineServices, BarcodeOfTheMaskedSymbology) {
    // The symbol is drawn by the zint tool, so without it there is nothing to read.
    if (!lexiscope::testsupport::ZintAvailable()) GTEST_SKIP() << "zint is not installed";
    const std::string scratch = lexiscope::testsupport::MakeScratchFolder("bridge-barcode");
    const lexiscope::testsupport::ZintSymbol code39{"Code 39", 8, "CODE-39 OK", "CODE-39 OK", "Code 39"};
    const KDImageRef image = FromGrey(lexiscope::testsupport::MakeZintImage(code39, 3, false, scratch));
    // The image is already in memory. Removing the folder before the assertions means that a
    // failing one does not leave it behind.
    fs::remove_all(scratch);
    ASSERT_TRUE(image);
    // The mask has one bit for each symbology, and bit 5 is Code 39.
    const std::optional<std::string> text = bridge().recognizeImage(image, 1 << 5);
    EXPECT_EQ(text, "CODE-39 OK");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->find('\0'), std::string::npos);
    // Without the Code 39 bit nothing is read; no image reads nothing.
    EXPECT_EQ(bridge().recognizeImage(image, 0x07FF & ~(1 << 5)), std::nullopt);
    EXPECT_EQ(bridge().recognizeImage(nullptr, 0x07FF), std::nullopt);
}

// A white image with a black bar: columns 30-69, rows 10-29 (top-down).
KDImageRef BarImage() {
    lexiscope::testsupport::GreyImage grey(120, 60, 255);
    for (int y = 10; y < 30; ++y)
        for (int x = 30; x < 70; ++x) grey.at(x, y) = 0;
    return FromGrey(grey);
}

// Ink (a clear bit) at (x, y) of a bottom-up 1-bit record, y counted from the top.
bool InkAt(const base::BITMAPPTR& record, int x, int y) {
    base::DibHeader h;
    // Copied out, so the read does not depend on how the header is aligned in memory.
    std::memcpy(&h, record.header, sizeof h);
    // Rows are padded to whole 32-bit words: a width of 100 takes 16 bytes, and 200 takes 28.
    const int stride = (h.width + 31) / 32 * 4;
    // Row 0 of the memory is the bottom of the picture. In a 200 x 80 record the point (80, 30) is
    // in stored row 49, at byte 49 * 28 + 10 = 1382.
    const uint8_t byte = record.bits[size_t(h.height - 1 - y) * stride + size_t(x / 8)];
    // The leftmost pixel of a byte is its highest bit.
    return (byte & (0x80 >> (x % 8))) == 0;
}

TEST_F(BridgeEngineServices, BinarisationOfAClip) {
    const KDImageRef image = BarImage();
    struct Case {
        // Interpolation doubles both sides of the clip. The clip must lie wholly inside the 120 x
        // 60 image and have an area; otherwise it is refused, not trimmed.
        KDRect clip;
        bool interpolation;
        bool ok;
        int width, height;
    } cases[] = {
        {{10, 5, 100, 40}, true, true, 200, 80},
        {{10, 5, 100, 40}, false, true, 100, 40},
        {{0, 0, 120, 60}, false, true, 120, 60},
        {{21, 5, 100, 40}, false, false, 0, 0},  // one pixel past the right edge
        {{-1, 5, 50, 40}, false, false, 0, 0},
        {{10, 5, 0, 40}, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        base::BITMAPPTR record{};
        EXPECT_EQ(bridge().getBinarizationBitmap(&record, image, c.clip, c.interpolation), c.ok) << c.clip.x;
        if (c.ok) {
            ASSERT_TRUE(record.header);
            base::DibHeader h;
            std::memcpy(&h, record.header, sizeof h);
            EXPECT_EQ(h.width, c.width);
            EXPECT_EQ(h.height, c.height);
            EXPECT_EQ(h.bitsPerPixel, 1);
            // The bar is ink, the paper around it is not (clip coordinates, scaled).
            const int s = c.interpolation ? 2 : 1;
            // The picture point (50, 20) in the middle of the bar, moved into the clip. For the
            // first case that is (50 - 10) * 2 = 80 and (20 - 5) * 2 = 30.
            const int barX = int(50 - c.clip.x) * s, barY = int(20 - c.clip.y) * s;
            EXPECT_TRUE(InkAt(record, barX, barY));
            // Two picture pixels in from the clip's corner, which is left of and above the bar in
            // all the accepted cases.
            EXPECT_FALSE(InkAt(record, 2 * s, 2 * s));
        }
        // Runs after refused clips as well, so freeing must cope with a record that was never
        // filled, and it must clear the header pointer.
        bridge().freeBinarizationBitmap(&record);
        EXPECT_EQ(record.header, nullptr);
    }
    base::BITMAPPTR record{};
    EXPECT_FALSE(bridge().getBinarizationBitmap(&record, KDImageRef(), KDRect{0, 0, 10, 10}, false));
    EXPECT_FALSE(bridge().getBinarizationBitmap(nullptr, image, KDRect{0, 0, 10, 10}, false));
}

TEST_F(BridgeEngineServices, BinarisationOfRgbaBytes) {
    const KDImageRef image = BarImage();
    const std::vector<uint8_t> rgba = *image->dataOfRGBA();
    base::BITMAPPTR record{};
    // Raw bytes carry no dimensions, so the size is passed along; 120 x 60 calls for 28800 bytes.
    EXPECT_TRUE(bridge().getBinarizationBitmap(&record, &rgba, KDSize{120, 60}, KDRect{10, 5, 100, 40}, true));
    base::DibHeader h;
    std::memcpy(&h, record.header, sizeof h);
    EXPECT_EQ(h.width, 200);
    EXPECT_EQ(h.height, 80);
    bridge().freeBinarizationBitmap(&record);
    // Fewer bytes than the size says, a clip past the edge, no bytes.
    const std::vector<uint8_t> cut(rgba.begin(), rgba.end() - 4);
    // Four bytes short is a single missing pixel, and that is enough for a refusal.
    EXPECT_FALSE(bridge().getBinarizationBitmap(&record, &cut, KDSize{120, 60}, KDRect{10, 5, 100, 40}, false));
    bridge().freeBinarizationBitmap(&record);
    EXPECT_FALSE(bridge().getBinarizationBitmap(&record, &rgba, KDSize{120, 60}, KDRect{21, 5, 100, 40}, false));
    EXPECT_FALSE(bridge().getBinarizationBitmap(&record, nullptr, KDSize{120, 60}, KDRect{10, 5, 100, 40}, false));
    bridge().freeBinarizationBitmap(&record);
}

TEST_F(BridgeEngineServices, VersionTextAndEmptySave) {
    const std::string version = bridge().versionNumber();
    EXPECT_TRUE(version.starts_with("OcrEngine Version : ")) << version;
    // Some version text must follow the fixed words.
    EXPECT_GT(version.size(), std::strlen("OcrEngine Version : "));
    EXPECT_EQ(version.find('\0'), std::string::npos);
    // There is no result to compare: the check is that the call returns with an empty first
    // argument and a number as the second.
    bridge().saveImageToFile(BarImage(), std::any(), std::any(3));
}

// ---- base forms and prediction over a small English word list ----------------------

class BridgeWordServices : public BridgeEngineServices {
protected:
    void SetUp() override {
        // Must come first: it resets the engine and creates the folder that the word list is
        // written to.
        BridgeEngineServices::SetUp();
        // Words and their masks as the engine's English list takes them
        // ("house" takes -s; "animal" refuses it).
        const std::map<std::string, uint16_t> maskOf{
            {"animal", 8}, {"example", 8}, {"hello", 8}, {"help", 8}, {"house", 12}};
        std::vector<std::string> words;
        for (const auto& [word, mask] : maskOf) words.push_back(word);
        // The list has to be in the engine's own order, which need not be the order of the map.
        lexiscope::tools::SortWords(words);
        std::vector<uint16_t> masks;
        // Filled after the sorting, because the mask at each position belongs to the word at the
        // same position. Masks collected earlier could end up with the wrong words.
        for (const std::string& word : words) masks.push_back(maskOf.at(word));
        std::ofstream(folder_ / "dict_eng.dat", std::ios::binary)
            << lexiscope::tools::SerializeAttributed(words, masks, false);
        // Set only once the list is written and its stream closed.
        ASSERT_TRUE(bridge().setEngineDataDirectory(folder_.string()));
    }
};

TEST_F(BridgeWordServices, BaseFormOfAWordAndOfAText) {
    // Both "house" and "animal" are in the list, so the different answers for their -s forms come
    // from the masks, 12 against 8.
    EXPECT_EQ(bridge().prototypeWordFromString("houses", 5), "house");
    EXPECT_EQ(bridge().prototypeWordFromString("animals", 5), std::nullopt);
    KDErrorRef e;
    // In a text, a word without a base form stays as it is, the double space is kept, and no error
    // is reported.
    EXPECT_EQ(lexiscope::dictionary::PrototypeWordController::prototypeStringFromString(
                  std::string("houses  animals"), "MLS_English", &e),
              "house  animals");
    EXPECT_FALSE(e);
    // A language whose resources are not in the folder has no base forms.
    EXPECT_EQ(bridge().prototypeWordFromString("houses", 17), std::nullopt);
}

TEST_F(BridgeWordServices, PredictionFromTheListThenFromAnOpenStarDict) {
    // The answers take the capital of the typed prefix, although the list holds the words in lower
    // case. Three are allowed but only two match; the next line shows the limit cutting the list
    // to its first entry.
    EXPECT_EQ(bridge().prefixStringWithString("Hel", 5, 3), (std::vector<std::string>{"Help", "Hello"}));
    EXPECT_EQ(bridge().prefixStringWithString("Hel", 5, 1), std::vector<std::string>{"Help"});
    // An empty list means that nothing matched. No list at all, as for 17 below, means that the
    // language has no resources here.
    EXPECT_EQ(bridge().prefixStringWithString("zzz", 5, 3), std::vector<std::string>{});
    EXPECT_EQ(bridge().prefixStringWithString("Hel", 17, 3), std::nullopt);
    // From here on the open dictionary answers in place of the word list, so "help" and "hello" no
    // longer appear for the same language.
    Open({{"helium", "gas"}, {"helm", "wheel"}, {"zebra", "animal"}});
    EXPECT_EQ(bridge().prefixStringWithString("hel", 5, 3), (std::vector<std::string>{"helm", "helium"}));
}

// ---- BMP bytes in memory ------------------------------------------------------------

// A 24-bit BMP of 2 x 3 pixels whose rows hold their top-down index in every byte.
std::vector<uint8_t> Bmp(int32_t height, uint32_t headerSize = 40) {
    // Two pixels of 3 bytes make 6, padded to 8 because BMP rows end on a multiple of four bytes.
    const uint32_t rowLength = 8, rows = uint32_t(height < 0 ? -height : height);
    // The file header takes 14 bytes, so with the usual 40-byte header the rows start at 54 and
    // the whole file is 78 bytes.
    const uint32_t bitsOffset = 14 + headerSize;
    std::vector<uint8_t> b(bitsOffset + rowLength * rows, 0);
    b[0] = 'B', b[1] = 'M';
    // memcpy is used because offsets such as 2 and 10 are not aligned for a 32-bit write. The
    // bytes go out in the machine's order, which must be little-endian to match BMP.
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    put32(2, uint32_t(b.size()));
    put32(10, bitsOffset);
    put32(14, headerSize);
    put32(18, 2);
    // A negative height marks a top-down picture and is stored as its two's complement bits.
    put32(22, uint32_t(height));
    const uint16_t planes = 1, bpp = 24;
    std::memcpy(&b[26], &planes, 2);
    std::memcpy(&b[28], &bpp, 2);
    for (uint32_t r = 0; r < rows; ++r) {
        // Stored row r is the picture's row r from the top when top-down, from the bottom otherwise.
        const uint32_t topIndex = height < 0 ? r : rows - 1 - r;
        // Counted from 1, so no row looks like untouched zero bytes. Height 3 stores the rows as
        // 3, 2, 1 and height -3 as 1, 2, 3.
        std::memset(&b[bitsOffset + r * rowLength], int(topIndex + 1), rowLength);
    }
    return b;
}

TEST_F(BridgeEngineServices, BmpInMemory) {
    for (int32_t height : {3, -3}) {
        // Must outlive the record and be writable: the record points into these bytes, and a
        // top-down picture is turned over in place.
        std::vector<uint8_t> bytes = Bmp(height);
        const std::optional<base::BITMAPPTR> record = bridge().imageMemoryFromImageData(&bytes);
        ASSERT_TRUE(record) << height;
        EXPECT_EQ(reinterpret_cast<uint8_t*>(record->header), bytes.data() + 14);
        // A 24-bit picture has no palette, so palette and bits point to the same place, 14 + 40 =
        // 54.
        EXPECT_EQ(reinterpret_cast<uint8_t*>(record->palette), bytes.data() + 54);
        EXPECT_EQ(record->bits, bytes.data() + 54);
        int32_t stored;
        std::memcpy(&stored, bytes.data() + 22, 4);
        // For the -3 picture the height field itself has been rewritten, so it agrees with the
        // rows, which are now bottom-up.
        EXPECT_EQ(stored, 3);
        // Bottom-up: the first stored row is the picture's bottom row.
        for (int r = 0; r < 3; ++r) EXPECT_EQ(record->bits[r * 8], 3 - r) << height << " row " << r;
    }
    // Apart from the first, the cases come from Bmp(3) with one thing changed. The header length
    // 400 exceeds the whole 78-byte file, and INT32_MIN has no positive counterpart in 32 bits, so
    // its row count cannot be found by negating it.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } bad[] = {
        {"too short", std::vector<uint8_t>(40, 0)},
        {"core header", Bmp(3, 12)},
        {"rows cut", [] { auto b = Bmp(3); b.resize(b.size() - 1); return b; }()},
        {"bits offset past the end", [] { auto b = Bmp(3); uint32_t v = 1u << 30; std::memcpy(&b[10], &v, 4); return b; }()},
        {"header past the bits", [] { auto b = Bmp(3); uint32_t v = 400; std::memcpy(&b[14], &v, 4); return b; }()},
        {"zero width", [] { auto b = Bmp(3); std::memset(&b[18], 0, 4); return b; }()},
        {"huge height", [] { auto b = Bmp(3); int32_t v = INT32_MIN; std::memcpy(&b[22], &v, 4); return b; }()},
        {"depth 7", [] { auto b = Bmp(3); b[28] = 7; return b; }()},
    };
    for (Case& c : bad) EXPECT_FALSE(bridge().imageMemoryFromImageData(&c.bytes)) << c.name;
    EXPECT_FALSE(bridge().imageMemoryFromImageData(nullptr));
}

}  // namespace
