// The lookup controller's preferences and language queries: the four
// preferences saved to and loaded from the settings store as archives, the
// source, target and speech languages an engine offers (bounded by its
// property list, the repository and the OCR languages), the pair tests, and
// the names of the engines the user may choose.
#include <algorithm>
#include <set>

#include "app/dictionary/data_source_repository.h"
#include "app/dictionary/dictionary_models.h"
#include "app/dictionary/kd_dictionary_translation_controller.h"
#include "app/dictionary/language_ids.h"
#include "app/dictionary/stardict_engine.h"
#include "app/foundation/kd_settings_controller.h"

namespace lexiscope::dictionary {

namespace {

// These keys identify the stored archives. Renaming one makes the load find nothing under it, so a
// preference saved earlier is no longer picked up.
constexpr const char* kDictionaryLanguagePreferenceKey = "KDDictionaryTranslationController_DictionaryLanguagePreference";
constexpr const char* kTranslationLanguagePreferenceKey =
    "KDDictionaryTranslationController_TranslationLanguagePreference";
constexpr const char* kStarDictPreferenceKey = "KDDictionaryTranslationController_StarDictPreference";
constexpr const char* kLingoesPreferenceKey = "KDDictionaryTranslationController_LingoesPreference";
// Marks a variant of a source language and is appended without a space, so X becomes X(Landscape).
// SupportsPair and IsSwitchable try the plain id first and this form second.
constexpr const char* kLandscapeSuffix = "(Landscape)";

foundation::KDSettingsController& Settings() { return foundation::KDSettingsController::sharedInstance(); }

// Compares whole strings byte by byte, so letter case and a suffix in brackets both count.
bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Works on its own copy and orders by byte value, not by the rules of a locale.
std::vector<std::string> Sorted(std::vector<std::string> list) {
    std::sort(list.begin(), list.end());
    return list;
}

// An id without a known proto code is used as it stands, so the caller always has a string to look
// up.
std::string ProtoCode(const std::string& id) {
    return UniversalLanguageIDTranslateController::protoLanguageCodeFromMLSLanguageID(id).value_or(id);
}

// Stores an archive as the key's user value or registered default.
template <class Preference>
void Save(const std::shared_ptr<Preference>& preference, const char* key, bool asDefault) {
    // An unset preference, or one that gives no archive, writes nothing and leaves the stored
    // value as it was.
    if (!preference) return;
    std::optional<platform::PlistData> data = preference->archivedData();
    if (!data) return;
    if (asDefault)
        Settings().setDefaultDataValue(*data, key);
    else
        Settings().setDataValue(*data, key);
}

}  // namespace

// ---- save and load ------------------------------------------------------------------

void KDDictionaryTranslationController::saveAllSharedPreferenceToSetting() {
    // The four saves are independent: a preference that is unset is skipped and the others are
    // still written. All go in as user values, not as defaults.
    saveDictionaryLanguagePreference();
    saveTranslationLanguagePreference();
    saveLingoesPreference();
    saveStarDictPreference();
}

// Each preference is replaced on its own, so one that is absent from the store does not hold back
// the other three.
void KDDictionaryTranslationController::loadAllSharedPreferenceFromSetting() {
    loadDictionaryLanguagePreference();
    loadTranslationLanguagePreference();
    loadLingoesPreference();
    loadStarDictPreference();
}

void KDDictionaryTranslationController::saveDictionaryLanguagePreference() {
    // The getter takes the lock just long enough to copy the pointer, so archiving and the
    // settings store run without mutex_ held.
    Save(dictionaryLanguagePreference(), kDictionaryLanguagePreferenceKey, false);
}
void KDDictionaryTranslationController::saveTranslationLanguagePreference() {
    Save(translationLanguagePreference(), kTranslationLanguagePreferenceKey, false);
}
void KDDictionaryTranslationController::saveStarDictPreference() {
    Save(starDictPreference(), kStarDictPreferenceKey, false);
}
void KDDictionaryTranslationController::saveLingoesPreference() {
    Save(lingoesPreference(), kLingoesPreferenceKey, false);
}
void KDDictionaryTranslationController::saveDictionaryLanguagePreferenceAsDefault() {
    // Differs from the plain save in the last argument alone: the same key is written as a
    // registered default instead of a user value.
    Save(dictionaryLanguagePreference(), kDictionaryLanguagePreferenceKey, true);
}
void KDDictionaryTranslationController::saveTranslationLanguagePreferenceAsDefault() {
    Save(translationLanguagePreference(), kTranslationLanguagePreferenceKey, true);
}

// Stored data that does not decode leaves the current preference in place.
void KDDictionaryTranslationController::loadDictionaryLanguagePreference() {
    // A key with no data also leaves the current preference alone. Decoding is done before the
    // setter is called, so mutex_ is held just for the exchange of pointers.
    if (auto data = Settings().dataValueWithKey(kDictionaryLanguagePreferenceKey))
        if (auto preference = KDLanguagePreference::unarchiveObjectWithData(*data))
            setDictionaryLanguagePreference(std::move(preference));
}
void KDDictionaryTranslationController::loadTranslationLanguagePreference() {
    if (auto data = Settings().dataValueWithKey(kTranslationLanguagePreferenceKey))
        if (auto preference = KDLanguagePreference::unarchiveObjectWithData(*data))
            setTranslationLanguagePreference(std::move(preference));
}
void KDDictionaryTranslationController::loadStarDictPreference() {
    // The two special dictionary preferences decode as KDSpecialDictionaryPreference, not as the
    // language pair type, so their keys must not be swapped with the ones above.
    if (auto data = Settings().dataValueWithKey(kStarDictPreferenceKey))
        if (auto preference = KDSpecialDictionaryPreference::unarchiveObjectWithData(*data))
            setStarDictPreference(std::move(preference));
}
void KDDictionaryTranslationController::loadLingoesPreference() {
    if (auto data = Settings().dataValueWithKey(kLingoesPreferenceKey))
        if (auto preference = KDSpecialDictionaryPreference::unarchiveObjectWithData(*data))
            setLingoesPreference(std::move(preference));
}

// ---- accessors -------------------------------------------------------------------------

std::shared_ptr<KDLanguagePreference> KDDictionaryTranslationController::dictionaryLanguagePreference() const {
    // The lock covers the pointer, not the object behind it. Callers share that object with the
    // controller, so changing its fields is not protected by mutex_.
    std::lock_guard<std::mutex> lock(mutex_);
    return dictionaryLanguagePreference_;
}
std::shared_ptr<KDLanguagePreference> KDDictionaryTranslationController::translationLanguagePreference() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return translationLanguagePreference_;
}
std::shared_ptr<KDSpecialDictionaryPreference> KDDictionaryTranslationController::starDictPreference() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return starDictPreference_;
}
std::shared_ptr<KDSpecialDictionaryPreference> KDDictionaryTranslationController::lingoesPreference() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lingoesPreference_;
}
void KDDictionaryTranslationController::setDictionaryLanguagePreference(std::shared_ptr<KDLanguagePreference> p) {
    // Swaps the pointer only; a caller that fetched the previous preference keeps it alive and
    // goes on seeing its old values.
    std::lock_guard<std::mutex> lock(mutex_);
    dictionaryLanguagePreference_ = std::move(p);
}
void KDDictionaryTranslationController::setTranslationLanguagePreference(std::shared_ptr<KDLanguagePreference> p) {
    std::lock_guard<std::mutex> lock(mutex_);
    translationLanguagePreference_ = std::move(p);
}
void KDDictionaryTranslationController::setStarDictPreference(std::shared_ptr<KDSpecialDictionaryPreference> p) {
    std::lock_guard<std::mutex> lock(mutex_);
    starDictPreference_ = std::move(p);
}
void KDDictionaryTranslationController::setLingoesPreference(std::shared_ptr<KDSpecialDictionaryPreference> p) {
    std::lock_guard<std::mutex> lock(mutex_);
    lingoesPreference_ = std::move(p);
}

