// The OCR bridge against a fake engine linked in place of the real one: what
// the live roads hand the engine (file, mask, point, capacity), how they read
// its PhraseBuffer, the private temporary file, and two roads from two
// threads serialised on the bridge lock.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/foundation/kd_image.h"
#include "app/ocr/kd_ocr_controller.h"
#include "engine/api/page_entries.h"
#include "platform/notification_center.h"
#include "tests/app/ocr/fake_engine/fake_engine.h"

namespace {

using namespace lexiscope::ocr;
using lexiscope::foundation::KDImage;
namespace fake = lexiscope::fakeengine;

// The fill also writes grey into the alpha bytes, so the loop sets bytes 3, 7, 11 and so on to 255
// to make the image opaque. Widening width first keeps the product in size_t.
KDImageRef Solid(int width, int height, uint8_t grey) {
    std::vector<uint8_t> rgba(size_t(width) * height * 4, grey);
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    return KDImage::imageWithPixels(width, height, std::move(rgba));
}

// Points the shared bridge at a folder of its own for each test and resets the fake engine first.
// The fake's script and its record of calls are read and written under fake::mutex(), since the
// engine may be called from other threads.
class BridgeFakeEngine : public testing::Test {
protected:
    void SetUp() override {
        fake::Reset();
        // The process id and the test name keep parallel runs apart. Removing the folder before
        // creating it clears what an aborted run with the same name may have left.
        folder_ = std::filesystem::temp_directory_path() /
                  ("lexiscope-bridge-test-" + std::to_string(getpid()) + "-" +
                   testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        // The private folder is not created here: the bridge has to make it itself, and a later
        // test checks the permissions it chooses.
        KDOCRController::sharedInstance().setTemporaryFolder(folder_ / "private");
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Sets the answer to the next file calls. A record is left, top, right, bottom, the UTF-16
    // text, a 0 and 0xFFFF; 0xFFFE ends the buffer.
    void Answer(std::vector<uint16_t> units, int status = 17) {
        std::lock_guard<std::mutex> hold(fake::mutex());
        fake::script().units = std::move(units);
        fake::script().status = status;
    }
    size_t Calls() {
        std::lock_guard<std::mutex> hold(fake::mutex());
        return fake::fileCalls().size();
    }
    // Returns a copy, so the caller can look at the call after the lock is released.
    fake::FileCall LastCall() {
        std::lock_guard<std::mutex> hold(fake::mutex());
        return fake::lastFileCall();
    }

    std::filesystem::path folder_;
};

TEST_F(BridgeFakeEngine, PenRoadReadsTheFirstRecordAndHandsTheEngineItsArguments) {
    Answer({10, 20, 50, 40, 'h', 'i', 0, 0xFFFF, 0xFFFE});
    // The fractions are there to show truncation: 640.9 must arrive as 640 and 580.7 as 580, not
    // rounded up. The frame turns corners into a size, so 10, 20, 50, 40 becomes 40 wide and 20
    // high.
    const WordModelRef model =
        KDOCRController::snapwandRecognizeSinglePhraseFromImage(Solid(64, 48, 200), 0x1005, KDPoint{640.9, 580.7});
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->word, std::optional<std::string>("hi"));
    EXPECT_EQ(model->frame, (KDRect{10, 20, 40, 20}));
    const fake::FileCall call = LastCall();
    // The pen road adds its own bit to the caller's mask, giving 0x101005. The click road adds
    // 0x200000 instead.
    EXPECT_EQ(call.mode, 0x1005u | 0x100000u);
    EXPECT_EQ(call.x, 640);
    EXPECT_EQ(call.y, 580);
    EXPECT_EQ(call.x2, -2);
    EXPECT_EQ(call.reserved, 0);
    EXPECT_EQ(call.angle, 0);
    EXPECT_EQ(call.capacity, 1530);
    EXPECT_TRUE(call.rectGiven);
    EXPECT_EQ(call.path, (folder_ / "private" / "tempImage.jpg").string());
    ASSERT_GE(call.fileBytes.size(), 3u);
    // FF D8 is the start marker of a JPEG stream, so the file was encoded and not dumped as raw
    // pixels.
    EXPECT_EQ(call.fileBytes[0], 0xFF);
    EXPECT_EQ(call.fileBytes[1], 0xD8);
    // The written JPEG decodes to the still.
    const KDImageRef written = KDImage::imageWithData(call.fileBytes);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->pixelsWide(), 64);
    EXPECT_EQ(written->pixelsHigh(), 48);
}

// Runs the same buffers through the pen road and the click road, which must agree on the word. A
// missing word and an empty one are different results.
TEST_F(BridgeFakeEngine, BufferShapesGiveTheirWord) {
    struct Case {
        const char* what;
        std::vector<uint16_t> units;
        int status;
        std::optional<std::string> word;
        KDRect frame;
    };
    // Status 0 with an empty text is still a success and gives "", while the negative status gives
    // no word even though the buffer holds a full record. In the second case 0xFFFE stops the
    // reading before the record behind it. In the last, 0xDE00 comes before 0xD83D, and the two
    // must be swapped to give U+1F600.
    const Case cases[] = {
        {"a leading 0xFFFF is skipped", {0xFFFF, 0xFFFF, 1, 2, 5, 9, 'o', 'k', 0, 0xFFFF, 0xFFFE}, 3, "ok",
         KDRect{1, 2, 4, 7}},
        {"0xFFFE first: no word", {0xFFFE, 10, 20, 50, 40, 'x', 0, 0xFFFF}, 3, std::nullopt, KDRect{}},
        {"an empty text is an empty word", {10, 20, 50, 40, 0, 0xFFFF, 0xFFFE}, 0, "", KDRect{10, 20, 40, 20}},
        {"a failed call: no word", {10, 20, 50, 40, 'x', 0, 0xFFFF, 0xFFFE}, -4, std::nullopt, KDRect{}},
        {"only the first record counts", {3, 4, 5, 6, 'a', 0, 0xFFFF, 7, 8, 9, 10, 'b', 0, 0xFFFF, 0xFFFE}, 1, "a",
         KDRect{3, 4, 2, 2}},
        {"a surrogate pair low unit first", {1, 1, 2, 2, 0xDE00, 0xD83D, 0, 0xFFFF, 0xFFFE}, 1, "\xF0\x9F\x98\x80",
         KDRect{1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Answer(c.units, c.status);
        const WordModelRef model = KDOCRController::snapwandRecognizeSinglePhraseFromImage(Solid(8, 8, 0), 5);
        // The pen road returns a model even when nothing was read; the absence shows in its word
        // and in the empty frame.
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->word, c.word);
        EXPECT_EQ(model->frame, c.frame);
        EXPECT_EQ(LastCall().x, 640);  // the default pen point
        EXPECT_EQ(LastCall().y, 580);
        // The click road reads the same record as text.
        EXPECT_EQ(KDOCRController::snapshotRecognizeSinglePhraseFromImage(Solid(8, 8, 0), KDPoint{3, 4}, 5), c.word);
        EXPECT_EQ(LastCall().mode, 5u | 0x200000u);
    }
}

TEST_F(BridgeFakeEngine, FileFormsPassTheMaskUnchangedAndReportTheWholeAnswer) {
    Answer({10, 20, 50, 40, 'h', 'i', 0, 0xFFFF, 10, 20, 90, 41, 'h', 'i', ' ', 'x', 0, 0xFFFF, 0xFFFE}, 33);
    std::filesystem::create_directories(folder_);
    const std::string path = folder_ / "still.jpg";
    // The content need not be an image, because the file forms hand the path to the engine as it
    // is and the fake does not decode it here.
    std::ofstream(path) << "x";
    KDOCRRoadAnswer answer;
    const WordModelRef model = KDOCRController::sharedInstance().snapwandRecognizeSinglePhraseFromImageFilePath(
        path, 0x1005, KDPoint{-5.9, 99999}, &answer);
    EXPECT_EQ(model->word, std::optional<std::string>("hi"));
    EXPECT_EQ(LastCall().path, path);
    EXPECT_EQ(LastCall().mode, 0x1005u);
    EXPECT_EQ(LastCall().x, -5);      // truncated toward zero
    EXPECT_EQ(LastCall().y, 32767);   // kept in the 16-bit range
    // The optional answer carries what the model leaves out: the raw status and every record,
    // including the second one, whose size is 90 - 10 = 80 by 41 - 20 = 21.
    EXPECT_TRUE(answer.engineCalled);
    EXPECT_EQ(answer.status, 33);
    ASSERT_EQ(answer.phrases.size(), 2u);
    EXPECT_EQ(answer.phrases[1].phraseString, std::optional<std::string>("hi x"));
    EXPECT_EQ(answer.phrases[1].phraseRect, (KDRect{10, 20, 80, 21}));
    // The click form adds 0x200000 even when it is given a path, whereas the pen form above passed
    // 0x1005 on as it came.
    EXPECT_EQ(KDOCRController::snapshotRecognizeSinglePhraseFromImageFile(path, KDPoint{1, 2}, 0x1005),
              std::optional<std::string>("hi"));
    EXPECT_EQ(LastCall().mode, 0x1005u | 0x200000u);
}

TEST_F(BridgeFakeEngine, TemporaryFileIsPrivateAndAFailedWriteGivesNoWord) {
    Answer({10, 20, 50, 40, 'h', 'i', 0, 0xFFFF, 0xFFFE});
    // This successful call comes first because it creates the folder and the still that the
    // following checks inspect.
    ASSERT_EQ(KDOCRController::snapwandRecognizeSinglePhraseFromImage(Solid(8, 8, 0), 5)->word,
              std::optional<std::string>("hi"));
    const std::filesystem::path privateFolder = folder_ / "private";
    struct stat st {};
    ASSERT_EQ(stat(privateFolder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((privateFolder / "tempImage.jpg").c_str(), &st), 0);
    // Tests just the bits for group and others, so the owner's bits may vary.
    EXPECT_EQ(st.st_mode & 077, 0u);
    // Each failure below must leave this count unchanged, which shows that the bridge gave up
    // before asking the engine.
    const size_t calls = Calls();

    // No image to write: the previous still is removed and the engine is not asked.
    const WordModelRef none = KDOCRController::snapwandRecognizeSinglePhraseFromImage(nullptr, 5);
    EXPECT_EQ(none->word, std::nullopt);
    EXPECT_EQ(none->frame, KDRect{});
    EXPECT_EQ(Calls(), calls);
    // If the old still stayed, a later reader could take it for the current image. Its removal
    // also frees the name for the link created below.
    EXPECT_FALSE(std::filesystem::exists(privateFolder / "tempImage.jpg"));
    EXPECT_EQ(KDOCRController::snapshotRecognizeSinglePhraseFromImage(nullptr, KDPoint{1, 1}, 5), std::nullopt);

    // A link planted where the file goes is not followed.
    const std::filesystem::path target = folder_ / "target";
    std::ofstream(target) << "keep";
    std::filesystem::create_symlink(target, privateFolder / "tempImage.jpg");
    // Writing through the link would have replaced the target's text, so the word must be missing
    // and the target must still read "keep".
    EXPECT_EQ(KDOCRController::snapwandRecognizeSinglePhraseFromImage(Solid(8, 8, 0), 5)->word, std::nullopt);
    EXPECT_EQ(Calls(), calls);
    std::ifstream in(target);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "keep");
    EXPECT_FALSE(std::filesystem::is_symlink(privateFolder / "tempImage.jpg"));  // the link is removed

    // A folder others may enter is refused.
    ASSERT_EQ(chmod(privateFolder.c_str(), 0755), 0);
    // The mode is now 0755, and the bridge refuses the folder instead of tightening it. This check
    // comes last because the folder stays unusable for the rest of the test.
    EXPECT_EQ(KDOCRController::snapwandRecognizeSinglePhraseFromImage(Solid(8, 8, 0), 5)->word, std::nullopt);
    EXPECT_EQ(KDOCRController::imageFilePathStringFromNSImage(Solid(8, 8, 0)), std::nullopt);
    EXPECT_EQ(Calls(), calls);
}

// Both roads pass a picture to the engine through a file. If writing the file and reading it were
// not one locked step, one road could be given the other's picture and the two words would change
// places.
TEST_F(BridgeFakeEngine, TwoRoadsFromTwoThreadsSerialiseAndEachReadsItsOwnFile) {
    {
        std::lock_guard<std::mutex> hold(fake::mutex());
        fake::script().status = 5;
        // Keeps every call inside the engine for a while, so that the second thread arrives during
        // the first call and a missing lock would be counted as an overlap.
        fake::script().holdMilliseconds = 150;
        // The answer names the brightness of the image the engine was handed.
        fake::script().fromFile = [](const std::vector<uint8_t>& bytes) {
            const KDImageRef image = KDImage::imageWithData(bytes);
            // The stills are 250 and 5, far from the limit of 128 on both sides, so small changes
            // from JPEG compression cannot turn one answer into the other.
            const bool light = image && image->pixelAt(0, 0).r > 128;
            std::vector<uint16_t> units = {1, 2, 3, 4};
            for (char c : std::string(light ? "light" : "dark")) units.push_back(uint16_t(c));
            units.insert(units.end(), {0, 0xFFFF, 0xFFFE});
            return units;
        };
    }
    for (int round = 0; round < 3; ++round) {
        WordModelRef pen;
        std::optional<std::string> click;
        // Each thread writes a variable of its own, and these are read after join, so they need no
        // lock. Both joins also come before the first ASSERT, because leaving the function with a
        // joinable thread would end the process.
        std::thread penThread([&] { pen = KDOCRController::snapwandRecognizeSinglePhraseFromImage(Solid(32, 32, 250), 5); });
        std::thread clickThread(
            [&] { click = KDOCRController::snapshotRecognizeSinglePhraseFromImage(Solid(32, 32, 5), KDPoint{1, 1}, 5); });
        penThread.join();
        clickThread.join();
        ASSERT_NE(pen, nullptr);
        EXPECT_EQ(pen->word, std::optional<std::string>("light"));
        EXPECT_EQ(click, std::optional<std::string>("dark"));
    }
    EXPECT_EQ(fake::overlappingCalls.load(), 0);
    // Three rounds with two calls each; a smaller number would mean that a road skipped the
    // engine.
    EXPECT_EQ(Calls(), 6u);
}

// The engine's 0xE000 stands for U+20000, the first character beyond the 16-bit plane, and not for
// the Unicode private-use code of that value. Ordinary codes such as 0x4E2D map to themselves.
// Zero gives an empty text, a null pointer gives none.
TEST_F(BridgeFakeEngine, EngineCodeToText) {
    KDOCRController& bridge = KDOCRController::sharedInstance();
    const uint16_t supplementary = 0xE000, letter = 'A', zero = 0, cjk = 0x4E2D;
    EXPECT_EQ(bridge.stringConvertedToSurrogateFromWord(&supplementary), std::optional<std::string>("\xF0\xA0\x80\x80"));
    EXPECT_EQ(bridge.stringConvertedToSurrogateFromWord(&letter), std::optional<std::string>("A"));
    EXPECT_EQ(bridge.stringConvertedToSurrogateFromWord(&cjk), std::optional<std::string>("\xE4\xB8\xAD"));
    EXPECT_EQ(bridge.stringConvertedToSurrogateFromWord(&zero), std::optional<std::string>(""));
    EXPECT_EQ(bridge.stringConvertedToSurrogateFromWord(nullptr), std::nullopt);
}

TEST_F(BridgeFakeEngine, MakingTheBridgeHandsTheEngineTheResourceFolder) {
    KDOCRController::sharedInstance();
    const std::string folder = fake::dataDirectory();
    ASSERT_FALSE(folder.empty());
    // The folder the bridge chooses by itself ends in a slash, while a folder set by hand is
    // passed on exactly as given.
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(KDOCRController::sharedInstance().setEngineDataDirectory("/some/where"));
    EXPECT_EQ(fake::dataDirectory(), "/some/where");
}

// Callers see a failure in different shapes: the phrase calls give no value, the file call an
// empty list, and the page call a model with the image size but no blocks. Missing input is told
// apart from it by nullopt or nullptr.
TEST_F(BridgeFakeEngine, ServicesPassOnAnEngineThatCannotLoad) {
    KDOCRController& bridge = KDOCRController::sharedInstance();
    const KDImageRef image = Solid(20, 10, 128);
    EXPECT_EQ(bridge.recogPhraseWithImage(image, KDPoint{5, 5}, KDPoint{0, 0}, 5, false, nullptr, nullptr),
              std::nullopt);
    EXPECT_EQ(bridge.recogPhraseWithImage(image, 5, false), std::nullopt);
    const auto lines = bridge.snapshptRecognizeFromImageFile(std::string("/no/file.jpg"), 5);
    ASSERT_TRUE(lines.has_value());
    EXPECT_TRUE(lines->empty());
    EXPECT_EQ(bridge.snapshptRecognizeFromImageFile(std::nullopt, 5), std::nullopt);
    const ContextModelRef page = bridge.contextModelWithImage(image, 5);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->imageSize, (KDSize{20, 10}));
    EXPECT_TRUE(page->blockModels.empty());
    // The clip starts inside the image, but 15 + 10 = 25 goes past the width of 20, and it is
    // refused rather than cut down.
    EXPECT_EQ(bridge.contextModelWithImage(image, 5, KDRect{15, 0, 10, 5}), nullptr);  // clip leaves the image
    EXPECT_EQ(bridge.contextModelWithImage(nullptr, 5), nullptr);
    std::optional<std::string> detail;
    EXPECT_EQ(bridge.recogSinglePhraseWithImage(image, 5, 1031, &detail, false, std::nullopt, std::nullopt),
              std::nullopt);
    ASSERT_TRUE(detail.has_value());
    // rfind with position 0 matches only at the start, so text after these lines is allowed. The
    // detail is filled in although the call failed.
    EXPECT_EQ(detail->rfind("iResult:-2\nImageWidth:20\nImageHeight:10\nbitCount:32\nmode:5\niFlowOrient:1031\n", 0),
              0u);
    // The value is of no interest here; what counts is that the pointer is not null, since the
    // same call with nullptr gives no list.
    const int record = 0;
    const auto boxes = bridge.extractLineRectDataFromImage(image, 1031, 5, &record);
    ASSERT_TRUE(boxes.has_value());
    EXPECT_TRUE(boxes->empty());
    EXPECT_EQ(bridge.extractLineRectDataFromImage(image, 1031, 5, nullptr), std::nullopt);
}

// The counterpart of Answer for the engine entries that take pixels instead of a file.
void ScriptPixels(int status, std::vector<uint16_t> units) {
    std::lock_guard<std::mutex> hold(fake::mutex());
    fake::pixelScript().status = status;
    fake::pixelScript().units = std::move(units);
}
fake::PixelCall LastPixelCall() {
    std::lock_guard<std::mutex> hold(fake::mutex());
    return fake::lastPixelCall();
}

TEST_F(BridgeFakeEngine, PhraseAtOnePointOrBetweenTwo) {
    KDOCRController& bridge = KDOCRController::sharedInstance();
    const KDImageRef image = Solid(20, 10, 128);
    ScriptPixels(12, {1, 2, 3, 4, 'a', 0, 0xFFFF, 0xFFFE});
    {
        std::lock_guard<std::mutex> hold(fake::mutex());
        // These corners become the rect {50, 10, 20, 30}: the width is the distance between 50 and
        // 30, the height that between 10 and 40, and x keeps the first value although it is the
        // larger one.
        const int32_t rect[4] = {50, 10, 30, 40};
        std::copy(rect, rect + 4, fake::pixelScript().firstWord);
    }
    uint64_t height = 0;
    KDRect first;
    auto phrases = bridge.recogPhraseWithImage(image, KDPoint{100, 50}, KDPoint{0, 0}, 0x1005, true, &height, &first);
    fake::PixelCall call = LastPixelCall();
    EXPECT_EQ(call.entry, "RecognizePhraseAtPoint");
    EXPECT_EQ(call.x1, 100);
    EXPECT_EQ(call.x2, 0);
    EXPECT_EQ(call.y1, 50);
    EXPECT_EQ(call.capacity, 36864);
    EXPECT_EQ(call.bitsPerPixel, 32);
    EXPECT_EQ(call.width, 20);
    EXPECT_EQ(call.height, 10);
    EXPECT_EQ(call.interpolation, 1);
    ASSERT_TRUE(phrases.has_value());
    ASSERT_EQ(phrases->size(), 1u);
    EXPECT_EQ((*phrases)[0].phraseString, std::optional<std::string>("a"));
    EXPECT_EQ((*phrases)[0].phraseRect, (KDRect{1, 2, 2, 2}));
    // The height handed back is the engine's status, 12 in this script, and not a size taken from
    // the phrase.
    EXPECT_EQ(height, 12u);
    EXPECT_EQ(first, (KDRect{50, 10, 20, 30}));

    // Filled with nines so that the check below can tell a rect that was cleared from one that was
    // left untouched.
    first = KDRect{9, 9, 9, 9};
    phrases = bridge.recogPhraseWithImage(image, KDPoint{0, 50}, KDPoint{0, 0}, 0x1005, false, nullptr, &first);
    call = LastPixelCall();
    EXPECT_EQ(call.entry, "RecognizePhraseBetweenPoints");
    EXPECT_EQ(call.capacity, 25600);
    EXPECT_EQ(call.y1, 50);
    EXPECT_EQ(first, KDRect{});
    ASSERT_TRUE(phrases.has_value());

    // A negative status gives no value at all, as does a null image in the call after it.
    ScriptPixels(-3, {});
    EXPECT_EQ(bridge.recogPhraseWithImage(image, KDPoint{100, 50}, KDPoint{0, 0}, 5, false, nullptr, nullptr),
              std::nullopt);
    EXPECT_EQ(bridge.recogPhraseWithImage(nullptr, KDPoint{100, 50}, KDPoint{0, 0}, 5, false, nullptr, nullptr),
              std::nullopt);
}

TEST_F(BridgeFakeEngine, LinesOfPixels) {
    KDOCRController& bridge = KDOCRController::sharedInstance();
    ScriptPixels(0, {0, 0, 9, 4, 'l', 'i', 'n', 'e', 0, 0xFFFF, 0, 5, 9, 9, 'x', 0, 0xFFFF, 0xFFFE});
    const auto lines = bridge.recogPhraseWithImage(Solid(20, 10, 128), 5, false);
    const fake::PixelCall call = LastPixelCall();
    EXPECT_EQ(call.entry, "RecognizeLinesInRect");
    // The two corners span the whole image, from 0, 0 to its width and height of 20 and 10.
    EXPECT_EQ(call.corner1, lexiscope::api::PackCorner(0, 0));
    EXPECT_EQ(call.corner2, lexiscope::api::PackCorner(20, 10));
    EXPECT_EQ(call.capacity, 25600);
    ASSERT_TRUE(lines.has_value());
    ASSERT_EQ(lines->size(), 2u);
    EXPECT_EQ((*lines)[0].phraseString, std::optional<std::string>("line"));
    // A successful status with a buffer that ends at once gives no value, not an empty list.
    ScriptPixels(1, {0xFFFE});
    EXPECT_EQ(bridge.recogPhraseWithImage(Solid(20, 10, 128), 5, false), std::nullopt);
}

TEST_F(BridgeFakeEngine, PageWithProgressNotifications) {
    KDOCRController& bridge = KDOCRController::sharedInstance();
    // Block, line and character are nested, each level with a count of 1 followed by its corners,
    // and the character itself comes last. The corners include their end points, so 0 to 99 is 100
    // wide, unlike the phrase records, where the width is right minus left.
    ScriptPixels(0, {1, 0, 0, 99, 49, 1, 10, 20, 19, 29, 1, 10, 20, 19, 29, 'Q'});
    {
        std::lock_guard<std::mutex> hold(fake::mutex());
        // Three reports go in but two notifications are expected: the one that starts with 1 is
        // not posted, 2 becomes a block and 3 a line.
        fake::pixelScript().progress = {{1, 0, 0, 0, 0}, {2, 0, 0, 99, 49}, {3, 10, 20, 19, 29}};
    }
    std::vector<std::pair<std::string, std::string>> posted;
    auto& centre = lexiscope::platform::NotificationCenter::DefaultCenter();
    const auto token = centre.AddObserver(kRecognizeImageProcessNotification, nullptr,
                                          [&](const lexiscope::platform::Notification& note) {
                                              // any_cast throws unless the stored type matches
                                              // exactly, so both values have to be posted as
                                              // std::string.
                                              posted.emplace_back(
                                                  std::any_cast<std::string>(note.userInfo.at(kUserInfoKey_RectType)),
                                                  std::any_cast<std::string>(note.userInfo.at(kUserInfoKey_RectInfo)));
                                          });
    const ContextModelRef page = bridge.contextModelWithImage(Solid(120, 60, 128), 5);
    // The observer holds a reference to the local list, so it must be removed before the function
    // returns. All notifications have arrived by now, as they are delivered before the page call
    // returns.
    centre.RemoveObserver(token);
    EXPECT_EQ(LastPixelCall().clientTag, "kandrel");
    EXPECT_EQ(LastPixelCall().capacity, 81925);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"RectType_Block", "{{0, 0}, {100, 50}}"}, {"RectType_Line", "{{10, 20}, {10, 10}}"}};
    EXPECT_EQ(posted, expected);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->imageSize, (KDSize{120, 60}));
    ASSERT_EQ(page->blockModels.size(), 1u);
    EXPECT_EQ(page->contextString(), "Q\n");
    EXPECT_TRUE(page->isVertical());
}

