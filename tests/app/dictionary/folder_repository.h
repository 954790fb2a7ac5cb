// Test support: a data-source repository over two store folders of the test's
// own, installed for the user-dictionary engines while it lives.
#pragma once

#include <optional>
#include <string>

#include "app/dictionary/data_source_repository.h"
#include "app/dictionary/stardict_engine.h"

namespace lexiscope::dictionary {

// Gives tests a repository whose StarDict and Lingoes paths both come from DictionaryFolderPath,
// applied to the store folder passed for that kind. The constructor installs the object
// process-wide and the destructor clears the slot to null instead of putting an earlier repository
// back, so two instances must not overlap.
class FolderRepository : public BaseDictionaryDataSourceRepository {
public:
    FolderRepository(std::string starDictStore, std::string lingoesStore)
        : starDict_(std::move(starDictStore)), lingoes_(std::move(lingoesStore)) {
        SetClassOfDataSourceRepository(this);
    }
    ~FolderRepository() override { SetClassOfDataSourceRepository(nullptr); }
    std::string className() const override { return "FolderRepository"; }
    std::optional<std::string> dbPathOfStarDictWithDictionaryID(const std::optional<std::string>& id,
                                                                KDErrorRef*) const override {
        // A missing ID is looked up as the empty string, so DictionaryFolderPath alone decides
        // what that gives; the error argument is left untouched.
        return DictionaryFolderPath(starDict_, id.value_or(""));
    }
    std::optional<std::string> dbPathOfLingoesWithDictionaryID(const std::optional<std::string>& id,
                                                               KDErrorRef*) const override {
        return DictionaryFolderPath(lingoes_, id.value_or(""));
    }

private:
    std::string starDict_, lingoes_;
};

}  // namespace lexiscope::dictionary
