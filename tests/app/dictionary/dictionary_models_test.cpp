// Dictionary models and preference records: their archives (round trip,
// missing keys, refused archives), the preference operations and the
// descriptions.
#include "app/dictionary/dictionary_models.h"

#include <gtest/gtest.h>

#include <string>

using namespace lexiscope::dictionary;
using lexiscope::platform::PlistArray;
using lexiscope::platform::PlistData;
using lexiscope::platform::PlistDict;
using lexiscope::platform::PlistValue;

namespace {

// Takes dictionary models and preference records through encode, decode and the byte archive, and
// checks that what comes back equals what went in. The tests then feed decode archives with one
// thing wrong at a time, each of which must be refused as a whole. The last tests work on records
// in memory, where removing a model can also clear the current id and where languages are kept per
// engine type. Most of the special dictionary tests start from the same three-model preference,
// with these ids telling its models apart.
constexpr const char* kGuidA = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kGuidB = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
constexpr const char* kGuidC = "16fd2706-8baf-433b-82eb-8c7fada847da";

// Copies the characters without a closing zero, so "" becomes data of length zero.
PlistData DataOf(const std::string& text) { return PlistData(text.begin(), text.end()); }

// Holds one model of each class, with the middle one current, so a test can remove a model that is
// in use or one that is not.
KDSpecialDictionaryPreference ThreeKinds() {
    KDSpecialDictionaryPreference p;
    p.dictionaryModelArray.push_back(BaseSpecialDictionaryModel::modelWithDisplayName("Oxford", kGuidA));
    // Built by hand because the inherited modelWithDisplayName would make a base model here, as
    // the constructor test shows.
    auto lingoes = std::make_shared<LingoesDictionaryModel>();
    // The non-ASCII letter makes the round trip cover text encoding as well.
    lingoes->displayName = "Lingoes Übersetzung";
    lingoes->dictionaryID = kGuidB;
    p.dictionaryModelArray.push_back(lingoes);
    p.dictionaryModelArray.push_back(StarDictDictionaryModel::modelWithDisplayName("GCIDE", kGuidC, "gcide"));
    p.currentDictionaryID = kGuidB;
    return p;
}

TEST(DictionaryModelsTest, SpecialPreferenceRoundTripsWithEveryModelClass) {
    const KDSpecialDictionaryPreference p = ThreeKinds();
    const std::optional<PlistData> data = p.archivedData();
    ASSERT_TRUE(data);
    const auto back = KDSpecialDictionaryPreference::unarchiveObjectWithData(*data);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->currentDictionaryID, kGuidB);
    ASSERT_EQ(back->dictionaryModelArray.size(), 3u);
    // The class names prove that decode builds the class each model was archived with; falling
    // back to the base class would lose dictFileName.
    const char* classes[] = {"BaseSpecialDictionaryModel", "LingoesDictionaryModel", "StarDictDictionaryModel"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back->dictionaryModelArray[i]->className(), classes[i]);
        EXPECT_EQ(back->dictionaryModelArray[i]->displayName, p.dictionaryModelArray[i]->displayName);
        EXPECT_EQ(back->dictionaryModelArray[i]->dictionaryID, p.dictionaryModelArray[i]->dictionaryID);
    }
    // The list holds base pointers, so the extra field can be reached only through a cast, which
    // also confirms the real type.
    auto star = std::dynamic_pointer_cast<StarDictDictionaryModel>(back->dictionaryModelArray[2]);
    ASSERT_TRUE(star);
    EXPECT_EQ(star->dictFileName, "gcide");
    // Archiving again gives the same bytes.
    EXPECT_EQ(back->archivedData(), data);
}

TEST(DictionaryModelsTest, ArchiveUsesTheRecordKeys) {
    const PlistDict archive = ThreeKinds().encode();
    // The class name is stored beside the fields, and decode refuses a record whose "$class" is
    // absent or different.
    EXPECT_EQ(archive.at("$class"), PlistValue("KDSpecialDictionaryPreference"));
    EXPECT_EQ(archive.at("currentDictionaryID"), PlistValue(kGuidB));
    const PlistArray* models = archive.at("dictionaryModelArray").As<PlistArray>();
    ASSERT_TRUE(models);
    ASSERT_EQ(models->size(), 3u);
    // The StarDict model comes last in ThreeKinds and is the one with a key beyond name and id.
    const PlistDict& star = *(*models)[2].As<PlistDict>();
    EXPECT_EQ(star.at("displayName"), PlistValue("GCIDE"));
    EXPECT_EQ(star.at("dictionaryID"), PlistValue(kGuidC));
    EXPECT_EQ(star.at("dictFileName"), PlistValue("gcide"));
}

