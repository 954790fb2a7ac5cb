// The Lingoes engine: answers dictionary and translation requests from the
// user's imported Lingoes dictionaries, using the four files the converter
// wrote into the dictionary's folder. One lookup maps the three index files,
// opens the inflated data, finds the word (the run of its byte length, then
// the word inside it), reads its definition and the definitions it refers to,
// turns the Lingoes markup into HTML and closes everything again, all under
// LingoesEngineMutex (which the conversion holds too).
//
//   LingoesDictionaryTranslationEngine   the engine (class operations)
//   MapLingoesFile, UnmapLingoesFile     whole files mapped read-only
//   OpenLingoesMapping, CloseLingoesMapping   the one open dictionary
//   FindWordLengthRun, FindLingoesEntry, ReadLingoesDefinition, LookupLingoesWord
//
// Notes:
//  1. OpenLingoesMapping checks "dict.idxheader" whole before anything is
//     searched: its run count must fit the file, and every run must lie inside
//     "dict.idx" with a whole number of records. Probes read only records
//     inside "dict.idx", reference pairs inside "dict.crossref", definitions
//     inside "dict.inflated".
//  2. The formatted result is HTML by design (the dictionary's own markup):
//     it is not escaped, so the view that shows it runs without scripts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/dictionary/base_dictionary_translation_engine.h"
#include "app/foundation/kd_error.h"

namespace lexiscope::dictionary {

// Output capacity of one lookup, terminator included.
constexpr int64_t kLingoesLookupCapacity = 65535;

// A whole file mapped read-only; none (and size 0) when it cannot be opened,
// measured or mapped, or is empty.
const uint8_t* MapLingoesFile(const std::string& path, size_t* size);
void UnmapLingoesFile(const uint8_t* base, size_t size);

// Makes the four files the open dictionary. True when "dict.idxheader" is
// mapped and passes its check, "dict.idx" and "dict.crossref" are mapped or
// empty, and "dict.inflated" is open; on false nothing stays open. The caller
// holds LingoesEngineMutex().
bool OpenLingoesMapping(const std::string& idxHeaderPath, const std::string& idxPath,
                        const std::string& crossRefPath, const std::string& inflatedPath);
void CloseLingoesMapping();

// The run of records whose words have `length` bytes: its start and end (the
// offset of its last byte) in "dict.idx". False when there is none.
bool FindWordLengthRun(int32_t length, int64_t* start, int64_t* end);

// A found entry: definition offset and length (-1 when not found), references.
struct LingoesFoundEntry {
    std::string word;
    int64_t definitionOffset = -1;
    int64_t definitionLength = -1;
    int referenceCount = 0;
    struct Reference {
        int64_t offset;
        int64_t length;
    };
    std::vector<Reference> references;
};
LingoesFoundEntry FindLingoesEntry(const std::string& word);

// The entry's definition as UTF-8, followed directly by each referenced
// definition; "" when nothing is open. A definition outside "dict.inflated" is left out.
std::string ReadLingoesDefinition(const LingoesFoundEntry& entry);

// 0 with the text and a 0 byte in `buffer`; -1 not found (buffer gets ""); otherwise
// the size the text needs (length + 1) and the buffer stays unchanged.
int64_t LookupLingoesWord(const std::string& word, char* buffer, int64_t capacity);

class LingoesDictionaryTranslationEngine : public OfflineBaseDictionaryTranslationEngine {
public:
    static LingoesDictionaryTranslationEngine& sharedInstance();
    std::string className() const override { return "LingoesDictionaryTranslationEngine"; }
    std::optional<std::string> engineName() const override { return "MLS_Lingoes"; }
    bool isSpecialDictionary() const override { return true; }

    // The folder of the dictionary, ending in "/"; as the StarDict engine's,
    // through the repository's Lingoes store.
    static std::optional<std::string> dictionaryDirectoryPathWithDictionaryID(const std::string& dictionaryID,
                                                                              foundation::KDErrorRef* error);
    // The lookup; none without an error when the word is not found.
    static std::optional<std::string> dictionaryWithString(const std::string& word, const std::string& dictionaryID,
                                                           foundation::KDErrorRef* error);
    static std::optional<std::string> translationWithString(const std::string& word, const std::string& dictionaryID,
                                                            foundation::KDErrorRef* error) {
        return dictionaryWithString(word, dictionaryID, error);
    }

    static bool openLingoesFileMapping(const std::string& idxHeaderFile, const std::string& idxFile,
                                       const std::string& crossRefFile, const std::string& inflatedFile);
    static void closeLingoesFileMapping();
    // The formatted definition of `word` in the open dictionary, or none.
    static std::optional<std::string> dictionaryResultFromLingoesWithSourcePhrase(const std::string& word);
    // The Lingoes markup of a definition turned into HTML.
    static std::optional<std::string> formattedLingoesResultFromRawResult(const std::optional<std::string>& raw);
    // Line feeds for block ends, then every tag removed.
    static std::optional<std::string> noHTMLResultFromHTMLResult(const std::optional<std::string>& html);
    // The conversion of a Lingoes file into a folder (under the engine lock).
    static bool parseInflatedFileFromLd2File(const std::string& ld2Path, const std::string& directory,
                                             std::string* message = nullptr);
};

}  // namespace lexiscope::dictionary
