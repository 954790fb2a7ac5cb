// The application's data-source repository. See lexiscope_repository.h.
#include "app/dictionary/lexiscope_repository.h"

#include "platform/bundle.h"
#include "platform/standard_folders.h"

namespace lexiscope::dictionary {
namespace {

// Builds the folder paths of imported dictionaries and answers which engine types are accepted.
// Both path methods go through storeFolder, which joins data folder, vendor folder, bundle
// identifier and store, and leaves the check of the dictionary id to DictionaryFolderPath. The
// constructor settles the bundle identifier once, so the later path calls can use it unchecked.
constexpr const char* kVendorFolder = "Kandrel";
constexpr const char* kStarDictStore = "Dictionary/StarDict";
constexpr const char* kLingoesStore = "Dictionary/Lingoes";

// Engine types the application offers: 2 Google, 3 Yahoo, 4 Baidu, 9 the
// default online engine, 10 StarDict, 11 Lingoes, 12 system speech.
constexpr DictionaryEngineType kValidEngineTypes[] = {2, 3, 4, 9, 10, 11, 12};

}  // namespace

LexiscopeRepository::LexiscopeRepository(std::string dataFolder, std::string bundleIdentifier)
    : dataFolder_(std::move(dataFolder)), bundleIdentifier_(std::move(bundleIdentifier)) {
    // The identifier becomes one folder level of each path, so it is put through the same check as
    // a dictionary id; the empty base serves just for this test.
    if (bundleIdentifier_.empty() || !DictionaryFolderPath(std::string(), bundleIdentifier_))
        bundleIdentifier_ = kDefaultBundleIdentifier;
}

const LexiscopeRepository& LexiscopeRepository::sharedInstance() {
    // The system folder and bundle identifier are read on the first call and kept from then on.
    static const LexiscopeRepository instance(platform::StandardFolders::FromSystem().data,
                                              platform::Bundle::Main().Identifier());
    return instance;
}

std::optional<std::string> LexiscopeRepository::storeFolder(const char* store,
                                                            const std::optional<std::string>& dictionaryID,
                                                            KDErrorRef* error) const {
    // Returns before makeError, so a caller sees none with its error untouched.
    if (dataFolder_.empty()) return std::nullopt;
    // A missing id is treated like the empty one, which stands for the store itself.
    const std::string id = dictionaryID.value_or(std::string());
    std::optional<std::string> path =
        DictionaryFolderPath(dataFolder_ + "/" + kVendorFolder + "/" + bundleIdentifier_ + "/" + store, id);
    if (!path) makeError(error, __LINE__, "dictionaryID:" + id + " is not a folder name.");
    return path;
}

std::optional<std::string> LexiscopeRepository::dbPathOfStarDictWithDictionaryID(
    const std::optional<std::string>& dictionaryID, KDErrorRef* error) const {
    return storeFolder(kStarDictStore, dictionaryID, error);
}

std::optional<std::string> LexiscopeRepository::dbPathOfLingoesWithDictionaryID(
    const std::optional<std::string>& dictionaryID, KDErrorRef* error) const {
    return storeFolder(kLingoesStore, dictionaryID, error);
}

bool LexiscopeRepository::isDictoinaryValidWithEngineType(DictionaryEngineType engineType) const {
    for (DictionaryEngineType valid : kValidEngineTypes)
        if (engineType == valid) return true;
    return false;
}

bool LexiscopeRepository::isDictoinaryValidWithEngineType(DictionaryEngineType engineType,
                                                          const std::optional<std::string>&) const {
    return isDictoinaryValidWithEngineType(engineType);
}

}  // namespace lexiscope::dictionary
