// Dictionary models and preference records, with their property-list
// archives. See dictionary_models.h.
#include "app/dictionary/dictionary_models.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>

namespace lexiscope::dictionary {
namespace {

using platform::PlistArray;
using platform::PlistData;
using platform::PlistDict;
using platform::PlistValue;

// The text form of "%p" is up to the platform, so the result suits descriptions only; snprintf
// cuts it to the buffer if it is ever longer.
std::string Address(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

std::string OrNull(const std::optional<std::string>& text) { return text ? *text : "(null)"; }

// A missing value leaves its key out instead of storing an empty text, so GetText can tell none
// from "" when the archive is read back.
void PutText(PlistDict& archive, const char* key, const std::optional<std::string>& value) {
    if (value) archive[key] = *value;
}

// Reads an optional text: true when the key is missing (value stays none) or
// holds a text; false for a value of another kind.
bool GetText(const PlistDict& archive, const char* key, std::optional<std::string>* value) {
    *value = std::nullopt;
    const auto it = archive.find(key);
    if (it == archive.end()) return true;
    const std::string* text = it->second.As<std::string>();
    // The output has already been reset here, so a value of the wrong kind leaves none behind, not
    // the earlier text.
    if (!text) return false;
    *value = *text;
    return true;
}

// The "$class" of an archive; none when missing or not a text.
std::optional<std::string> ClassOf(const PlistDict& archive) {
    const auto it = archive.find(kArchiveClassKey);
    if (it == archive.end()) return std::nullopt;
    const std::string* name = it->second.As<std::string>();
    return name ? std::optional<std::string>(*name) : std::nullopt;
}

// Representability is checked before writing, so an archive the property-list format cannot hold
// gives none and no partial bytes.
std::optional<PlistData> ToData(const PlistDict& archive) {
    const PlistValue value(archive);
    if (!platform::IsRepresentable(value)) return std::nullopt;
    const std::string xml = platform::WritePropertyListXml(value);
    return PlistData(xml.begin(), xml.end());
}

// The top dictionary of archived bytes; none when they do not parse or the
// top value is not a dictionary.
std::optional<PlistDict> FromData(const PlistData& data) {
    // The size limit is applied before parsing, so oversized input costs no parsing work.
    if (data.empty() || data.size() > platform::kMaxPropertyListBytes) return std::nullopt;
    // The view borrows the bytes of `data` without copying them; it is used only for the parse
    // within this call.
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    std::optional<PlistValue> value = platform::ParsePropertyListXml(text, nullptr);
    if (!value) return std::nullopt;
    const PlistDict* dict = value->As<PlistDict>();
    if (!dict) return std::nullopt;
    // Returned as a copy, because `dict` points into the local `value`, which is destroyed on
    // return.
    return *dict;
}

// Engine-type keys of the language dictionaries: decimal text of a 32-bit value.
std::optional<DictionaryEngineType> ParseEngineType(const std::string& key) {
    DictionaryEngineType value = 0;
    const char* end = key.data() + key.size();
    const auto [ptr, ec] = std::from_chars(key.data(), end, value);
    // The whole key must be consumed: "12x" stops at the "x" and is refused, "4294967296" is out
    // of range, and "+7" fails because from_chars takes no plus sign.
    if (ec != std::errc() || ptr != end || key.empty()) return std::nullopt;
    return value;
}

// Property-list dictionaries have text keys, so engine type 5 is stored under "5", which
// ParseEngineType turns back into 5.
PlistDict EncodeLanguages(const std::map<DictionaryEngineType, std::string>& languages) {
    PlistDict out;
    for (const auto& [type, language] : languages) out[std::to_string(type)] = language;
    return out;
}

// A missing key is accepted and gives an empty map. One bad key or value fails the whole
// dictionary and may leave `out` partly filled, so the caller must discard it on false. Keys such
// as "7" and "07" both parse to 7, and the later one in iteration order replaces the earlier.
bool DecodeLanguages(const PlistDict& archive, const char* key, std::map<DictionaryEngineType, std::string>* out) {
    out->clear();
    const auto it = archive.find(key);
    if (it == archive.end()) return true;
    const PlistDict* dict = it->second.As<PlistDict>();
    if (!dict) return false;
    for (const auto& [typeText, value] : *dict) {
        const std::optional<DictionaryEngineType> type = ParseEngineType(typeText);
        const std::string* language = value.As<std::string>();
        if (!type || !language) return false;
        (*out)[*type] = *language;
    }
    return true;
}

}  // namespace

// ---- BaseSpecialDictionaryModel ---------------------------------------------

SpecialDictionaryModelRef BaseSpecialDictionaryModel::modelWithDisplayName(std::optional<std::string> displayName,
                                                                           std::optional<std::string> dictionaryID) {
    auto model = std::make_shared<BaseSpecialDictionaryModel>();
    model->displayName = std::move(displayName);
    model->dictionaryID = std::move(dictionaryID);
    return model;
}

std::string BaseSpecialDictionaryModel::description() const { return "<" + Address(this) + ">"; }

// Gives text of the form <Class: address:":Name", ID:id>, with "(null)" standing in for a missing
// name or ID.
std::string BaseSpecialDictionaryModel::debugDescription() const {
    return "<" + className() + ": " + Address(this) + ":\":" + OrNull(displayName) + "\", ID:" + OrNull(dictionaryID) +
           ">";
}

PlistDict BaseSpecialDictionaryModel::encode() const {
    PlistDict archive;
    // decode() picks the type to create from this name, and StarDictDictionaryModel::encode builds
    // on this archive without rewriting it, so it has to be the name of the concrete class.
    archive[kArchiveClassKey] = className();
    PutText(archive, kModelKey_DisplayName, displayName);
    PutText(archive, kModelKey_DictionaryID, dictionaryID);
    return archive;
}

// Reading stops at the first field of the wrong kind, so a failed call can leave the model half
// updated; decode() drops such a model.
bool BaseSpecialDictionaryModel::decodeProperties(const PlistDict& archive) {
    return GetText(archive, kModelKey_DisplayName, &displayName) &&
           GetText(archive, kModelKey_DictionaryID, &dictionaryID);
}

SpecialDictionaryModelRef BaseSpecialDictionaryModel::decode(const PlistDict& archive) {
    const std::optional<std::string> name = ClassOf(archive);
    if (!name) return nullptr;
    SpecialDictionaryModelRef model;
    // The accepted classes are a closed list. A new model class needs a branch here with the exact
    // text its className() writes; otherwise its archives give null, and a preference containing
    // one fails to decode as a whole.
    if (*name == "BaseSpecialDictionaryModel")
        model = std::make_shared<BaseSpecialDictionaryModel>();
    else if (*name == "LingoesDictionaryModel")
        model = std::make_shared<LingoesDictionaryModel>();
    else if (*name == "StarDictDictionaryModel")
        model = std::make_shared<StarDictDictionaryModel>();
    else
        return nullptr;
    // The empty object is created first and then fills itself, so a StarDict model can read its
    // extra file name through its own decodeProperties.
    if (!model->decodeProperties(archive)) return nullptr;
    return model;
}

// ---- StarDictDictionaryModel ------------------------------------------------

std::shared_ptr<StarDictDictionaryModel> StarDictDictionaryModel::modelWithDisplayName(
    std::optional<std::string> displayName, std::optional<std::string> dictionaryID,
    std::optional<std::string> dictFileName) {
    auto model = std::make_shared<StarDictDictionaryModel>();
    model->displayName = std::move(displayName);
    model->dictionaryID = std::move(dictionaryID);
    model->dictFileName = std::move(dictFileName);
    return model;
}

std::shared_ptr<StarDictDictionaryModel> StarDictDictionaryModel::modelWithDisplayName(
    std::optional<std::string> displayName, std::optional<std::string> dictionaryID) {
    // Only this two-argument form supplies the default file name; the three-argument form keeps
    // what it is given, including none.
    return modelWithDisplayName(std::move(displayName), std::move(dictionaryID), std::string(kDefaultDictFileName));
}

// The base archive comes first and the file name is added to it. A model without a file name
// writes no key, so it decodes to none again and does not pick up the default name.
PlistDict StarDictDictionaryModel::encode() const {
    PlistDict archive = BaseSpecialDictionaryModel::encode();
    PutText(archive, kModelKey_DictFileName, dictFileName);
    return archive;
}

bool StarDictDictionaryModel::decodeProperties(const PlistDict& archive) {
    // A decoded model takes its file name from the archive only: none when the key is missing.
    return BaseSpecialDictionaryModel::decodeProperties(archive) &&
           GetText(archive, kModelKey_DictFileName, &dictFileName);
}

// ---- KDSpecialDictionaryPreference -------------------------------------------

std::optional<std::string> KDSpecialDictionaryPreference::currentDictionaryName() const {
    // Two empty optionals compare equal, so without this check a model that has no ID would be
    // reported as the current dictionary.
    if (!currentDictionaryID) return std::nullopt;
    // Null entries are skipped and the first model with the ID decides, even when its display name
    // is none. A current ID that matches no model gives none.
    for (const SpecialDictionaryModelRef& model : dictionaryModelArray)
        if (model && model->dictionaryID == currentDictionaryID) return model->displayName;
    return std::nullopt;
}

void KDSpecialDictionaryPreference::removeDictionaryModelWithID(const std::optional<std::string>& dictionaryID) {
    // Only the first match is removed. Passing none matches a model without an ID, since empty
    // optionals compare equal.
    const auto it = std::find_if(dictionaryModelArray.begin(), dictionaryModelArray.end(),
                                 [&](const SpecialDictionaryModelRef& m) { return m && m->dictionaryID == dictionaryID; });
    // An unknown ID changes nothing, not even a current ID equal to it.
    if (it == dictionaryModelArray.end()) return;
    // The comparison comes before the erase because `dictionaryID` may refer to the removed
    // model's own field. Once the current ID is cleared or the model is gone, the argument is not
    // read again.
    if (currentDictionaryID == dictionaryID) currentDictionaryID.reset();
    dictionaryModelArray.erase(it);
}

void KDSpecialDictionaryPreference::removeDictionaryModelWithDisplayName(
    const std::optional<std::string>& displayName) {
    const auto it = std::find_if(dictionaryModelArray.begin(), dictionaryModelArray.end(),
                                 [&](const SpecialDictionaryModelRef& m) { return m && m->displayName == displayName; });
    if (it == dictionaryModelArray.end()) return;
    // The current name has to be fetched before the erase: currentDictionaryName() searches the
    // array and could no longer find the model once it is removed.
    const std::optional<std::string> current = currentDictionaryName();
    if (current && current == displayName) currentDictionaryID.reset();
    dictionaryModelArray.erase(it);
}

bool KDSpecialDictionaryPreference::isDictionaryNameExisted(const std::optional<std::string>& displayName) const {
    // Models may lack a display name, and none equals none, so without this check a missing name
    // would count as existing.
    if (!displayName) return false;
    return std::any_of(dictionaryModelArray.begin(), dictionaryModelArray.end(),
                       [&](const SpecialDictionaryModelRef& m) { return m && m->displayName == displayName; });
}

PlistDict KDSpecialDictionaryPreference::encode() const {
    PlistDict archive;
    archive[kArchiveClassKey] = className();
    PlistArray models;
    // Null entries are left out, because decode() refuses an archive with any entry that is not a
    // model. The array key is written even when the list is empty.
    for (const SpecialDictionaryModelRef& model : dictionaryModelArray)
        if (model) models.emplace_back(model->encode());
    archive[kPreferenceKey_DictionaryModelArray] = std::move(models);
    PutText(archive, kPreferenceKey_CurrentDictionaryID, currentDictionaryID);
    return archive;
}

std::shared_ptr<KDSpecialDictionaryPreference> KDSpecialDictionaryPreference::decode(const PlistDict& archive) {
    auto preference = std::make_shared<KDSpecialDictionaryPreference>();
    // A missing class name is an empty optional, which never equals a text, so it is refused in
    // the same way as a wrong one.
    if (ClassOf(archive) != preference->className()) return nullptr;
    if (!GetText(archive, kPreferenceKey_CurrentDictionaryID, &preference->currentDictionaryID)) return nullptr;
    const auto it = archive.find(kPreferenceKey_DictionaryModelArray);
    // A missing array is accepted as an empty list; a value of another kind is refused.
    if (it != archive.end()) {
        const PlistArray* models = it->second.As<PlistArray>();
        if (!models) return nullptr;
        for (const PlistValue& entry : *models) {
            const PlistDict* modelArchive = entry.As<PlistDict>();
            if (!modelArchive) return nullptr;
            SpecialDictionaryModelRef model = BaseSpecialDictionaryModel::decode(*modelArchive);
            // One unreadable model rejects the whole preference, so a caller never receives a list
            // with entries silently dropped.
            if (!model) return nullptr;
            // The stored order is kept, which matters because lookups and removals take the first
            // match. The current ID is not checked against the list; an unmatched one just has no
            // name.
            preference->dictionaryModelArray.push_back(std::move(model));
        }
    }
    return preference;
}

std::optional<PlistData> KDSpecialDictionaryPreference::archivedData() const { return ToData(encode()); }

// Unparsable bytes, a top value that is not a dictionary and an archive refused by decode() all
// give null, with nothing to tell them apart.
std::shared_ptr<KDSpecialDictionaryPreference> KDSpecialDictionaryPreference::unarchiveObjectWithData(
    const PlistData& data) {
    const std::optional<PlistDict> archive = FromData(data);
    return archive ? decode(*archive) : nullptr;
}

// ---- KDLanguagePreference ----------------------------------------------------

void KDLanguagePreference::setFromLanguage(const std::optional<std::string>& language,
                                           DictionaryEngineType engineType) {
    // Engine type 0 is not accepted as a key. A missing language is ignored and does not clear the
    // entry, so the language set earlier for that engine stays.
    if (!language || engineType == 0) return;
    fromLanguageDictionary[engineType] = *language;
}

void KDLanguagePreference::setToLanguage(const std::optional<std::string>& language, DictionaryEngineType engineType) {
    // The same guard as in setFromLanguage. The two maps are independent, so an engine can have a
    // language on one side only.
    if (!language || engineType == 0) return;
    toLanguageDictionary[engineType] = *language;
}

std::optional<std::string> KDLanguagePreference::fromLanguageOfEngineType(DictionaryEngineType engineType) const {
    // find() is used because operator[] would insert an empty language for an unknown engine, and
    // is not available on a const map.
    const auto it = fromLanguageDictionary.find(engineType);
    return it == fromLanguageDictionary.end() ? std::nullopt : std::optional<std::string>(it->second);
}

std::optional<std::string> KDLanguagePreference::toLanguageOfEngineType(DictionaryEngineType engineType) const {
    const auto it = toLanguageDictionary.find(engineType);
    return it == toLanguageDictionary.end() ? std::nullopt : std::optional<std::string>(it->second);
}

PlistDict KDLanguagePreference::encode() const {
    PlistDict archive;
    archive[kArchiveClassKey] = className();
    // Widened to 64 bits because decode() looks for an int64_t and refuses a number held as
    // another kind.
    archive[kPreferenceKey_EngineType] = PlistValue(int64_t(engineType));
    archive[kPreferenceKey_FromLanguageDictionary] = EncodeLanguages(fromLanguageDictionary);
    archive[kPreferenceKey_ToLanguageDictionary] = EncodeLanguages(toLanguageDictionary);
    return archive;
}

std::shared_ptr<KDLanguagePreference> KDLanguagePreference::decode(const PlistDict& archive) {
    auto preference = std::make_shared<KDLanguagePreference>();
    if (ClassOf(archive) != preference->className()) return nullptr;
    const auto it = archive.find(kPreferenceKey_EngineType);
    // Without the key the engine type keeps the value a new preference starts with.
    if (it != archive.end()) {
        const int64_t* type = it->second.As<int64_t>();
        // The range is checked before narrowing: 4294967301 cut to 32 bits would become 5 and pass
        // for a real engine type.
        if (!type || *type < INT32_MIN || *type > INT32_MAX) return nullptr;
        preference->engineType = DictionaryEngineType(*type);
    }
    // Either dictionary failing rejects the whole preference, so the partly filled maps
    // DecodeLanguages can leave behind are never returned.
    if (!DecodeLanguages(archive, kPreferenceKey_FromLanguageDictionary, &preference->fromLanguageDictionary) ||
        !DecodeLanguages(archive, kPreferenceKey_ToLanguageDictionary, &preference->toLanguageDictionary))
        return nullptr;
    return preference;
}

// Gives none when the archive cannot be represented as a property list, so callers must check
// before storing the bytes.
std::optional<PlistData> KDLanguagePreference::archivedData() const { return ToData(encode()); }

std::shared_ptr<KDLanguagePreference> KDLanguagePreference::unarchiveObjectWithData(const PlistData& data) {
    const std::optional<PlistDict> archive = FromData(data);
    return archive ? decode(*archive) : nullptr;
}

}  // namespace lexiscope::dictionary
