// Button titles: colour and alignment set over both titles, other attributes kept.
#include "app/foundation/kd_button_titles.h"

#include <gtest/gtest.h>

using namespace lexiscope::foundation;

namespace {

// The titles differ in font size, and only the main one has a paragraph style, so a test can see
// when an attribute is lost or ends up on the wrong title.
KDButtonTitles SaveButton() {
    KDButtonTitles button;
    button.title = {"Save", KDFont{"Sans", 13}, std::nullopt, KDParagraphStyle{KDTextAlignment::kCenter}};
    button.alternateTitle = {"Saved", KDFont{"Sans", 11}, std::nullopt, std::nullopt};
    return button;
}

// Takes channels from 0 to 255 and compares them as fractions, so 75 stands for 75/255, about
// 0.294. The colour must be opaque. The ASSERT guards the dereferences but leaves only this
// helper; the calling test carries on.
void ExpectColor(const std::optional<KDColor>& color, int red, int green, int blue) {
    ASSERT_TRUE(color);
    EXPECT_DOUBLE_EQ(color->red, red / 255.0);
    EXPECT_DOUBLE_EQ(color->green, green / 255.0);
    EXPECT_DOUBLE_EQ(color->blue, blue / 255.0);
    EXPECT_DOUBLE_EQ(color->alpha, 1.0);
}

TEST(KDButtonTitlesTest, TitleColorsGoToTheirOwnTitleAndOtherAttributesStay) {
    KDButtonTitles button = SaveButton();
    // In hex, 4B is 75, A6 is 166 and D1 is 209, the values checked below.
    button.setTitleColor(*KDColor::colorWithHexString("#4BA6D1"), *KDColor::colorWithHexString("#FFFFFF"));
    EXPECT_EQ(button.title.string, "Save");
    EXPECT_EQ(button.alternateTitle.string, "Saved");
    ExpectColor(button.title.foregroundColor, 75, 166, 209);
    ExpectColor(button.alternateTitle.foregroundColor, 255, 255, 255);
    ASSERT_TRUE(button.title.font);
    EXPECT_EQ(button.title.font->pointSize, 13);
    ASSERT_TRUE(button.alternateTitle.font);
    EXPECT_EQ(button.alternateTitle.font->pointSize, 11);
    EXPECT_EQ(button.title.paragraphStyle, KDParagraphStyle{KDTextAlignment::kCenter});
    // Setting a colour does not give a paragraph style to a title that had none.
    EXPECT_FALSE(button.alternateTitle.paragraphStyle);
    // Set again: the new colours replace the old.
    button.setTitleColor(*KDColor::colorWithHexString("#000001"), *KDColor::colorWithHexString("#020000"));
    // The two colours are non-zero in different channels, so swapped titles or swapped channels
    // would show.
    ExpectColor(button.title.foregroundColor, 0, 0, 1);
    ExpectColor(button.alternateTitle.foregroundColor, 2, 0, 0);
}

TEST(KDButtonTitlesTest, AlignmentGoesToBothTitlesAsTheDefaultStyleWithThatAlignment) {
    EXPECT_EQ(KDParagraphStyle::defaultParagraphStyle().alignment, KDTextAlignment::kNatural);
    // The button is built anew for each alignment, with a centred main title and an unstyled
    // alternate one. Even kNatural, the default, therefore has to replace something, and kCenter
    // still has to reach the alternate title.
    for (KDTextAlignment alignment : {KDTextAlignment::kLeft, KDTextAlignment::kRight, KDTextAlignment::kCenter,
                                      KDTextAlignment::kJustified, KDTextAlignment::kNatural}) {
        KDButtonTitles button = SaveButton();
        // Colours go in first, to show that setting the alignment afterwards leaves them alone.
        button.setTitleColor(KDColor{1, 0, 0, 1}, KDColor{0, 1, 0, 1});
        button.setTitleAlignment(alignment);
        EXPECT_EQ(button.title.paragraphStyle, KDParagraphStyle{alignment});
        EXPECT_EQ(button.alternateTitle.paragraphStyle, KDParagraphStyle{alignment});
        ExpectColor(button.title.foregroundColor, 255, 0, 0);
        ExpectColor(button.alternateTitle.foregroundColor, 0, 255, 0);
        EXPECT_EQ(button.title.font->pointSize, 13);
    }
}

TEST(KDButtonTitlesTest, AnEmptyTitleHoldsNoAttributes) {
    KDButtonTitles button = SaveButton();
    // This replaces the whole alternate title, so its text and its font are both gone before the
    // setters run.
    button.alternateTitle = KDAttributedTitle{};
    button.setTitleColor(KDColor{1, 0, 0, 1}, KDColor{0, 1, 0, 1});
    button.setTitleAlignment(KDTextAlignment::kRight);
    // The main title still takes both attributes, so an empty alternate title does not stop the
    // setters.
    EXPECT_TRUE(button.title.foregroundColor);
    EXPECT_EQ(button.title.paragraphStyle, KDParagraphStyle{KDTextAlignment::kRight});
    EXPECT_EQ(button.alternateTitle.string, "");
    // With no text there is nothing for an attribute to apply to, so the colour and alignment
    // given for this title are dropped instead of stored.
    EXPECT_FALSE(button.alternateTitle.foregroundColor);
    EXPECT_FALSE(button.alternateTitle.paragraphStyle);
}

}  // namespace
