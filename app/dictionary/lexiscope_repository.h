// LexiscopeRepository: the application's data-source repository. It tells
// the dictionary engines and the dictionary panes where the imported user
// dictionaries live and which engine types the application accepts; the
// application hands it to the lookup controller at start-up.
//
// Stores (below the user's XDG data folder, ~/.local/share by default):
//   <data>/Kandrel/<bundle identifier>/Dictionary/StarDict/<dictionary id>
//   <data>/Kandrel/<bundle identifier>/Dictionary/Lingoes/<dictionary id>
// The bundle identifier is the main bundle's "CFBundleIdentifier", or
// kDefaultBundleIdentifier when the bundle names none (or names one that is
// not a plain folder name).
#pragma once

#include <string>

#include "app/dictionary/data_source_repository.h"

namespace lexiscope::dictionary {

inline constexpr const char* kDefaultBundleIdentifier = "lexiscope";

class LexiscopeRepository : public BaseDictionaryDataSourceRepository {
public:
    // Over a data folder (empty: none) and a bundle identifier.
    LexiscopeRepository(std::string dataFolder, std::string bundleIdentifier);
    // Over the user's XDG data folder and the main bundle's identifier.
    static const LexiscopeRepository& sharedInstance();

    std::string className() const override { return "LexiscopeRepository"; }

    // The folder of a dictionary id in the StarDict / Lingoes store (the
    // store itself for the empty id); none when there is no data folder (no
    // error is made) or the id is not one plain folder name.
    std::optional<std::string> dbPathOfStarDictWithDictionaryID(const std::optional<std::string>& dictionaryID,
                                                                KDErrorRef* error) const override;
    std::optional<std::string> dbPathOfLingoesWithDictionaryID(const std::optional<std::string>& dictionaryID,
                                                               KDErrorRef* error) const override;
    // Yes for engine types 2, 3, 4, 9, 10, 11 and 12; the language is not looked at.
    bool isDictoinaryValidWithEngineType(DictionaryEngineType engineType) const override;
    bool isDictoinaryValidWithEngineType(DictionaryEngineType engineType,
                                         const std::optional<std::string>& language) const override;

private:
    std::optional<std::string> storeFolder(const char* store, const std::optional<std::string>& dictionaryID,
                                           KDErrorRef* error) const;

    std::string dataFolder_;
    std::string bundleIdentifier_;
};

}  // namespace lexiscope::dictionary