const BaseDictionaryDataSourceRepositoryProtocol* KDDictionaryTranslationController::classOfDataSourceRepository() const {
    // A raw pointer handed out without ownership: the repository must live as long as the
    // controller or a caller may use it.
    std::lock_guard<std::mutex> lock(mutex_);
    return repository_;
}
// The shared controller's repository is also the one the user-dictionary
// engines ask for their folders.
void KDDictionaryTranslationController::setClassOfDataSourceRepository(
    const BaseDictionaryDataSourceRepositoryProtocol* repository) {
    {
        // The inner block releases mutex_ before the shared setting is changed, so that outside
        // call never runs with this lock held.
        std::lock_guard<std::mutex> lock(mutex_);
        repository_ = repository;
    }
    if (this == SharedInstancePointer()) SetClassOfDataSourceRepository(repository);
}
std::optional<std::vector<std::string>> KDDictionaryTranslationController::arrayOfAvailableOCRLanguages() const {
    // Returns a copy, so a caller can walk the list while another thread replaces it.
    std::lock_guard<std::mutex> lock(mutex_);
    return ocrLanguages_;
}
void KDDictionaryTranslationController::setArrayOfAvailableOCRLanguages(
    std::optional<std::vector<std::string>> languages) {
    std::lock_guard<std::mutex> lock(mutex_);
    ocrLanguages_ = std::move(languages);
}

