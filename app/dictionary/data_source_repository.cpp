// The data-source repositories and the checked removal of a dictionary
// folder. See data_source_repository.h.
#include "app/dictionary/data_source_repository.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/dictionary/language_ids.h"
#include "app/foundation/kd_string.h"
#include "platform/bundle.h"

namespace lexiscope::dictionary {
namespace {

namespace fs = std::filesystem;
using foundation::KDError;
using foundation::KDErrorInfoValue;

// Engine types with built-in data files.
constexpr DictionaryEngineType kEngineTypeDrEye = 5;
constexpr DictionaryEngineType kEngineTypeTranStar = 7;
constexpr DictionaryEngineType kEngineTypeCollins = 8;

// Stores of the imported dictionaries below the Documents folder.
constexpr const char* kDefaultStarDictStore = "Dictionarys/starDict";
constexpr const char* kDefaultLingoesStore = "Dictionarys/lingoes";

// The tables and the converted language ids are compared as whole, case-sensitive strings, so
// every spelling here must match what the id conversion returns.
constexpr const char* kEnglish = "MLS_English";

// A built-in dictionary of a language pair: the pair in either direction
// unless one-way is set (then only first -> second).
struct PairFile {
    const char* first;
    const char* second;
    // Name below the resource folder. Dr.Eye and TranStar paths end with it, while the Collins
    // path adds one more element after it.
    const char* fileName;
    bool oneWay;
};

// Each pair is entered once; FindPairFile tries the reverse direction itself, so a mirrored row
// would add nothing.
constexpr PairFile kCollinsFiles[] = {
    {kEnglish, "MLS_Spanish", "collins.enes", false},
    {kEnglish, "MLS_ChineseTraditional", "collins.encht", false},
    {kEnglish, "MLS_ChineseSimplified", "collins.enchs", false},
    {kEnglish, "MLS_Italian", "collins.enit", false},
    {kEnglish, "MLS_German", "collins.ende", false},
    {kEnglish, "MLS_French", "collins.enfr", false},
    {kEnglish, "MLS_Portuguese", "collins.enpt", false},
    {kEnglish, "MLS_Polish", "collins.enpl", false},
    {kEnglish, "MLS_Norwegian", "collins.enno", false},
    {kEnglish, "MLS_Arabic", "collins.enar", true},
    {kEnglish, "MLS_Japanese", "collins.enja", false},
    {kEnglish, "MLS_Korean", "collins.enko", false},
    {kEnglish, "MLS_Russian", "collins.enru", false},
    {"MLS_Spanish", "MLS_ChineseSimplified", "collins.eschs", false},
    {"MLS_Spanish", "MLS_Japanese", "collins.esja", false},
};
constexpr PairFile kDrEyeFiles[] = {
    {kEnglish, "MLS_ChineseTraditional", "CHTData", false},
    {kEnglish, "MLS_ChineseSimplified", "CHSData", false},
};
constexpr PairFile kTranStarFiles[] = {
    {kEnglish, "MLS_ChineseSimplified", "EnChs", false},
    {"MLS_Japanese", "MLS_ChineseSimplified", "JpChs", false},
};

// Takes the array by reference so that its length comes from the type and no end marker is needed.
// The first matching row wins. In kCollinsFiles, Spanish to English finds "collins.enes" through
// the reverse test, whereas Arabic to English finds nothing because that row is one-way.
template <size_t N> const char* FindPairFile(const PairFile (&table)[N], const std::string& from, const std::string& to) {
    for (const PairFile& row : table) {
        if (from == row.first && to == row.second) return row.fileName;
        if (!row.oneWay && from == row.second && to == row.first) return row.fileName;
    }
    return nullptr;
}

// Declared apart from the definition to carry the attribute, which lets the compiler check the
// arguments against the format.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char* text = nullptr;
    const int n = vasprintf(&text, format, args);
    va_end(args);
    // The return value is tested first, since a failed vasprintf need not leave a usable pointer.
    // A failure gives an empty text.
    if (n < 0 || !text) return {};
    std::string out(text, size_t(n));
    // vasprintf allocates with malloc, so the buffer goes back through free once it has been
    // copied.
    std::free(text);
    return out;
}

// The first error wins: a slot that is already filled stays as it is, and a null slot means the
// caller wants no details. Callers can therefore report a general failure after a nested call
// without hiding its more exact cause.
void FillRefusal(KDErrorRef* error, const std::string& domain, unsigned long lineNumber, const std::string& message) {
    if (!error || *error) return;
    *error = KDError::errorWithDomain(domain, foundation::kKDErrorCodeParameterInvalidity, lineNumber,
                                      std::string(foundation::kKDErrorMessageParameterInvalidity),
                                      KDErrorInfoValue(message));
}

}  // namespace

