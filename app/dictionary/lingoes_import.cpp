// Lingoes import: the conversion into a dictionary folder, under the engine lock.
#include "app/dictionary/lingoes_import.h"

#include "app/dictionary/lingoes_converter.h"

namespace lexiscope::dictionary {

// A local static is created on first use, and C++ makes that creation thread-safe, so callers need
// no set-up order.
std::recursive_mutex& LingoesEngineMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

bool parseInflatedFileFromLd2File(const std::string& ld2Path, const std::string& directory,
                                  std::string* message) {
    // Has to come before `back()`, which is undefined on an empty string.
    if (directory.empty()) {
        if (message) *message = "no dictionary folder given";
        return false;
    }
    std::string folder = directory;
    if (folder.back() != '/') folder += '/';
    // Taken once the paths are settled and held until the conversion has returned.
    std::lock_guard<std::recursive_mutex> lock(LingoesEngineMutex());
    return ConvertLd2File(ld2Path, folder + "dict.inflated", folder + "dict.idxheader", folder + "dict.idx",
                          folder + "dict.crossref", message)
        .has_value();
}

void LingoesDataParsingController::parseInflatedFileFromLd2File(const std::string& ld2Path,
                                                                const std::string& directory,
                                                                const Completion& completion) const {
    std::string message;
    // The qualifier reaches the free function instead of this method. The lock it took is released
    // on return, so `completion` can start a lookup, even on another thread, unless the caller
    // holds the lock itself.
    const bool converted = dictionary::parseInflatedFileFromLd2File(ld2Path, directory, &message);
    if (completion) completion(converted, message);
}

}  // namespace lexiscope::dictionary