KDDictionaryTranslationController::LanguagePair KDDictionaryTranslationController::dictionaryLanguagePair() const {
    LanguagePair pair;
    // Type and both languages are read through one fetched pointer, so they come from the same
    // preference even if another is set meanwhile. With no preference the pair keeps its initial
    // values.
    if (std::shared_ptr<KDLanguagePreference> preference = dictionaryLanguagePreference()) {
        pair.engineType = preference->engineType;
        pair.fromLanguage = preference->fromLanguage();
        pair.toLanguage = preference->toLanguage();
    }
    return pair;
}

// ---- language lists ------------------------------------------------------------------------

std::vector<std::string> KDDictionaryTranslationController::SourceLanguages(DictionaryEngineType type,
                                                                           bool dictionary) const {
    // The list passes through three stages: what the engine offers, what the repository leaves of
    // it, and what OCR can read. An offer of fr, en, de that the repository leaves whole and OCR
    // languages en, fr give en, fr.
    if (type == kEngineTypeUnknown) return {};
    EngineClassRef engineClass = classWithEngineType(type);
    if (!engineClass) return {};
    BaseDictionaryTranslationEngine& engine = engineClass->sharedInstance();
    const std::optional<std::vector<std::string>> ocr = arrayOfAvailableOCRLanguages();
    // A user dictionary offers the OCR languages as they are.
    if (engine.isSpecialDictionary()) return ocr.value_or(std::vector<std::string>{});

    // An engine that offers nothing gives an empty list here, and the repository is still asked
    // with it.
    std::optional<std::vector<std::string>> offered =
        dictionary ? engine.supportDictionaryFromLanguages() : engine.supportTranslationFromLanguages();
    std::vector<std::string> list = offered.value_or(std::vector<std::string>{});
    // The argument true asks for the source side; TargetLanguages passes false. A repository that
    // answers none empties the list, while having no repository leaves the engine's offer
    // unchanged.
    if (const BaseDictionaryDataSourceRepositoryProtocol* repository = classOfDataSourceRepository())
        list = repository->arrayOfAvailableLanguagesWithEngineType(type, list, true, std::nullopt)
                   .value_or(std::vector<std::string>{});
    // Unknown OCR languages mean no source at all, not an unrestricted list.
    if (!ocr) return {};
    // The intersection also removes duplicates; sorting makes the order independent of the engine
    // and the repository.
    return Sorted(arrayIntersectWithArray(list, *ocr));
}

