// The data-source repository: where the dictionary engines find their data
// files and the user's imported dictionaries, and which engine types the
// application accepts. The lookup controller is handed one repository at
// start-up (the application's own, LexiscopeRepository); the engines and the
// dictionary panes ask it through the interface below.
//
//   BaseDictionaryDataSourceRepositoryProtocol   the interface
//   BaseDictionaryDataSourceRepository           answers "subclass should override"
//   DefaultDictionaryDataSourceRepository        the engines' own data files and
//                                                the Documents stores
//   DictionaryFolderPath, RemoveDictionaryFolder the folder of one dictionary id in a
//                                                store, and its checked removal
//
// Notes
//  1. A repository holds no state of its own beyond the folders it was made
//     with; sharedInstance() of each class is made from the user's folders
//     and the main bundle, and tests make their own over other folders.
//  2. Errors are made only when an error slot is given and still empty: the
//     domain the repository's class name, code 2, failure reason "Parameter
//     Invalidity", the message as the error's object.
//  3. Dictionary ids come from the stored settings. A store's folder path is
//     built only for the empty id (the store itself) or an id that is one
//     plain folder name, so no id reaches outside the store; a dictionary's
//     folder is removed only when its id is a well-formed GUID and the folder
//     is a real directory (not a link) directly inside the store.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/dictionary/dictionary_models.h"
#include "app/foundation/kd_error.h"
#include "platform/standard_folders.h"

namespace lexiscope::dictionary {

using foundation::KDErrorRef;

// The object of the base class's errors.
inline constexpr const char* kRepositoryOverrideMessage = "subclass should override this method.";

class BaseDictionaryDataSourceRepositoryProtocol {
public:
    virtual ~BaseDictionaryDataSourceRepositoryProtocol() = default;

    // The class name: the domain of the repository's errors.
    virtual std::string className() const = 0;

    // The languages an engine offers, from the list the caller has gathered.
    virtual std::optional<std::vector<std::string>> arrayOfAvailableLanguagesWithEngineType(
        DictionaryEngineType engineType, const std::optional<std::vector<std::string>>& array, bool isFromLanguages,
        const std::optional<std::string>& sourceLanguageID) const = 0;
    // The data path of a built-in dictionary for a language pair.
    virtual std::optional<std::string> dbPathWithEngineType(DictionaryEngineType engineType,
                                                            const std::optional<std::string>& fromLanguage,
                                                            const std::optional<std::string>& toLanguage,
                                                            KDErrorRef* error) const = 0;
    // The folder of an imported StarDict / Lingoes dictionary; the empty id
    // gives the store that holds them all.
    virtual std::optional<std::string> dbPathOfStarDictWithDictionaryID(const std::optional<std::string>& dictionaryID,
                                                                        KDErrorRef* error) const = 0;
    virtual std::optional<std::string> dbPathOfLingoesWithDictionaryID(const std::optional<std::string>& dictionaryID,
                                                                       KDErrorRef* error) const = 0;
    // Whether the application accepts an engine type (for a language).
    virtual bool isDictoinaryValidWithEngineType(DictionaryEngineType engineType) const = 0;
    virtual bool isDictoinaryValidWithEngineType(DictionaryEngineType engineType,
                                                 const std::optional<std::string>& language) const = 0;
};

class BaseDictionaryDataSourceRepository : public BaseDictionaryDataSourceRepositoryProtocol {
public:
    static const BaseDictionaryDataSourceRepository& sharedInstance();

    std::string className() const override { return "BaseDictionaryDataSourceRepository"; }

    // The given list unchanged.
    std::optional<std::vector<std::string>> arrayOfAvailableLanguagesWithEngineType(
        DictionaryEngineType engineType, const std::optional<std::vector<std::string>>& array, bool isFromLanguages,
        const std::optional<std::string>& sourceLanguageID) const override;
    // None, with the "subclass should override this method." error.
    std::optional<std::string> dbPathWithEngineType(DictionaryEngineType engineType,
                                                    const std::optional<std::string>& fromLanguage,
                                                    const std::optional<std::string>& toLanguage,
                                                    KDErrorRef* error) const override;
    std::optional<std::string> dbPathOfStarDictWithDictionaryID(const std::optional<std::string>& dictionaryID,
                                                                KDErrorRef* error) const override;
    std::optional<std::string> dbPathOfLingoesWithDictionaryID(const std::optional<std::string>& dictionaryID,
                                                               KDErrorRef* error) const override;
    // No.
    bool isDictoinaryValidWithEngineType(DictionaryEngineType engineType) const override;
    bool isDictoinaryValidWithEngineType(DictionaryEngineType engineType,
                                         const std::optional<std::string>& language) const override;