TEST(DictionaryModelsTest, LanguagePreferenceRoundTrips) {
    KDLanguagePreference p;
    p.engineType = 10;
    p.setFromLanguage("MLS_English", 9);
    p.setToLanguage("MLS_ChineseSimplified", 9);
    p.setFromLanguage("MLS_Japanese(Portrait)", 10);
    // A negative engine type is a valid key; only type 0 is ignored by the setters.
    p.setToLanguage("MLS_German", -3);
    const std::optional<PlistData> data = p.archivedData();
    ASSERT_TRUE(data);
    const auto back = KDLanguagePreference::unarchiveObjectWithData(*data);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->engineType, 10);
    EXPECT_EQ(back->fromLanguageDictionary, p.fromLanguageDictionary);
    EXPECT_EQ(back->toLanguageDictionary, p.toLanguageDictionary);
    // The form without an argument looks up the current engineType, here 10, and so finds the
    // Japanese entry and not the English one under 9.
    EXPECT_EQ(back->fromLanguage(), "MLS_Japanese(Portrait)");
    // Target languages were set for 9 and -3 but not for 10. The lookup gives none and does not
    // borrow from another type.
    EXPECT_EQ(back->toLanguage(), std::nullopt);
    EXPECT_EQ(back->toLanguageOfEngineType(-3), "MLS_German");
    const PlistDict archive = p.encode();
    EXPECT_EQ(archive.at("engineType"), PlistValue(10));
    // Integer engine types become text keys in the archive, which is why decode has to parse them
    // and can fail on them.
    EXPECT_EQ(archive.at("fromLanguageDictionary"),
              PlistValue(PlistDict{{"10", "MLS_Japanese(Portrait)"}, {"9", "MLS_English"}}));
}

TEST(DictionaryModelsTest, MissingKeysLeaveEmptyProperties) {
    // A StarDict model without "dictFileName" has no file base name.
    auto model = BaseSpecialDictionaryModel::decode(PlistDict{{"$class", "StarDictDictionaryModel"},
                                                              {"displayName", "X"}});
    ASSERT_TRUE(model);
    auto star = std::dynamic_pointer_cast<StarDictDictionaryModel>(model);
    ASSERT_TRUE(star);
    // A new StarDict model starts with "dict" as its file name, but decoding replaces that default
    // with none when the key is absent.
    EXPECT_EQ(star->dictFileName, std::nullopt);
    EXPECT_EQ(star->dictionaryID, std::nullopt);
    EXPECT_EQ(star->displayName, "X");
    // A preference without its list still has one to add to.
    auto pref = KDSpecialDictionaryPreference::decode(PlistDict{{"$class", "KDSpecialDictionaryPreference"}});
    ASSERT_TRUE(pref);
    EXPECT_TRUE(pref->dictionaryModelArray.empty());
    EXPECT_EQ(pref->currentDictionaryID, std::nullopt);
    auto lang = KDLanguagePreference::decode(PlistDict{{"$class", "KDLanguagePreference"}});
    ASSERT_TRUE(lang);
    // Zero is also the type the language setters ignore, so such a record takes no language for
    // its current type until engineType is set.
    EXPECT_EQ(lang->engineType, 0);
    EXPECT_TRUE(lang->fromLanguageDictionary.empty());
}