std::vector<std::string> KDDictionaryTranslationController::TargetLanguages(DictionaryEngineType type,
                                                                           const OptionalText& from,
                                                                           bool dictionary) const {
    // User dictionaries have no target languages. SupportsPair relies on a target being listed, so
    // it is false for them whatever pair is asked.
    if (type == kEngineTypeUnknown || isUserDictionaryEngineType(type)) return {};
    EngineClassRef engineClass = classWithEngineType(type);
    // Targets depend on the source, so without one there is nothing to list.
    if (!engineClass || !from) return {};
    BaseDictionaryTranslationEngine& engine = engineClass->sharedInstance();
    if (engine.isSpecialDictionary()) return {};
    // The source goes to the engine exactly as given, including a (Landscape) suffix; callers must
    // pass the spelling that the source list holds.
    std::optional<std::vector<std::string>> offered = dictionary
                                                          ? engine.supportDictionaryToLanguagesWithFromLanguage(*from)
                                                          : engine.supportTranslationToLanguagesWithFromLanguage(*from);
    std::vector<std::string> list = offered.value_or(std::vector<std::string>{});
    if (const BaseDictionaryDataSourceRepositoryProtocol* repository = classOfDataSourceRepository())
        list = repository->arrayOfAvailableLanguagesWithEngineType(type, list, false, std::nullopt)
                   .value_or(std::vector<std::string>{});
    // The OCR languages are not applied here: they restrict what can be read as a source, not what
    // can be translated into.
    return Sorted(std::move(list));
}

std::vector<std::string> KDDictionaryTranslationController::supportDictionaryFromLanguagesWithEngineType(
    DictionaryEngineType type) const {
    // The flag picks the engine's dictionary lists; false in the translation variants picks its
    // translation lists. The remaining filtering is the same for both.
    return SourceLanguages(type, true);
}
std::vector<std::string> KDDictionaryTranslationController::supportTranslationFromLanguagesWithEngineType(
    DictionaryEngineType type) const {
    return SourceLanguages(type, false);
}
std::vector<std::string> KDDictionaryTranslationController::supportDictionaryToLanguagesWithEngineType(
    DictionaryEngineType type, const OptionalText& fromLanguage) const {
    return TargetLanguages(type, fromLanguage, true);
}
std::vector<std::string> KDDictionaryTranslationController::supportTranslationToLanguagesWithEngineType(
    DictionaryEngineType type, const OptionalText& fromLanguage) const {
    return TargetLanguages(type, fromLanguage, false);
}

std::vector<std::string> KDDictionaryTranslationController::supportTextToSpeechLanguagesWithEngineType(
    DictionaryEngineType type) const {
    if (type == kEngineTypeUnknown) return {};
    EngineClassRef engineClass = classWithEngineType(type);
    if (!engineClass) return {};
    // Taken straight from the engine: neither the repository nor the OCR languages narrow the
    // speech list.
    return engineClass->sharedInstance().supportTextToSpeechLanguages().value_or(std::vector<std::string>{});
}

std::vector<std::string> KDDictionaryTranslationController::supportDictionaryFromLanguagesWithCurrentPreference()
    const {
    // Fetched once and then tested, so a preference cleared by another thread cannot turn null
    // between the test and its use.
    auto preference = dictionaryLanguagePreference();
    return preference ? supportDictionaryFromLanguagesWithEngineType(preference->engineType)
                      : std::vector<std::string>{};
}
std::vector<std::string> KDDictionaryTranslationController::supportDictionaryToLanguagesWithCurrentPreference() const {
    auto preference = dictionaryLanguagePreference();
    // The preference's own source language decides which targets are listed; if it has none, the
    // list is empty.
    return preference ? supportDictionaryToLanguagesWithEngineType(preference->engineType, preference->fromLanguage())
                      : std::vector<std::string>{};
}
std::vector<std::string> KDDictionaryTranslationController::supportTranslationFromLanguagesWithCurrentPreference()
    const {
    auto preference = translationLanguagePreference();
    return preference ? supportTranslationFromLanguagesWithEngineType(preference->engineType)
                      : std::vector<std::string>{};
}
std::vector<std::string> KDDictionaryTranslationController::supportTranslationToLanguagesWithCurrentPreference()
    const {
    // Uses the translation preference, which is held apart from the dictionary one and may name
    // another engine.
    auto preference = translationLanguagePreference();
    return preference
               ? supportTranslationToLanguagesWithEngineType(preference->engineType, preference->fromLanguage())
               : std::vector<std::string>{};
}

// ---- tests ------------------------------------------------------------------------------------

bool KDDictionaryTranslationController::isDictionaryTranslationEngineValid(DictionaryEngineType type) const {
    const BaseDictionaryDataSourceRepositoryProtocol* repository = classOfDataSourceRepository();
    // Without a repository no engine counts as valid, so pair tests fail even though
    // SourceLanguages can still list the engine's offer.
    return repository && repository->isDictoinaryValidWithEngineType(type);
}

