// Bundle resources: language folders first, string tables, property lists,
// and names that would leave the folder.
#include "platform/bundle.h"

#include <gtest/gtest.h>

#include "tests/platform/temp_folder.h"

using namespace lexiscope::platform;
using lexiscope::testing::TempFolder;

namespace {

// Writes a small bundle folder to disk and looks up strings and files in it through Bundle.
// Strings wraps key and value entries in a property list, the form used for Info.plist and the
// string tables alike. The tests open the same folder with different language lists and expect the
// language folder first, then the root, and the key itself when no table has it.
std::string Strings(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" + entries + "</dict></plist>";
}

class BundleTest : public ::testing::Test {
protected:
    // The layout decides the results below: MLS_Cancel is in both tables, MLS_OK only in the root,
    // and result.html only in the language folders.
    void SetUp() override {
        TempFolder::Write(dir_ / "Info.plist", Strings("<key>CFBundleIdentifier</key><string>org.lexiscope.test</string>"));
        TempFolder::Write(dir_ / "Localizable.strings",
                          Strings("<key>MLS_OK</key><string>OK</string><key>MLS_Cancel</key><string>Cancel</string>"));
        TempFolder::Write(dir_ / "de.lproj/Localizable.strings", Strings("<key>MLS_Cancel</key><string>Abbrechen</string>"));
        TempFolder::Write(dir_ / "de.lproj/KDDictionaryTranslationController.strings",
                          Strings("<key>MLS_DictionaryNoResult</key><string>Kein Ergebnis</string>"));
        TempFolder::Write(dir_ / "en.lproj/result.html", "<p>en</p>");
        TempFolder::Write(dir_ / "de.lproj/result.html", "<p>de</p>");
        TempFolder::Write(dir_ / "style.css", "p{}");
        TempFolder::Write(dir_ / "broken.strings", "not a table");
    }
    TempFolder dir_;
};

TEST_F(BundleTest, LanguageFolderWinsThenRoot) {
    // There is no de_DE.lproj, so the lookup has to move on to "de".
    Bundle german(dir_.path(), {"de_DE", "de"});
    EXPECT_EQ(german.LocalizedString("MLS_Cancel", ""), "Abbrechen");
    // The fallback works by key: the German table exists but lacks MLS_OK, so the root table
    // answers.
    EXPECT_EQ(german.LocalizedString("MLS_OK", ""), "OK");
    EXPECT_EQ(german.LocalizedString("MLS_Missing", ""), "MLS_Missing");
    EXPECT_EQ(german.LocalizedString("MLS_DictionaryNoResult", "KDDictionaryTranslationController"), "Kein Ergebnis");
    Bundle french(dir_.path(), {"fr"});
    EXPECT_EQ(french.LocalizedString("MLS_Cancel", "Localizable"), "Cancel");
    EXPECT_EQ(french.LocalizedString("MLS_DictionaryNoResult", "KDDictionaryTranslationController"),
              "MLS_DictionaryNoResult");
}

TEST_F(BundleTest, ResourcesByNameAndType) {
    Bundle german(dir_.path(), {"de"});
    EXPECT_EQ(*german.PathForResource("result", "html"), dir_ / "de.lproj/result.html");
    EXPECT_EQ(*german.PathForResource("style", "css"), dir_ / "style.css");
    // Neither language has a folder and the root has no result.html, so the English copy is the
    // last resort.
    Bundle other(dir_.path(), {"C", "ja"});
    EXPECT_EQ(*other.PathForResource("result", "html"), dir_ / "en.lproj/result.html");
    EXPECT_FALSE(other.PathForResource("absent", "html"));
    EXPECT_EQ(other.Identifier(), "org.lexiscope.test");
}

TEST_F(BundleTest, NamesThatLeaveTheFolderFindNothing) {
    // The file really exists beside the folder, so the failed lookup is due to the name and not to
    // a missing file.
    TempFolder::Write(dir_.path() + "_outside.html", "secret");
    Bundle bundle(dir_.path(), {"en"});
    // Dropping five characters leaves the bare folder name when the path starts with a prefix as
    // long as "/tmp/".
    EXPECT_FALSE(bundle.PathForResource("../" + std::string(dir_.path().substr(5)) + "_outside", "html"));
    EXPECT_FALSE(bundle.PathForResource("..", ""));
    // This file exists too; a slash inside the name is enough to refuse it.
    EXPECT_FALSE(bundle.PathForResource("en.lproj/result", "html"));
    EXPECT_EQ(bundle.LocalizedString("MLS_OK", "../x"), "MLS_OK");
    // It lies outside the temporary folder, so it is removed here.
    std::remove((dir_.path() + "_outside.html").c_str());
}

TEST_F(BundleTest, BrokenTableIsEmpty) {
    Bundle bundle(dir_.path(), {});
    EXPECT_EQ(bundle.LocalizedString("anything", "broken"), "anything");
}

}  // namespace
