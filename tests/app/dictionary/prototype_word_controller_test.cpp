// Base forms through the real engine over a data folder without word lists
// (the language cannot be loaded): every piece stays as it was, blanks
// included; and the parameter error. Base forms that are found are tested
// with a word list in tests/app/ocr/kd_ocr_services_test.cpp.
#include "app/dictionary/prototype_word_controller.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/ocr/kd_ocr_controller.h"

using lexiscope::dictionary::PrototypeWordController;
using lexiscope::foundation::KDErrorRef;

namespace {

TEST(PrototypeWordControllerTest, WithoutLanguageDataEveryPieceStays) {
    const std::filesystem::path empty =
        std::filesystem::temp_directory_path() / ("lexiscope-no-word-lists-" + std::to_string(getpid()));
    std::filesystem::create_directories(empty);
    ASSERT_TRUE(lexiscope::ocr::KDOCRController::sharedInstance().setEngineDataDirectory(empty.string()));
    EXPECT_EQ(PrototypeWordController::prototypeWordFromString("running", "MLS_English"), std::nullopt);
    const char* texts[] = {"running dogs", "a  b", " lead", "trail ", "", "one"};
    for (const char* text : texts) {
        KDErrorRef e;
        EXPECT_EQ(PrototypeWordController::prototypeStringFromString(std::string(text), "MLS_English", &e), text);
        EXPECT_FALSE(e);
    }
    std::filesystem::remove_all(empty);
}

TEST(PrototypeWordControllerTest, MissingTextOrLanguage) {
    struct Case {
        std::optional<std::string> text, language;
    } cases[] = {{std::nullopt, "MLS_English"}, {"word", std::nullopt}};
    for (const Case& c : cases) {
        KDErrorRef e;
        EXPECT_EQ(PrototypeWordController::prototypeStringFromString(c.text, c.language, &e), std::nullopt);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->domain(), "PrototypeWordController");
        EXPECT_EQ(e->code(), 2);
        EXPECT_EQ(e->localizedFailureReason(), "Parameter Invalidity");
        const auto it = e->userInfo().find(lexiscope::foundation::kNSErrorCustom_Key_Object);
        ASSERT_NE(it, e->userInfo().end());
        EXPECT_EQ(std::get<std::string>(it->second), "string or language is nil");
    }
    EXPECT_EQ(PrototypeWordController::prototypeStringFromString(std::nullopt, std::nullopt, nullptr), std::nullopt);
}

}  // namespace