bool KDDictionaryTranslationController::SupportsPair(DictionaryEngineType type, const OptionalText& from,
                                                    const OptionalText& to, bool dictionary) const {
    // Rejects the cheap cases first; the language lists below need the engine and the repository.
    if (type == kEngineTypeUnknown || !isDictionaryTranslationEngineValid(type) || !from || !to) return false;
    // Both ids are brought to their proto code before the comparison, so different ids with the
    // same code are treated alike.
    std::string source = ProtoCode(*from);
    const std::string target = ProtoCode(*to);
    const std::vector<std::string> sources = SourceLanguages(type, dictionary);
    if (!Contains(sources, source)) {
        // The plain id is not offered, so the landscape form gets a try. If the sources hold
        // X(Landscape) and X was asked for, the test goes on with X(Landscape).
        source += kLandscapeSuffix;
        if (!Contains(sources, source)) return false;
    }
    // Asks with the spelling that matched above, not the caller's, because the targets are looked
    // up by that source.
    return Contains(TargetLanguages(type, source, dictionary), target);
}

bool KDDictionaryTranslationController::isDictionaryEngine(DictionaryEngineType type, const OptionalText& fromLanguage,
                                                           const OptionalText& toLanguage) const {
    return SupportsPair(type, fromLanguage, toLanguage, true);
}
bool KDDictionaryTranslationController::isTranslationEngine(DictionaryEngineType type,
                                                            const OptionalText& fromLanguage,
                                                            const OptionalText& toLanguage) const {
    return SupportsPair(type, fromLanguage, toLanguage, false);
}

bool KDDictionaryTranslationController::isTextToSpeechEngine(DictionaryEngineType type,
                                                             const OptionalText& language) const {
    if (type == kEngineTypeUnknown || !language) return false;
    const std::vector<std::string> languages = supportTextToSpeechLanguagesWithEngineType(type);
    // Accepts the id as given or its proto code, since the speech list may hold either. Whether
    // the repository considers the engine valid is not asked here.
    return Contains(languages, *language) || Contains(languages, ProtoCode(*language));
}

bool KDDictionaryTranslationController::IsSwitchable(const OptionalText& from, const OptionalText& to,
                                                    DictionaryEngineType type, bool dictionary) const {
    // Tests the pair the other way round: the old target has to be a source, and the old source
    // has to be a target of it. User dictionaries are never switchable.
    if (isUserDictionaryEngineType(type) || !from || !to) return false;
    const std::vector<std::string> sources = SourceLanguages(type, dictionary);
    // Unlike in SupportsPair, the ids are not turned into proto codes here; they must already be
    // spelled as in the lists.
    std::string newSource = *to;
    if (!Contains(sources, newSource)) {
        // An id that already carries a bracketed suffix gets no second one: B(X) missing from the
        // sources ends the test instead of becoming B(X)(Landscape).
        if (newSource.find('(') != std::string::npos) return false;
        newSource += kLandscapeSuffix;
        if (!Contains(sources, newSource)) return false;
    }
    // Cuts the source at its first bracket before using it as a target: X(Landscape) becomes X.
    // With no bracket, find gives npos and the whole id is kept.
    const std::string newTarget = from->substr(0, from->find('('));
    return Contains(TargetLanguages(type, newSource, dictionary), newTarget);
}

bool KDDictionaryTranslationController::isSwitchableDictionaryLanguagePairWithFromLangauge(
    const OptionalText& fromLanguage, const OptionalText& toLanguage, DictionaryEngineType type) const {
    return IsSwitchable(fromLanguage, toLanguage, type, true);
}
bool KDDictionaryTranslationController::isSwitchableTranslationLanguagePairWithFromLangauge(
    const OptionalText& fromLanguage, const OptionalText& toLanguage, DictionaryEngineType type) const {
    return IsSwitchable(fromLanguage, toLanguage, type, false);
}

// ---- engine names ----------------------------------------------------------------------------