// ---- folders of dictionary ids -------------------------------------------------

std::optional<std::string> DictionaryFolderPath(const std::string& store, const std::string& dictionaryID) {
    // An empty id asks for the store itself; the removal methods below rely on this to find the
    // folder they work in.
    if (dictionaryID.empty()) return store;
    // The id must be a single path element. "." and ".." name other folders, "/" would add levels,
    // and a zero byte would cut the path short in C file calls. So "abc" gives "<store>/abc",
    // while "../abc" gives none.
    if (dictionaryID == "." || dictionaryID == ".." || dictionaryID.find('/') != std::string::npos ||
        dictionaryID.find('\0') != std::string::npos)
        return std::nullopt;
    return store + "/" + dictionaryID;
}

// 36 characters are 32 hexadecimal digits and 4 hyphens; the form in braces has 38 and fails the
// length test.
bool IsDictionaryGUID(const std::string& text) {
    // KDString::isGUID also takes a GUID in braces; a folder id never has them.
    return text.size() == 36 && foundation::KDString::isGUID(text);
}

// Checks the id's form, then that the folder is a real directory, then that its resolved path lies
// directly in the resolved store, and deletes only after all three. A folder that is already gone
// counts as a failure, not as success.
bool RemoveDictionaryFolder(const std::string& store, const std::string& dictionaryID, const std::string& domain,
                            KDErrorRef* error) {
    // This must stay ahead of the join below: an empty id would otherwise make the path name the
    // store itself, and the whole store would be the target.
    if (!IsDictionaryGUID(dictionaryID)) {
        FillRefusal(error, domain, __LINE__, "dictionaryID:" + dictionaryID + " is not a GUID.");
        return false;
    }
    const std::string folder = store + "/" + dictionaryID;
    struct stat info {};
    // lstat looks at the entry itself, so a symbolic link to a directory is refused where stat
    // would follow it. The empty store is tested first because the joined path would then start at
    // the file system root.
    if (store.empty() || lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        FillRefusal(error, domain, __LINE__, "dictionary folder:" + folder + " is not a directory.");
        return false;
    }
    std::error_code ec;
    // The store may itself be reached through symbolic links, so both sides are resolved before
    // they are compared. The error_code overload reports failure through `ec` instead of throwing.
    const fs::path storeResolved = fs::canonical(store, ec);
    if (ec) {
        FillRefusal(error, domain, __LINE__, "store:" + store + " does not exist.");
        return false;
    }
    const fs::path folderResolved = fs::canonical(folder, ec);
    // The parent must equal the store exactly, so neither a deeper folder nor one elsewhere
    // passes. The name is compared too, with upper and lower case distinct.
    if (ec || folderResolved.parent_path() != storeResolved || folderResolved.filename() != dictionaryID) {
        FillRefusal(error, domain, __LINE__, "dictionary folder:" + folder + " is not inside its store.");
        return false;
    }
    // Collected in a local slot so that an error already held by the caller is not replaced.
    KDErrorRef removalError;
    if (!foundation::KDFileManager::removeItemAtPath(folderResolved.string(), &removalError)) {
        if (error && !*error) *error = removalError;
        return false;
    }
    return true;
}

// ---- BaseDictionaryDataSourceRepository ----------------------------------------

const BaseDictionaryDataSourceRepository& BaseDictionaryDataSourceRepository::sharedInstance() {
    static const BaseDictionaryDataSourceRepository instance;
    return instance;
}

void BaseDictionaryDataSourceRepository::makeError(KDErrorRef* error, unsigned long lineNumber,
                                                   const std::string& message) const {
    FillRefusal(error, className(), lineNumber, message);
}

// The base class does no filtering: the list comes back as given, including none, and the other
// arguments are ignored.
std::optional<std::vector<std::string>> BaseDictionaryDataSourceRepository::arrayOfAvailableLanguagesWithEngineType(
    DictionaryEngineType, const std::optional<std::vector<std::string>>& array, bool,
    const std::optional<std::string>&) const {
    return array;
}

// The base class knows no data files, so this and the two store lookups below refuse every request
// with the same message.
std::optional<std::string> BaseDictionaryDataSourceRepository::dbPathWithEngineType(
    DictionaryEngineType, const std::optional<std::string>&, const std::optional<std::string>&,
    KDErrorRef* error) const {
    makeError(error, __LINE__, kRepositoryOverrideMessage);
    return std::nullopt;
}

std::optional<std::string> BaseDictionaryDataSourceRepository::dbPathOfStarDictWithDictionaryID(
    const std::optional<std::string>&, KDErrorRef* error) const {
    makeError(error, __LINE__, kRepositoryOverrideMessage);
    return std::nullopt;
}