TEST(DictionaryModelsTest, DamagedArchivesAreRefused) {
    // Each row breaks one rule and keeps the rest valid, so a failure points to a single check;
    // its name is printed with it.
    struct Case {
        const char* name;
        PlistDict archive;
    } special[] = {
        {"no class", PlistDict{}},
        {"other class", PlistDict{{"$class", "KDLanguagePreference"}}},
        {"list not an array", PlistDict{{"$class", "KDSpecialDictionaryPreference"}, {"dictionaryModelArray", 3}}},
        {"model not a dictionary",
         PlistDict{{"$class", "KDSpecialDictionaryPreference"}, {"dictionaryModelArray", PlistArray{PlistValue("x")}}}},
        {"unknown model class",
         PlistDict{{"$class", "KDSpecialDictionaryPreference"},
                   {"dictionaryModelArray", PlistArray{PlistValue(PlistDict{{"$class", "NSObject"}})}}}},
        {"name not a text",
         PlistDict{{"$class", "KDSpecialDictionaryPreference"},
                   {"dictionaryModelArray",
                    PlistArray{PlistValue(PlistDict{{"$class", "BaseSpecialDictionaryModel"}, {"displayName", 7}})}}}},
        {"current id not a text", PlistDict{{"$class", "KDSpecialDictionaryPreference"}, {"currentDictionaryID", true}}},
    };
    // Decoding is all or nothing: one bad model in the list refuses the whole preference and does
    // not just drop that model.
    for (const Case& c : special) EXPECT_FALSE(KDSpecialDictionaryPreference::decode(c.archive)) << c.name;

    // Wrong types and ranges are refused, not converted. For example, 1 << 40 has only zeros in
    // its low 32 bits, so cutting it to 32 bits would quietly give type 0. Likewise "9x" must
    // fail, though a parser that stops at the first non-digit would read 9.
    Case language[] = {
        {"engine type a text", PlistDict{{"$class", "KDLanguagePreference"}, {"engineType", "9"}}},
        {"engine type too big", PlistDict{{"$class", "KDLanguagePreference"}, {"engineType", int64_t(1) << 40}}},
        {"type key not a number",
         PlistDict{{"$class", "KDLanguagePreference"}, {"fromLanguageDictionary", PlistDict{{"nine", "MLS_English"}}}}},
        {"type key with junk",
         PlistDict{{"$class", "KDLanguagePreference"}, {"toLanguageDictionary", PlistDict{{"9x", "MLS_English"}}}}},
        {"language not a text",
         PlistDict{{"$class", "KDLanguagePreference"}, {"toLanguageDictionary", PlistDict{{"9", 1}}}}},
    };
    for (const Case& c : language) EXPECT_FALSE(KDLanguagePreference::decode(c.archive)) << c.name;

    // The third text is a well-formed property list, but its root is an array where a record needs
    // a dictionary.
    const char* bytes[] = {"", "not a property list", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>"};
    for (const char* b : bytes) {
        EXPECT_FALSE(KDSpecialDictionaryPreference::unarchiveObjectWithData(DataOf(b))) << b;
        EXPECT_FALSE(KDLanguagePreference::unarchiveObjectWithData(DataOf(b))) << b;
    }
}

TEST(DictionaryModelsTest, TextAPropertyListCannotCarryGivesNoArchive) {
    KDSpecialDictionaryPreference p;
    // The control character 1 is not allowed in XML 1.0 text. The escape ends before "z" because z
    // is not a hex digit; a letter from a to f in its place would be read as part of the number.
    p.dictionaryModelArray.push_back(BaseSpecialDictionaryModel::modelWithDisplayName(std::string("a\x01z"), kGuidA));
    EXPECT_FALSE(p.archivedData());
}

TEST(DictionaryModelsTest, CurrentNameAndRemoval) {
    KDSpecialDictionaryPreference p = ThreeKinds();
    // The name is not stored but found through the current id, which belongs to the Lingoes model.
    EXPECT_EQ(p.currentDictionaryName(), "Lingoes Übersetzung");
    EXPECT_TRUE(p.isDictionaryNameExisted("GCIDE"));
    // Names are compared case-sensitively, and having no name never counts as a match.
    EXPECT_FALSE(p.isDictionaryNameExisted("gcide"));
    EXPECT_FALSE(p.isDictionaryNameExisted(std::nullopt));

    // Removing another model leaves the current id.
    p.removeDictionaryModelWithID(kGuidA);
    ASSERT_EQ(p.dictionaryModelArray.size(), 2u);
    EXPECT_EQ(p.currentDictionaryID, kGuidB);
    // An id that is not there changes nothing.
    p.removeDictionaryModelWithID(kGuidA);
    EXPECT_EQ(p.dictionaryModelArray.size(), 2u);
    // Removing the model in use clears the current id.
    p.removeDictionaryModelWithID(kGuidB);
    ASSERT_EQ(p.dictionaryModelArray.size(), 1u);
    // The current id becomes none; it does not move on to the GCIDE model that remains.
    EXPECT_EQ(p.currentDictionaryID, std::nullopt);
    EXPECT_EQ(p.currentDictionaryName(), std::nullopt);
    EXPECT_EQ(p.dictionaryModelArray[0]->displayName, "GCIDE");
}

TEST(DictionaryModelsTest, RemovalByDisplayName) {
    KDSpecialDictionaryPreference p = ThreeKinds();
    // Oxford is not the current dictionary, so removing it by name leaves the current id alone,
    // just as removal by id does.
    p.removeDictionaryModelWithDisplayName("Oxford");
    EXPECT_EQ(p.currentDictionaryID, kGuidB);
    EXPECT_EQ(p.dictionaryModelArray.size(), 2u);
    p.removeDictionaryModelWithDisplayName("Lingoes Übersetzung");
    // Removing by name must clear the id too, or it would point at a model no longer in the list.
    EXPECT_EQ(p.currentDictionaryID, std::nullopt);
    ASSERT_EQ(p.dictionaryModelArray.size(), 1u);
    EXPECT_EQ(p.dictionaryModelArray[0]->dictionaryID, kGuidC);
}

TEST(DictionaryModelsTest, LanguageSettersIgnoreTypeZeroAndNoLanguage) {
    KDLanguagePreference p;
    // These three calls must store nothing: two use type 0 and the third has no language.
    p.setFromLanguage("MLS_English", 0);
    p.setToLanguage("MLS_English", 0);
    p.setFromLanguage(std::nullopt, 4);
    EXPECT_TRUE(p.fromLanguageDictionary.empty());
    EXPECT_TRUE(p.toLanguageDictionary.empty());
    // The current-type forms go through engineType (0 at first: ignored).
    p.setFromLanguage(std::optional<std::string>("MLS_French"));
    EXPECT_TRUE(p.fromLanguageDictionary.empty());
    // Once a type other than 0 is current, the same call that was ignored above stores its
    // language under 4.
    p.engineType = 4;
    p.setFromLanguage(std::optional<std::string>("MLS_French"));
    p.setToLanguage(std::optional<std::string>("MLS_ChineseSimplified"));
    EXPECT_EQ(p.fromLanguageOfEngineType(4), "MLS_French");
    EXPECT_EQ(p.toLanguage(), "MLS_ChineseSimplified");
    EXPECT_EQ(p.fromLanguageOfEngineType(9), std::nullopt);
}

TEST(DictionaryModelsTest, ConstructorsAndDescriptions) {
    auto star = StarDictDictionaryModel::modelWithDisplayName("GCIDE", kGuidC);
    // Without a third argument the file name is "dict", the same default a directly constructed
    // model has.
    EXPECT_EQ(star->dictFileName, "dict");
    EXPECT_EQ(StarDictDictionaryModel().dictFileName, "dict");
    // The Lingoes class makes a base model through the inherited constructor.
    EXPECT_EQ(LingoesDictionaryModel::modelWithDisplayName("L", kGuidA)->className(), "BaseSpecialDictionaryModel");

    char address[32];
    // How %p prints an address depends on the platform, so the expected text is built with the
    // same format and not written out.
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(star.get()));
    EXPECT_EQ(star->description(), std::string("<") + address + ">");
    // The second colon sits inside the quotes, directly before the name, so this model reads
    // ":GCIDE".
    EXPECT_EQ(star->debugDescription(),
              std::string("<StarDictDictionaryModel: ") + address + ":\":GCIDE\", ID:" + kGuidC + ">");
    auto empty = BaseSpecialDictionaryModel::modelWithDisplayName(std::nullopt, std::nullopt);
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(empty.get()));
    // A missing name or id is printed as "(null)" and does not cut the description short.
    EXPECT_EQ(empty->debugDescription(),
              std::string("<BaseSpecialDictionaryModel: ") + address + ":\":(null)\", ID:(null)>");
}

}  // namespace