const std::vector<DictionaryEngineType>& KDDictionaryTranslationController::availableEngineTypes() {
    // The order here is the order in which the dictionary engine names are returned. The list is
    // built once, and callers get a reference to it.
    static const std::vector<DictionaryEngineType> types = {
        kEngineTypeDefaultOnline, kEngineTypeDrEye,   kEngineTypeBaidu,    kEngineTypeKandrel,
        kEngineTypeTranStar,      kEngineTypeCollins, kEngineTypeStarDict, kEngineTypeLingoes,
    };
    return types;
}

std::optional<std::vector<std::string>> KDDictionaryTranslationController::supportDictionaryEngineNames() const {
    const BaseDictionaryDataSourceRepositoryProtocol* repository = classOfDataSourceRepository();
    // No repository and no valid engine both answer none, so a list that is returned holds at
    // least one name.
    if (!repository) return std::nullopt;
    std::vector<std::string> names;
    for (DictionaryEngineType type : availableEngineTypes()) {
        // A type with no engine class, or whose engine has no name, is passed over.
        OptionalText name = engineNameFromEngineType(type);
        if (name && repository->isDictoinaryValidWithEngineType(type)) names.push_back(*name);
    }
    if (names.empty()) return std::nullopt;
    return names;
}

std::optional<std::vector<std::string>> KDDictionaryTranslationController::
    supportedDictionaryEngineNamesWithFromLanguage(const OptionalText& fromLanguage,
                                                   const OptionalText& toLanguage) const {
    const BaseDictionaryDataSourceRepositoryProtocol* repository = classOfDataSourceRepository();
    // An empty language string is treated like a missing one; both answer none before an engine is
    // asked.
    if (!repository || !fromLanguage || fromLanguage->empty() || !toLanguage || toLanguage->empty())
        return std::nullopt;
    std::vector<std::string> names;
    for (DictionaryEngineType type : availableEngineTypes()) {
        OptionalText name = engineNameFromEngineType(type);
        // The pair test comes last because it builds the source and target lists. Since it fails
        // for user dictionaries, their names do not appear here, although
        // supportDictionaryEngineNames can return them.
        if (name && repository->isDictoinaryValidWithEngineType(type) &&
            isDictionaryEngine(type, fromLanguage, toLanguage))
            names.push_back(*name);
    }
    if (names.empty()) return std::nullopt;
    return names;
}

std::vector<std::string> KDDictionaryTranslationController::supportTranslationEngineNames() const {
    std::vector<std::string> names;
    // The candidates are fixed, Google before Baidu, and the repository is not consulted. If
    // neither has a name the list is empty, not none as in the dictionary queries.
    for (DictionaryEngineType type : {kEngineTypeGoogle, kEngineTypeBaidu})
        if (OptionalText name = engineNameFromEngineType(type)) names.push_back(*name);
    return names;
}

OptionalText KDDictionaryTranslationController::engineNameFromEngineType(DictionaryEngineType type) {
    EngineClassRef engineClass = classWithEngineType(type);
    // None stands for an unregistered type as well as for an engine that reports no name itself.
    if (!engineClass) return std::nullopt;
    return engineClass->sharedInstance().engineName();
}

DictionaryEngineType KDDictionaryTranslationController::engineTypeFromEngineName(const OptionalText& name) {
    // Needed before the loop: two empty optionals compare equal, so a missing name would otherwise
    // match the first engine without one.
    if (!name) return kEngineTypeUnknown;
    // Walks the engine table instead of availableEngineTypes, so an engine outside that list can
    // be found too. If two engines share a name, the first in the table's order wins.
    for (const auto& [type, className] : dictionaryOfDictionaryTranslationEngine())
        if (engineNameFromEngineType(type) == name) return type;
    return kEngineTypeUnknown;
}

// Keeps the order of a and drops repeats: c, a, c, b intersected with b, c gives c, b.
std::vector<std::string> KDDictionaryTranslationController::arrayIntersectWithArray(const std::vector<std::string>& a,
                                                                                   const std::vector<std::string>& b) {
    const std::set<std::string> inB(b.begin(), b.end());
    std::set<std::string> seen;
    std::vector<std::string> both;
    // insert reports true just for the first occurrence of an item, which is what removes
    // duplicates; items absent from b never reach it.
    for (const std::string& item : a)
        if (inB.count(item) && seen.insert(item).second) both.push_back(item);
    return both;
}

}  // namespace lexiscope::dictionary
