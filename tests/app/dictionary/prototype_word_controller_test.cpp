// Base forms through the real engine while its word dictionaries answer "not
// available": every piece stays as it was, blanks included, and the
// parameter error.
#include "app/dictionary/prototype_word_controller.h"

#include <gtest/gtest.h>

using lexiscope::dictionary::PrototypeWordController;
using lexiscope::foundation::KDErrorRef;

namespace {

TEST(PrototypeWordControllerTest, WithoutBaseFormsEveryPieceStays) {
    EXPECT_EQ(PrototypeWordController::prototypeWordFromString("running", "MLS_English"), std::nullopt);
    const char* texts[] = {"running dogs", "a  b", " lead", "trail ", "", "one"};
    for (const char* text : texts) {
        KDErrorRef e;
        EXPECT_EQ(PrototypeWordController::prototypeStringFromString(std::string(text), "MLS_English", &e), text);
        EXPECT_FALSE(e);
    }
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
