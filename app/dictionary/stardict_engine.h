// The StarDict engine: answers dictionary and translation requests from the
// user's imported StarDict dictionaries. One lookup finds the dictionary's
// folder, opens its sorted index and definition text, reads up to three
// definitions of the word, turns them into one HTML fragment and closes the
// dictionary again, all under one lock (one StarDict dictionary is open at a time).
//
//   StarDictDictionaryTranslationEngine   the engine (class operations)
//   SetClassOfDataSourceRepository        the repository the engines ask for folders
//   StarDictEngineMutex                   the lock around every lookup
//
// Notes:
//  1. Plain-text definitions are HTML-escaped before their line feeds become
//     "<br>", and the text values taken from tagged (XML) definitions are
//     escaped too, so no text of a user dictionary reaches the page as markup.
//  2. Tagged definitions are parsed with libxml2 without network access,
//     without loading external DTDs and without substituting entities.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/dictionary/base_dictionary_translation_engine.h"
#include "app/dictionary/data_source_repository.h"
#include "app/foundation/kd_error.h"

namespace lexiscope::dictionary {

// The data-source repository the user-dictionary engines ask for a
// dictionary's folder (the application's, set at start-up; not owned; null
// clears it).
void SetClassOfDataSourceRepository(const BaseDictionaryDataSourceRepositoryProtocol* repository);
const BaseDictionaryDataSourceRepositoryProtocol* ClassOfDataSourceRepository();

// The folder of a dictionary id in the StarDict (or Lingoes) store of the
// repository, followed by "/"; errors of `domain` as the engines make them.
std::optional<std::string> UserDictionaryFolder(bool starDict, const std::string& domain,
                                                const std::string& dictionaryID, foundation::KDErrorRef* error);

// The lock held from the open to the close of every StarDict lookup.
std::recursive_mutex& StarDictEngineMutex();

class StarDictDictionaryTranslationEngine : public OfflineBaseDictionaryTranslationEngine {
public:
    static StarDictDictionaryTranslationEngine& sharedInstance();
    std::string className() const override { return "StarDictDictionaryTranslationEngine"; }
    std::optional<std::string> engineName() const override { return "MLS_StarDict"; }
    bool isSpecialDictionary() const override { return true; }

    // The repository's folder of the dictionary `dictionaryID` followed by
    // "/"; none with "classOfRepository is nil" (failure reason "Parameter
    // Invalidity") when no repository is set, or when the repository gives none.
    static std::optional<std::string> dictionaryDirectoryPathWithDictionaryID(const std::string& dictionaryID,
                                                                              foundation::KDErrorRef* error);

    // The lookup of `word` in the dictionary `dictionaryID` whose files are
    // "<fileName>.idx" and "<fileName>.dict" ("dict" for the first form). None
    // with an error when the dictionary cannot be opened; the empty text, with
    // the search error in `*error`, when the word is absent.
    static std::optional<std::string> dictionaryWithString(const std::string& word, const std::string& dictionaryID,
                                                           foundation::KDErrorRef* error);
    static std::optional<std::string> dictionaryWithString(const std::string& word, const std::string& dictionaryID,
                                                           const std::string& fileName,
                                                           foundation::KDErrorRef* error);
    static std::optional<std::string> translationWithString(const std::string& word, const std::string& dictionaryID,
                                                            foundation::KDErrorRef* error) {
        return dictionaryWithString(word, dictionaryID, error);
    }

    // The HTML fragment of a list of definitions, each followed by "<br>".
    std::string formattedStarDictResultWithResultArray(const std::optional<std::vector<std::string>>& results) const;
};

// One definition as the fragment shows it (without the "<br>" that follows
// every definition): plain text, or the text values of tagged markup.
std::string FormatStarDictDefinition(const std::string& definition);

}  // namespace lexiscope::dictionary
