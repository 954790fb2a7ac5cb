// The records around the user dictionaries and the language choices:
//
//   BaseSpecialDictionaryModel    one imported dictionary (display name, id)
//   LingoesDictionaryModel        the same for a Lingoes dictionary (adds nothing)
//   StarDictDictionaryModel       adds the base name of the ".idx"/".dict" files
//   KDSpecialDictionaryPreference the imported dictionaries of one kind and the one in use
//   KDLanguagePreference          the engine in use and the languages chosen per engine
//
// Each is archivable: encode() gives a property-list dictionary under the
// record's archive keys, with its class name under "$class"; archivedData()
// gives that dictionary as the bytes of an XML property list, the form the
// lookup controller stores in the settings (none when some text holds a
// character a property list cannot carry, so nothing unreadable is stored).
// The decoders take the same forms.
//
// Notes
//  1. Decoding restores each property from its key; a key that is missing
//     leaves the property empty (none, an empty list or 0). A value of the
//     wrong kind, an unknown "$class", a "$class" other than the one asked
//     for, or bytes that are not a property list refuse the whole archive
//     (null), so a damaged setting never yields a half-read preference.
//  2. A decoded preference always holds a list of models (empty when the
//     archive has none), so models added to it later are kept.
//  3. In KDLanguagePreference the engine-type keys of the two language
//     dictionaries are archived as decimal text (property-list keys are text).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/property_list.h"

namespace lexiscope::dictionary {

// Archive keys.
inline constexpr const char* kArchiveClassKey = "$class";
inline constexpr const char* kModelKey_DisplayName = "displayName";
inline constexpr const char* kModelKey_DictionaryID = "dictionaryID";
inline constexpr const char* kModelKey_DictFileName = "dictFileName";
inline constexpr const char* kPreferenceKey_DictionaryModelArray = "dictionaryModelArray";
inline constexpr const char* kPreferenceKey_CurrentDictionaryID = "currentDictionaryID";
inline constexpr const char* kPreferenceKey_EngineType = "engineType";
inline constexpr const char* kPreferenceKey_FromLanguageDictionary = "fromLanguageDictionary";
inline constexpr const char* kPreferenceKey_ToLanguageDictionary = "toLanguageDictionary";

// The StarDict file base name of a new StarDictDictionaryModel.
inline constexpr const char* kDefaultDictFileName = "dict";

class BaseSpecialDictionaryModel;
using SpecialDictionaryModelRef = std::shared_ptr<BaseSpecialDictionaryModel>;

class BaseSpecialDictionaryModel {
public:
    BaseSpecialDictionaryModel() = default;
    virtual ~BaseSpecialDictionaryModel() = default;

    // A new model of this base class (also when a subclass that does not
    // override it is meant, as for LingoesDictionaryModel).
    static SpecialDictionaryModelRef modelWithDisplayName(std::optional<std::string> displayName,
                                                          std::optional<std::string> dictionaryID);

    virtual std::string className() const { return "BaseSpecialDictionaryModel"; }

    // "<0x...>": the address only.
    std::string description() const;
    // "<Class: 0x...:\":name\", ID:id>" ("(null)" for a missing value).
    std::string debugDescription() const;

    // The archive dictionary of this model, "$class" included.
    virtual platform::PlistDict encode() const;
    // A model of the class named in `archive`; null when the archive is refused.
    static SpecialDictionaryModelRef decode(const platform::PlistDict& archive);

    std::optional<std::string> displayName;   // name shown in the dictionary list
    std::optional<std::string> dictionaryID;  // GUID text naming the dictionary's folder

protected:
    // Reads this class's keys from `archive`; false when a value has the wrong kind.
    virtual bool decodeProperties(const platform::PlistDict& archive);
};

class LingoesDictionaryModel : public BaseSpecialDictionaryModel {
public:
    std::string className() const override { return "LingoesDictionaryModel"; }
};

class StarDictDictionaryModel : public BaseSpecialDictionaryModel {
public:
    StarDictDictionaryModel() = default;