    // Removes the folder of an imported StarDict / Lingoes dictionary with
    // RemoveDictionaryFolder in the store this repository names (the folder
    // path of the empty id). False, with an error where one is made, when the
    // repository names no store or the removal is refused or fails.
    bool removeStarDictDirectoryWithDictionaryID(const std::string& dictionaryID, KDErrorRef* error) const;
    bool removeLingoesDirectoryWithDictionaryID(const std::string& dictionaryID, KDErrorRef* error) const;

protected:
    // Fills an empty slot with this repository's error (note 2 above).
    void makeError(KDErrorRef* error, unsigned long lineNumber, const std::string& message) const;
};

class DefaultDictionaryDataSourceRepository : public BaseDictionaryDataSourceRepository {
public:
    // Over the given folders (documents: the user's Documents folder, empty
    // when there is none) and the application's resource folder (empty: none).
    DefaultDictionaryDataSourceRepository(std::string documentsFolder, std::string resourceFolder);
    // Over the user's folders and the main bundle's root.
    static const DefaultDictionaryDataSourceRepository& sharedInstance();

    std::string className() const override { return "DefaultDictionaryDataSourceRepository"; }

    // Engine type 5 Dr.Eye, 7 TranStar, 8 Collins; languages reduced to their
    // proto codes first; a path that does not exist gives none.
    std::optional<std::string> dbPathWithEngineType(DictionaryEngineType engineType,
                                                    const std::optional<std::string>& fromLanguage,
                                                    const std::optional<std::string>& toLanguage,
                                                    KDErrorRef* error) const override;
    // <Documents>/Dictionarys/starDict/<id> and <Documents>/Dictionarys/lingoes/<id>.
    std::optional<std::string> dbPathOfStarDictWithDictionaryID(const std::optional<std::string>& dictionaryID,
                                                                KDErrorRef* error) const override;
    std::optional<std::string> dbPathOfLingoesWithDictionaryID(const std::optional<std::string>& dictionaryID,
                                                               KDErrorRef* error) const override;
    // Yes.
    bool isDictoinaryValidWithEngineType(DictionaryEngineType engineType) const override;
    bool isDictoinaryValidWithEngineType(DictionaryEngineType engineType,
                                         const std::optional<std::string>& language) const override;

    // The built-in dictionaries' paths in the resource folder for a pair of
    // proto language codes (either direction).
    std::optional<std::string> dbPathWithDrEyeFromLanguage(const std::string& fromLanguage,
                                                           const std::string& toLanguage, KDErrorRef* error) const;
    std::optional<std::string> dbPathWithTranStarFromLanguage(const std::string& fromLanguage,
                                                              const std::string& toLanguage, KDErrorRef* error) const;
    std::optional<std::string> dbPathWithCollinsFromLanguage(const std::string& fromLanguage,
                                                             const std::string& toLanguage, KDErrorRef* error) const;

private:
    std::optional<std::string> storeFolder(const char* store, const std::optional<std::string>& dictionaryID,
                                           KDErrorRef* error) const;

    std::string documentsFolder_;
    std::string resourceFolder_;
};

// The folder of `dictionaryID` inside `store`: the store itself for the empty
// id, store + "/" + id for an id that is one folder name (no "/", no NUL, not
// "." or ".."); none for any other id.
std::optional<std::string> DictionaryFolderPath(const std::string& store, const std::string& dictionaryID);

// True when `text` is a GUID as the importers make them: 36 characters, 8-4-4-4-12
// hexadecimal digits separated by hyphens.
bool IsDictionaryGUID(const std::string& text);

// Removes the folder of an imported dictionary and everything in it, only
// when `dictionaryID` is a well-formed GUID and store/id is a directory (not
// a link) whose parent is the store itself (compared after resolving links
// in the store's path). Returns true when the folder was removed. Refusals
// fill an empty slot with an error of `domain`, code 2, "Parameter
// Invalidity" and a message object; a failed removal gives the file
// system's error.
bool RemoveDictionaryFolder(const std::string& store, const std::string& dictionaryID, const std::string& domain,
                            KDErrorRef* error);

}  // namespace lexiscope::dictionary
