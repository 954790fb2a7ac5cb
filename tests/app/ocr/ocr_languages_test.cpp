// The bridge's OCR language table: the mask of every language key and of a
// localised name, the 36 offered languages in their order, and the smaller
// conversions.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/ocr/kd_ocr_controller.h"
#include "platform/bundle.h"

namespace {

using lexiscope::ocr::KDOCRController;

// Checks one table in both directions: the key must give the mask, and the mask must give back the
// same key. That only works while no two rows share a mask, so a new row needs a mask of its own.
TEST(OcrLanguages, ModeMaskOfEveryKey) {
    const std::pair<const char*, uint32_t> keys[] = {
        {"MLS_ChineseHongKong", 0x30001},     {"MLS_ChineseHongKong(Landscape)", 0x31001},
        {"MLS_ChineseHongKong(Portrait)", 0x32001}, {"MLS_ChineseTraditional", 0x1},
        {"MLS_ChineseTraditional(Landscape)", 0x1001}, {"MLS_ChineseTraditional(Portrait)", 0x2001},
        {"MLS_ChineseSimplified", 0x2},       {"MLS_ChineseSimplified(Landscape)", 0x1002},
        {"MLS_ChineseSimplified(Portrait)", 0x2002}, {"MLS_Czech", 0x1016},
        {"MLS_Danish", 0x100E},               {"MLS_Dutch", 0x1008},
        {"MLS_English", 0x1005},              {"MLS_Finnish", 0x100F},
        {"MLS_French", 0x1006},               {"MLS_German", 0x1007},
        {"MLS_Greek", 0x1019},                {"MLS_Hungarian", 0x1013},
        {"MLS_Indonesian", 0x101B},           {"MLS_Italian", 0x1009},
        {"MLS_Japanese", 0x10003},            {"MLS_Japanese(Landscape)", 0x11003},
        {"MLS_Japanese(Portrait)", 0x12003},  {"MLS_Korean", 0x1004},
        {"MLS_Korean+Hanja", 0x21004},        {"MLS_Norwegian", 0x100D},
        {"MLS_Polish", 0x1012},               {"MLS_Portuguese", 0x100C},
        {"MLS_Romanian", 0x1015},             {"MLS_Russian", 0x1011},
        {"MLS_Slovak", 0x1017},               {"MLS_Spanish", 0x100A},
        {"MLS_Swedish", 0x100B},              {"MLS_Thai", 0x1020},
        {"MLS_Vietnamese", 0x101E},           {"MLS_Arabic", 0x101C},
        {"MLS_Croatian", 0x1018},             {"MLS_Slovenian", 0x1014},
        {"MLS_Turkish", 0x1010},              {"MLS_Malay", 0x101F},
    };
    // A row added or dropped stops the build here, so the list cannot shrink unnoticed.
    static_assert(std::size(keys) == 40);
    // The directory does not exist, so there are no localised names and each key must convert by
    // its own spelling.
    const lexiscope::platform::Bundle empty("/nonexistent-bundle", {});
    for (const auto& [key, mask] : keys) {
        EXPECT_EQ(KDOCRController::modeMaskFromString(std::string(key), empty), mask) << key;
        EXPECT_EQ(KDOCRController::stringFromModeMask(mask), std::optional<std::string>(key)) << key;
    }
    // An unknown name, an empty one and an absent one all give 0, a mask that no row uses.
    EXPECT_EQ(KDOCRController::modeMaskFromString(std::string("MLS_Klingon"), empty), 0u);
    EXPECT_EQ(KDOCRController::modeMaskFromString(std::string(""), empty), 0u);
    EXPECT_EQ(KDOCRController::modeMaskFromString(std::nullopt, empty), 0u);
    // The reverse conversion does not need an exact mask. The table has 0x1005 for English; here
    // the 0x1000 bit is missing and a higher bit is set, yet the low value 5 still finds the key.
    EXPECT_EQ(KDOCRController::stringFromModeMask(0x100005), std::optional<std::string>("MLS_English"));
    // 26 is 0x1A, a gap in the table between Greek (0x19) and Indonesian (0x1B), so there is no
    // key to return.
    EXPECT_EQ(KDOCRController::stringFromModeMask(26), std::nullopt);
}

TEST(OcrLanguages, LocalisedNamesConvertAndTheFirstMatchingKeyWins) {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // directory.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("lexiscope-ocr-languages-" + std::to_string(getpid()));
    // Must come before the write, since an ofstream does not create missing directories.
    std::filesystem::create_directories(root);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the bundle below can read it.
    std::ofstream(root / "Localizable.strings")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>MLS_German</key><string>Deutsch</string>"
           "<key>MLS_ChineseTraditional</key><string>Chinese</string>"
           "<key>MLS_ChineseSimplified</key><string>Chinese</string>"
           "</dict></plist>\n";
    const lexiscope::platform::Bundle bundle(root.string(), {});
    EXPECT_EQ(KDOCRController::modeMaskFromString(std::string("Deutsch"), bundle), 0x1007u);
    // The key is still accepted when the bundle has a localised name for it.
    EXPECT_EQ(KDOCRController::modeMaskFromString(std::string("MLS_German"), bundle), 0x1007u);
    // Two keys share a name: the first in the conversion order wins.
    EXPECT_EQ(KDOCRController::modeMaskFromString(std::string("MLS_ChineseSimplified"), bundle), 0x1u);
    std::filesystem::remove_all(root);
}

TEST(OcrLanguages, OfferedLanguagesInTheirOrder) {
    // Sorted by key. These 36 are the 40 convertible keys less the three Hong Kong ones and Korean
    // with Hanja.
    const std::vector<std::string> expected = {
        "MLS_Arabic", "MLS_ChineseSimplified", "MLS_ChineseSimplified(Landscape)", "MLS_ChineseSimplified(Portrait)",
        "MLS_ChineseTraditional", "MLS_ChineseTraditional(Landscape)", "MLS_ChineseTraditional(Portrait)",
        "MLS_Croatian", "MLS_Czech", "MLS_Danish", "MLS_Dutch", "MLS_English", "MLS_Finnish", "MLS_French",
        "MLS_German", "MLS_Greek", "MLS_Hungarian", "MLS_Indonesian", "MLS_Italian", "MLS_Japanese",
        "MLS_Japanese(Landscape)", "MLS_Japanese(Portrait)", "MLS_Korean", "MLS_Malay", "MLS_Norwegian",
        "MLS_Polish", "MLS_Portuguese", "MLS_Romanian", "MLS_Russian", "MLS_Slovak", "MLS_Slovenian", "MLS_Spanish",
        "MLS_Swedish", "MLS_Thai", "MLS_Turkish", "MLS_Vietnamese"};
    EXPECT_EQ(KDOCRController::arrayOfAvailableOCRLanguages(), expected);
    // Compares addresses, not contents: both calls must return a reference to the same list.
    EXPECT_EQ(&KDOCRController::arrayOfAvailableOCRLanguages(), &KDOCRController::arrayOfAvailableOCRLanguages());
    const auto& table = KDOCRController::dictionaryOfAvailableOCRLanguages();
    EXPECT_EQ(table.size(), 36u);
    EXPECT_EQ(table.count("MLS_ChineseHongKong"), 0u);
    EXPECT_EQ(table.count("MLS_Korean+Hanja"), 0u);
    // Differs from modeMaskFromString, which gives 0x1005 for the same key. Thai likewise gives
    // 0x20 here instead of 0x1020, while Japanese portrait keeps its full 0x12003.
    EXPECT_EQ(KDOCRController::modeMaskFromLanguageID("MLS_English"), 5u);
    EXPECT_EQ(KDOCRController::modeMaskFromLanguageID("MLS_Japanese(Portrait)"), 0x12003u);
    EXPECT_EQ(KDOCRController::modeMaskFromLanguageID("MLS_Thai"), 32u);
    // A key outside the offered table falls back to 5, the value of English, and not to 0.
    EXPECT_EQ(KDOCRController::modeMaskFromLanguageID("MLS_ChineseHongKong"), 5u);
    // Japanese gives 2, English and Thai give 1, and an empty mask gives 2 like Japanese.
    EXPECT_EQ(KDOCRController::documentAnalysisLanguageByModeMask(0x10003), 2);
    EXPECT_EQ(KDOCRController::documentAnalysisLanguageByModeMask(0x1005), 1);
    EXPECT_EQ(KDOCRController::documentAnalysisLanguageByModeMask(0x20), 1);
    EXPECT_EQ(KDOCRController::documentAnalysisLanguageByModeMask(0), 2);
}

}  // namespace