    static std::shared_ptr<StarDictDictionaryModel> modelWithDisplayName(std::optional<std::string> displayName,
                                                                         std::optional<std::string> dictionaryID,
                                                                         std::optional<std::string> dictFileName);
    // The same with the file base name "dict".
    static std::shared_ptr<StarDictDictionaryModel> modelWithDisplayName(std::optional<std::string> displayName,
                                                                         std::optional<std::string> dictionaryID);

    std::string className() const override { return "StarDictDictionaryModel"; }
    platform::PlistDict encode() const override;

    // Base name of the ".idx" and ".dict" files in the dictionary's folder.
    std::optional<std::string> dictFileName = std::string(kDefaultDictFileName);

protected:
    bool decodeProperties(const platform::PlistDict& archive) override;
};

class KDSpecialDictionaryPreference {
public:
    std::string className() const { return "KDSpecialDictionaryPreference"; }

    // Display name of the first model whose id equals currentDictionaryID; none when there is none.
    std::optional<std::string> currentDictionaryName() const;
    // Removes the first model with that id, clearing currentDictionaryID when it is that id.
    void removeDictionaryModelWithID(const std::optional<std::string>& dictionaryID);
    // Removes the first model with that display name, clearing currentDictionaryID
    // when currentDictionaryName() is that name.
    void removeDictionaryModelWithDisplayName(const std::optional<std::string>& displayName);
    // True when some model's display name equals the name exactly.
    bool isDictionaryNameExisted(const std::optional<std::string>& displayName) const;

    platform::PlistDict encode() const;
    static std::shared_ptr<KDSpecialDictionaryPreference> decode(const platform::PlistDict& archive);
    // The archive as XML property-list bytes (none when a text cannot be
    // carried by a property list), and back (null when refused).
    std::optional<platform::PlistData> archivedData() const;
    static std::shared_ptr<KDSpecialDictionaryPreference> unarchiveObjectWithData(const platform::PlistData& data);

    std::vector<SpecialDictionaryModelRef> dictionaryModelArray;  // imported dictionaries in import order
    std::optional<std::string> currentDictionaryID;               // id of the dictionary in use
};

// Engine type (DictionaryEngineType): 0 means no engine.
using DictionaryEngineType = int32_t;

class KDLanguagePreference {
public:
    std::string className() const { return "KDLanguagePreference"; }

    // Store a language for an engine type; ignored for no language or type 0.
    void setFromLanguage(const std::optional<std::string>& language, DictionaryEngineType engineType);
    void setToLanguage(const std::optional<std::string>& language, DictionaryEngineType engineType);
    // The stored language of an engine type, or none.
    std::optional<std::string> fromLanguageOfEngineType(DictionaryEngineType engineType) const;
    std::optional<std::string> toLanguageOfEngineType(DictionaryEngineType engineType) const;
    // The same for the current engineType.
    std::optional<std::string> fromLanguage() const { return fromLanguageOfEngineType(engineType); }
    std::optional<std::string> toLanguage() const { return toLanguageOfEngineType(engineType); }
    void setFromLanguage(const std::optional<std::string>& language) { setFromLanguage(language, engineType); }
    void setToLanguage(const std::optional<std::string>& language) { setToLanguage(language, engineType); }

    platform::PlistDict encode() const;
    static std::shared_ptr<KDLanguagePreference> decode(const platform::PlistDict& archive);
    std::optional<platform::PlistData> archivedData() const;
    static std::shared_ptr<KDLanguagePreference> unarchiveObjectWithData(const platform::PlistData& data);

    DictionaryEngineType engineType = 0;                       // engine type in use
    std::map<DictionaryEngineType, std::string> fromLanguageDictionary;  // source language per engine
    std::map<DictionaryEngineType, std::string> toLanguageDictionary;    // target language per engine
};

}  // namespace lexiscope::dictionary
