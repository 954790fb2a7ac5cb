// The OCR bridge over the real engine: the bundled pen still gives its word
// through the pen road, from the image (written to the private temporary
// file) and from its file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/foundation/kd_image.h"
#include "app/ocr/kd_ocr_controller.h"

namespace {

using namespace lexiscope::ocr;
using lexiscope::foundation::KDImage;

constexpr ModeMask kEnglish = 0x1005;
// Built from the source folder, so the test does not depend on the working directory.
const std::string kStill = std::string(LEXISCOPE_SOURCE_DIR) + "/data/samples/pen_still.jpg";

// The bridge is a singleton, so the folders set here outlast each test; SetUp sets them again
// every time. The process id keeps parallel runs apart.
class BridgeRealEngine : public testing::Test {
protected:
    void SetUp() override {
        KDOCRController& bridge = KDOCRController::sharedInstance();
        ASSERT_TRUE(bridge.setEngineDataDirectory(LEXISCOPE_DEFAULT_DATA_DIR));
        folder_ = std::filesystem::temp_directory_path() / ("lexiscope-bridge-real-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        // This folder is not created here; the image test expects the bridge to have made it.
        bridge.setTemporaryFolder(folder_ / "private");
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path folder_;
};

TEST_F(BridgeRealEngine, PenStillFileGivesItsWord) {
    KDOCRRoadAnswer answer;
    // The point lies inside the expected frame, which spans 542 to 738 across and 563 to 597 down.
    const WordModelRef word = KDOCRController::sharedInstance().snapwandRecognizeSinglePhraseFromImageFilePath(
        kStill, kEnglish | 0x100000, KDPoint{640, 580}, &answer);
    EXPECT_EQ(word->word, std::optional<std::string>("translate"));
    EXPECT_EQ(word->frame, (KDRect{542, 563, 196, 34}));
    EXPECT_GT(answer.status, 0);
}

TEST_F(BridgeRealEngine, PenStillImageGivesItsWordThroughTheTemporaryFile) {
    std::ifstream in(kStill, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const KDImageRef still = KDImage::imageWithData(bytes);
    ASSERT_NE(still, nullptr);
    const WordModelRef word = KDOCRController::snapwandRecognizeSinglePhraseFromImage(still, kEnglish);
    EXPECT_EQ(word->word, std::optional<std::string>("translate"));
    // The temporary file is expected to remain after the call, so its presence shows which road
    // was taken.
    EXPECT_TRUE(std::filesystem::exists(folder_ / "private" / "tempImage.jpg"));
}

}  // namespace