TEST_F(BridgeFakeEngine, PenScanCharactersAndSavedFiles) {
    KDOCRController& bridge = KDOCRController::sharedInstance();
    // This layout differs from the phrase records: the character comes first, then four corners,
    // and a zero character ends the list.
    ScriptPixels(0, {'A', 10, 20, 50, 40, 0xE000, 1, 2, 3, 4, 0, 0, 0, 0, 0});
    const std::string raw = folder_ / "raw.bin", result = folder_ / "result.bin";
    const auto phrases = bridge.recogSinglePhraseWithImage(Solid(20, 480, 9), 5, 1033, nullptr, true, raw, result);
    EXPECT_EQ(LastPixelCall().entry, "RecognizeSinglePhrase");
    EXPECT_EQ(LastPixelCall().capacity, 25600);
    EXPECT_EQ(LastPixelCall().orientation, 1033);
    ASSERT_TRUE(phrases.has_value());
    ASSERT_EQ(phrases->size(), 2u);
    // The result is turned by a quarter against the scan: x comes from the top, 20, and y from the
    // image height, 480 - 50 = 430. Width and height change places too, 40 - 20 = 20 and 50 - 10 =
    // 40.
    EXPECT_EQ((*phrases)[0].phraseRect, (KDRect{20, 430, 20, 40}));
    EXPECT_EQ((*phrases)[0].phraseString, std::optional<std::string>("A"));
    EXPECT_EQ((*phrases)[1].phraseString, std::optional<std::string>("\xF0\xA0\x80\x80"));
    // The whole buffer is saved and not just the part in use: 25600 units of 2 bytes are 51200
    // bytes. The raw file is the bare pixels, 20 by 480 by 4 bytes, with no header.
    EXPECT_EQ(std::filesystem::file_size(result), 51200u);
    EXPECT_EQ(std::filesystem::file_size(raw), 20u * 480u * 4u);
}

}  // namespace
