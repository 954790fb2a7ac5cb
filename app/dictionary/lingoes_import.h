// Lingoes import: runs the .ld2 conversion for the dictionary-management pane
// under the lock the Lingoes engine shares with its lookups, writing the four
// dictionary files into one dictionary folder.
//
//   LingoesEngineMutex             the lock held around every conversion and lookup
//   parseInflatedFileFromLd2File   one conversion into a folder, under the lock
//   LingoesDataParsingController   the pane's import entry (no state)
#pragma once

#include <functional>
#include <mutex>
#include <string>

namespace lexiscope::dictionary {

// The one lock around every Lingoes conversion and lookup: both use the same
// four files, so only one runs at a time. Recursive so that a lookup path that
// already holds it may convert.
std::recursive_mutex& LingoesEngineMutex();

// Converts the Lingoes file at `ld2Path` into "dict.inflated",
// "dict.idxheader", "dict.idx" and "dict.crossref" inside `directory` (with or
// without a trailing "/"), holding LingoesEngineMutex(). Returns true when all
// four were written; on false none of them was left behind and `message`, when
// given, says why. The Lingoes engine's class operation forwards here.
bool parseInflatedFileFromLd2File(const std::string& ld2Path, const std::string& directory,
                                  std::string* message = nullptr);

// Import entry of the Lingoes pane. It holds no state.
class LingoesDataParsingController {
public:
    // Called once the conversion has ended, with whether it succeeded and, when
    // it did not, the one-line reason.
    using Completion = std::function<void(bool converted, const std::string& message)>;

    // Runs parseInflatedFileFromLd2File(ld2Path, directory) on the caller's
    // thread, then calls `completion` when one is given, in every case.
    void parseInflatedFileFromLd2File(const std::string& ld2Path, const std::string& directory,
                                      const Completion& completion) const;
};

}  // namespace lexiscope::dictionary