std::optional<std::string> BaseDictionaryDataSourceRepository::dbPathOfLingoesWithDictionaryID(
    const std::optional<std::string>&, KDErrorRef* error) const {
    makeError(error, __LINE__, kRepositoryOverrideMessage);
    return std::nullopt;
}

// The base class reports every engine type as not valid, in line with its path lookups, which find
// nothing.
bool BaseDictionaryDataSourceRepository::isDictoinaryValidWithEngineType(DictionaryEngineType) const { return false; }

bool BaseDictionaryDataSourceRepository::isDictoinaryValidWithEngineType(DictionaryEngineType,
                                                                         const std::optional<std::string>&) const {
    return false;
}

bool BaseDictionaryDataSourceRepository::removeStarDictDirectoryWithDictionaryID(const std::string& dictionaryID,
                                                                                 KDErrorRef* error) const {
    // The empty id asks for the store folder rather than for one dictionary. With the base class's
    // own lookup this is none, so the removal ends here.
    const std::optional<std::string> store = dbPathOfStarDictWithDictionaryID(std::string(), error);
    if (!store) {
        // Takes effect only if the lookup left the error slot empty, because makeError keeps an
        // earlier error.
        makeError(error, __LINE__, "StarDict store is nil");
        return false;
    }
    return RemoveDictionaryFolder(*store, dictionaryID, className(), error);
}

bool BaseDictionaryDataSourceRepository::removeLingoesDirectoryWithDictionaryID(const std::string& dictionaryID,
                                                                                KDErrorRef* error) const {
    // Same order as for StarDict: the store is found first, and the id is checked afterwards in
    // RemoveDictionaryFolder.
    const std::optional<std::string> store = dbPathOfLingoesWithDictionaryID(std::string(), error);
    if (!store) {
        makeError(error, __LINE__, "Lingoes store is nil");
        return false;
    }
    return RemoveDictionaryFolder(*store, dictionaryID, className(), error);
}

// ---- DefaultDictionaryDataSourceRepository -------------------------------------

DefaultDictionaryDataSourceRepository::DefaultDictionaryDataSourceRepository(std::string documentsFolder,
                                                                             std::string resourceFolder)
    : documentsFolder_(std::move(documentsFolder)), resourceFolder_(std::move(resourceFolder)) {}

// Both folders are read once, on the first call, and kept for the life of the process; a later
// change of the system folders is not noticed.
const DefaultDictionaryDataSourceRepository& DefaultDictionaryDataSourceRepository::sharedInstance() {
    static const DefaultDictionaryDataSourceRepository instance(platform::StandardFolders::FromSystem().documents,
                                                                platform::Bundle::Main().root());
    return instance;
}

std::optional<std::string> DefaultDictionaryDataSourceRepository::storeFolder(
    const char* store, const std::optional<std::string>& dictionaryID, KDErrorRef* error) const {
    // Without this test an empty documents folder would give a path starting at the file system
    // root, "/Dictionarys/...".
    if (documentsFolder_.empty()) {
        makeError(error, __LINE__, "document path is nil");
        return std::nullopt;
    }
    // A missing id is treated like an empty one and yields the store folder, not an error.
    const std::string id = dictionaryID.value_or(std::string());
    std::optional<std::string> path = DictionaryFolderPath(documentsFolder_ + "/" + store, id);
    if (!path) makeError(error, __LINE__, "dictionaryID:" + id + " is not a folder name.");
    return path;
}

// Builds the path without looking at the disk: id "abc" gives
// "<documents>/Dictionarys/starDict/abc" whether or not that folder exists.
std::optional<std::string> DefaultDictionaryDataSourceRepository::dbPathOfStarDictWithDictionaryID(
    const std::optional<std::string>& dictionaryID, KDErrorRef* error) const {
    return storeFolder(kDefaultStarDictStore, dictionaryID, error);
}

std::optional<std::string> DefaultDictionaryDataSourceRepository::dbPathOfLingoesWithDictionaryID(
    const std::optional<std::string>& dictionaryID, KDErrorRef* error) const {
    return storeFolder(kDefaultLingoesStore, dictionaryID, error);
}

// Says yes to every engine type without looking for files; whether a data file is there shows only
// when dbPathWithEngineType is called.
bool DefaultDictionaryDataSourceRepository::isDictoinaryValidWithEngineType(DictionaryEngineType) const { return true; }

bool DefaultDictionaryDataSourceRepository::isDictoinaryValidWithEngineType(DictionaryEngineType,
                                                                            const std::optional<std::string>&) const {
    return true;
}

