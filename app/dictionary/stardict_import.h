// StarDict import: one StarDict archive (a tar archive compressed with bzip2)
// into the dictionary store. Road: decompress -> unpack into a fresh private
// folder -> find the complete dictionaries (".ifo", ".idx", ".dict.dz" of one
// base name) -> per dictionary: display name and duplicate test, inflate the
// text, check and convert the index, store the three files in a new folder
// named by a fresh GUID. Stages are reported through an optional progress
// callback; one completion callback ends every import.
//
//   StarDictDataParsingController       the import (one per import, no state)
//   ExtractTarball                      the tar reader with its path and size checks
//   StarDictImportLimits                the size caps of one import
//
// Notes:
//  1. The private folder (mode 0700, made by mkdtemp) lies inside the target
//     folder, so the finished dictionary folder is moved into place by one
//     rename that refuses to replace anything: a dictionary is either stored
//     whole or not at all, and the private folder is always removed.
//  2. Unpacking refuses the whole archive when a member's path is absolute,
//     holds a ".." component, is a link, device, FIFO or socket, appears
//     twice, or when a member's declared or actual size, the members' total
//     or their number exceeds the limits. Files are created with O_EXCL and
//     O_NOFOLLOW below the private folder only.
//  3. Each dictionary's ".ifo" and ".idx" are checked against each other and
//     against the inflated text before conversion (stardict_files.h); a
//     dictionary that fails is listed under the failure key with its file name.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/kd_error.h"

namespace lexiscope::dictionary {

// Result keys and status codes.
inline constexpr const char* kStarDictResultDictionary = "StarDictDataParsingController_Dictionary";
inline constexpr const char* kStarDictResultDuplicatedNames = "StarDictDataParsingController_DuplicatedDictionaryNames";
inline constexpr const char* kStarDictResultErrorFileNames = "StarDictDataParsingController_ErrorFileNames";
enum StarDictImportStatus : int {
    kStarDictStatusDecompress = 1,
    kStarDictStatusUnpack = 2,
    kStarDictStatusFind = 3,
    kStarDictStatusName = 4,
    kStarDictStatusInflate = 5,
    kStarDictStatusConvert = 6,
};

struct StarDictImportLimits {
    int64_t maxArchiveBytes = int64_t{1} << 30;   // the compressed archive file
    int64_t maxUnpackedBytes = int64_t{2} << 30;  // the decompressed tar stream
    int64_t maxMemberBytes = int64_t{1} << 30;    // one member, declared and actual
    int64_t maxMembers = 4096;
    int64_t maxTextBytes = int64_t{1} << 31;      // one inflated ".dict" (32-bit offsets reach 4 GiB)
};

// One stored dictionary.
struct ImportedStarDictionary {
    std::string displayName;
    std::string dictionaryID;  // the GUID naming its folder
};

// The result handed to the completion; a list is empty when its key would be absent.
struct StarDictImportResult {
    std::vector<ImportedStarDictionary> dictionaries;
    std::vector<std::string> duplicatedDictionaryNames;
    std::vector<std::string> errorFileNames;
    std::vector<std::string> errorMessages;  // "<file name>: <why>", one per failed file
    bool empty() const { return dictionaries.empty() && duplicatedDictionaryNames.empty() && errorFileNames.empty(); }
};

// Unpacks the tar stream in the file `tarPath` into the existing folder
// `destination` under the checks of note 2. `progress` (may be empty) gets
// fractions 0..1. False with a message naming the refused member otherwise.
bool ExtractTarball(const std::string& tarPath, const std::string& destination, const StarDictImportLimits& limits,
                    const std::function<void(double)>& progress, std::string* message);

class StarDictDataParsingController {
public:
    using Progress = std::function<void(int status, double fraction)>;
    using Completion = std::function<void(int status, const std::optional<StarDictImportResult>& result,
                                          const foundation::KDErrorRef& error)>;
    // Answers whether a dictionary of that display name is already imported.
    using DuplicateQuery = std::function<bool(const std::string& displayName)>;

    DuplicateQuery hasDuplicateDictionaryWithName;  // the delegate's callback (may be empty)
    StarDictImportLimits limits;

    // The whole import of `sourcePath` into `targetFolder` (the StarDict store,
    // which must exist). Runs on the caller's thread; `completion` is called
    // exactly once.
    void phraseModelImportFromTarballBZ2File(const std::string& sourcePath, const std::string& targetFolder,
                                             const Progress& progress, const Completion& completion) const;

    std::string className() const { return "StarDictDataParsingController"; }
};

}  // namespace lexiscope::dictionary
