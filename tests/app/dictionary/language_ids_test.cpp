// Language identifier tables: sizes, the KD tables as exact inverses, and the
// conversions of each kind of id.
#include "app/dictionary/language_ids.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using lexiscope::dictionary::UniversalLanguageIDTranslateController;
using Ids = UniversalLanguageIDTranslateController;

namespace {

// The sizes are pinned, so adding or removing an entry has to be matched here. Of the 142 keys 77
// start with "MLS_", which leaves 65 of the other kinds.
TEST(LanguageIdsTest, LanguageCodeTableHoldsItsThreeKindsOfKeys) {
    const auto table = Ids::dictionaryOfLanguageIDMapping();
    EXPECT_EQ(table.size(), 142u);
    int mls = 0;
    for (const auto& [id, code] : table) mls += id.starts_with("MLS_") ? 1 : 0;
    EXPECT_EQ(mls, 77);
    struct Case {
        const char* id;
        const char* code;
    } cases[] = {{"MLS_HaitianCreole", "ht"}, {"MLS_Hebrew", "iw"},        {"MLS_HmongDaw", "mww"},
                 {"MLS_Korean+Hanja", "ko"},  {"MLS_ChineseHongKong(Portrait)", "zh-TW"},
                 {"Haitian Creole", "ht"},    {"Filipino", "tl"},          {"zh-CN", "zh-CN"},
                 {"ja_Portrait", "ja"},       {"zh-TW_Landscape", "zh-TW"}, {"MLS_Yiddish", "yi"}};
    for (const Case& c : cases) {
        // The count is asserted first because `at` throws for an absent key, and that failure
        // would not name the id.
        ASSERT_EQ(table.count(c.id), 1u) << c.id;
        EXPECT_EQ(table.at(c.id), c.code) << c.id;
    }
    EXPECT_EQ(table.count("Bengali"), 0u);
}

// Both directions are walked: the first loop finds an MLS id whose KD id leads elsewhere, the
// second a KD id that no MLS id leads back to. Two MLS ids sharing one KD id would fail too, since
// that KD id can map back to only one of them.
TEST(LanguageIdsTest, KdTablesAreExactInverses) {
    const auto& kdToMls = Ids::dictionaryOfKDLanguageIDMappingMLS();
    const auto& mlsToKd = Ids::dictionaryOfMLSLanguageIDMappingKD();
    EXPECT_EQ(kdToMls.size(), 73u);
    EXPECT_EQ(mlsToKd.size(), 73u);
    for (const auto& [mls, kd] : mlsToKd) {
        ASSERT_EQ(kdToMls.count(kd), 1u) << kd;
        EXPECT_EQ(kdToMls.at(kd), mls);
    }
    for (const auto& [kd, mls] : kdToMls) {
        ASSERT_EQ(mlsToKd.count(mls), 1u) << mls;
        EXPECT_EQ(mlsToKd.at(mls), kd);
    }
    // Every "MLS_" id of the code table but the four without a KD id is paired.
    for (const auto& [id, code] : Ids::dictionaryOfLanguageIDMapping()) {
        if (!id.starts_with("MLS_")) continue;
        // The prefix test also covers the Hong Kong ids with an orientation suffix. The numbers
        // agree: 77 "MLS_" ids less the 4 excluded ones leave the 73 pairs.
        const bool excluded = id.starts_with("MLS_ChineseHongKong") || id == "MLS_Korean+Hanja";
        EXPECT_EQ(mlsToKd.count(id), excluded ? 0u : 1u) << id;
    }
    // The same table object each time.
    EXPECT_EQ(&Ids::dictionaryOfKDLanguageIDMappingMLS(), &kdToMls);
}

// The orientation moves from "(Portrait)" in the MLS id to "_Portrait" in the KD id. An id without
// an entry is returned unchanged, so callers cannot tell from the result alone that nothing was
// found.
TEST(LanguageIdsTest, KdIdsCarryTheOrientation) {
    struct Case {
        const char* mls;
        const char* kd;
    } cases[] = {{"MLS_ChineseSimplified(Landscape)", "zh-CN_Landscape"},
                 {"MLS_ChineseTraditional(Portrait)", "zh-TW_Portrait"},
                 {"MLS_ChineseSimplified", "zh-CN"},
                 {"MLS_Japanese(Portrait)", "ja_Portrait"},
                 {"MLS_Japanese", "ja"},
                 {"MLS_Hebrew", "iw"},
                 {"MLS_HmongDaw", "mww"},
                 {"MLS_English", "en"},
                 // No entry: the argument comes back.
                 {"MLS_ChineseHongKong", "MLS_ChineseHongKong"},
                 {"MLS_Korean+Hanja", "MLS_Korean+Hanja"}};
    for (const Case& c : cases) {
        EXPECT_EQ(Ids::kdLanguageIDbyMLSLanguageID(std::string(c.mls)), c.kd) << c.mls;
    }
    EXPECT_EQ(Ids::mLSLanguageIDbyKDLanguageID(std::string("ja_Portrait")), "MLS_Japanese(Portrait)");
    EXPECT_EQ(Ids::mLSLanguageIDbyKDLanguageID(std::string("zh-TW")), "MLS_ChineseTraditional");
    EXPECT_EQ(Ids::mLSLanguageIDbyKDLanguageID(std::string("xx")), "xx");
}

// Accepts any kind of key in the code table. The orientation is lost on the way, as
// "zh-CN_Portrait" becomes "zh-CN", so this conversion cannot be reversed.
TEST(LanguageIdsTest, LanguageIdByLanguageId) {
    EXPECT_EQ(Ids::languageIDbyLanguageID(std::string("Haitian Creole")), "ht");
    EXPECT_EQ(Ids::languageIDbyLanguageID(std::string("MLS_Korean+Hanja")), "ko");
    EXPECT_EQ(Ids::languageIDbyLanguageID(std::string("Klingon")), "Klingon");
    EXPECT_EQ(Ids::languageIDbyLanguageID(std::string("zh-CN_Portrait")), "zh-CN");
}

// The first conversion removes an orientation suffix and needs no known language in front of it:
// "(Portrait)" alone becomes "". The "+Hanja" ending is not an orientation and stays.
TEST(LanguageIdsTest, ProtoAndLandscapeIds) {
    struct Case {
        const char* id;
        const char* proto;
    } protos[] = {{"MLS_Japanese(Portrait)", "MLS_Japanese"},
                  {"MLS_ChineseHongKong(Landscape)", "MLS_ChineseHongKong"},
                  {"MLS_Korean+Hanja", "MLS_Korean+Hanja"},
                  {"", ""},
                  {"(Portrait)", ""}};
    for (const Case& c : protos) EXPECT_EQ(Ids::protoLanguageCodeFromMLSLanguageID(std::string(c.id)), c.proto);
    struct Landscape {
        const char* id;
        const char* landscape;
    } landscapes[] = {{"MLS_Korean", "MLS_Korean"},
                      {"MLS_Japanese", "MLS_Japanese(Landscape)"},
                      {"MLS_ChineseHongKong", "MLS_ChineseHongKong(Landscape)"},
                      {"MLS_ChineseTraditional", "MLS_ChineseTraditional(Landscape)"},
                      {"MLS_ChineseSimplified", "MLS_ChineseSimplified(Landscape)"},
                      {"MLS_Japanese(Landscape)", "MLS_Japanese(Landscape)"}};
    // Only some languages have a landscape form; "MLS_Korean" comes back as it was. An id that
    // already ends in "(Landscape)" must not get a second suffix.
    for (const Landscape& c : landscapes) {
        EXPECT_EQ(Ids::landscapeMLSLanguageIDFromProtoLanguage(std::string(c.id)), c.landscape);
    }
}

// A missing argument stays missing and does not turn into an empty string, which is a different
// input: the empty id gives "" in the test above.
TEST(LanguageIdsTest, MissingArgumentsGiveNone) {
    const std::optional<std::string> none;
    EXPECT_EQ(Ids::languageIDbyLanguageID(none), std::nullopt);
    EXPECT_EQ(Ids::mLSLanguageIDbyKDLanguageID(none), std::nullopt);
    EXPECT_EQ(Ids::kdLanguageIDbyMLSLanguageID(none), std::nullopt);
    EXPECT_EQ(Ids::protoLanguageCodeFromMLSLanguageID(none), std::nullopt);
    EXPECT_EQ(Ids::landscapeMLSLanguageIDFromProtoLanguage(none), std::nullopt);
}

}  // namespace