// Converts both languages, lets the engine's own method build the path, and then checks that the
// path exists. An answer is therefore a path that was on disk at that moment.
std::optional<std::string> DefaultDictionaryDataSourceRepository::dbPathWithEngineType(
    DictionaryEngineType engineType, const std::optional<std::string>& fromLanguage,
    const std::optional<std::string>& toLanguage, KDErrorRef* error) const {
    using Ids = UniversalLanguageIDTranslateController;
    // A language that cannot be converted becomes the empty text. No table row holds an empty id,
    // so the lookup fails and the error names the empty language.
    const std::string from = Ids::protoLanguageCodeFromMLSLanguageID(fromLanguage).value_or(std::string());
    const std::string to = Ids::protoLanguageCodeFromMLSLanguageID(toLanguage).value_or(std::string());
    std::optional<std::string> path;
    // An engine type with new built-in files needs a case here as well as its table; any other
    // number ends in the default refusal.
    switch (engineType) {
        case kEngineTypeDrEye: path = dbPathWithDrEyeFromLanguage(from, to, error); break;
        case kEngineTypeTranStar: path = dbPathWithTranStarFromLanguage(from, to, error); break;
        case kEngineTypeCollins: path = dbPathWithCollinsFromLanguage(from, to, error); break;
        default: makeError(error, __LINE__, Format("unknown engineType:%i, break.", engineType)); return std::nullopt;
    }
    // The engine's method has already filled the error, so nothing is added here.
    if (!path) return std::nullopt;
    std::error_code ec;
    // This overload does not throw: a path that cannot be examined, for instance for lack of
    // permission, counts as not existing.
    if (!fs::exists(*path, ec)) {
        makeError(error, __LINE__, "dbPath:" + *path + " does not exist");
        return std::nullopt;
    }
    return path;
}

// Both directions share one entry: English to Simplified Chinese and the reverse give
// "<resources>/CHSData". A pair without English is refused.
std::optional<std::string> DefaultDictionaryDataSourceRepository::dbPathWithDrEyeFromLanguage(
    const std::string& fromLanguage, const std::string& toLanguage, KDErrorRef* error) const {
    if (resourceFolder_.empty()) {
        makeError(error, __LINE__, "bundlePath is nil.");
        return std::nullopt;
    }
    const char* file = FindPairFile(kDrEyeFiles, fromLanguage, toLanguage);
    if (!file) {
        makeError(error, __LINE__,
                  "unknown Dr.Eye fromLanguage:" + fromLanguage + ", toLanguage:" + toLanguage);
        return std::nullopt;
    }
    return resourceFolder_ + "/" + file;
}

// Simplified Chinese must be one side of the pair, with English or Japanese on the other. Japanese
// to English has no row and is refused, although each occurs in the table.
std::optional<std::string> DefaultDictionaryDataSourceRepository::dbPathWithTranStarFromLanguage(
    const std::string& fromLanguage, const std::string& toLanguage, KDErrorRef* error) const {
    if (resourceFolder_.empty()) {
        makeError(error, __LINE__, "bundlePath is nil.");
        return std::nullopt;
    }
    const char* file = FindPairFile(kTranStarFiles, fromLanguage, toLanguage);
    if (!file) {
        makeError(error, __LINE__,
                  "unknown TranStar fromLanguage:" + fromLanguage + ", toLanguage:" + toLanguage);
        return std::nullopt;
    }
    return resourceFolder_ + "/" + file;
}

// Unlike the other two engines, the path depends on the direction: the table names the pair's
// folder, and the source language's code names the entry inside it.
std::optional<std::string> DefaultDictionaryDataSourceRepository::dbPathWithCollinsFromLanguage(
    const std::string& fromLanguage, const std::string& toLanguage, KDErrorRef* error) const {
    if (resourceFolder_.empty()) {
        makeError(error, __LINE__, "bundlePath is nil.");
        return std::nullopt;
    }
    const char* file = FindPairFile(kCollinsFiles, fromLanguage, toLanguage);
    if (!file) {
        makeError(error, __LINE__,
                  "unknown Collins fromLanguage:" + fromLanguage + ", toLanguage:" + toLanguage);
        return std::nullopt;
    }
    // Taken from the source language alone. English to Spanish and Spanish to English both lead to
    // "collins.enes", and this code then selects the entry for the direction.
    const std::optional<std::string> code =
        UniversalLanguageIDTranslateController::kdLanguageIDbyMLSLanguageID(fromLanguage);
    // An empty code is refused as well, since the path would then end in "/" and name the pair's
    // folder, which could pass the existence check in dbPathWithEngineType.
    if (!code || code->empty()) {
        makeError(error, __LINE__, "convertedLanguageCode is nil.");
        return std::nullopt;
    }
    return resourceFolder_ + "/" + file + "/" + *code;
}

}  // namespace lexiscope::dictionary
