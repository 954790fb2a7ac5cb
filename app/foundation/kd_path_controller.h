// KDPathController: the current user's standard folders, after the XDG
// conventions (platform::StandardFolders): caches, documents, the per-user
// data folder standing for the library folder, home and the temporary folder.
// Every path is absolute ("~" never appears); nullopt when the system gives none.
#pragma once

#include <optional>
#include <string>

#include "platform/standard_folders.h"

namespace lexiscope::foundation {

struct KDPathController {
    // XDG_CACHE_HOME (~/.cache by default).
    static std::optional<std::string> cachesDirectory();
    // The XDG Documents folder (the home folder when none is configured).
    static std::optional<std::string> documentsDirectory();
    // XDG_DATA_HOME (~/.local/share by default): per-user application data.
    static std::optional<std::string> libraryDirectory();
    static std::optional<std::string> homeDirectory();
    // The temporary folder, ending in "/".
    static std::optional<std::string> tempDirectory();

    // Replaces the folders the methods answer from (nullopt: the system's again); for tests.
    static void setStandardFolders(std::optional<platform::StandardFolders> folders);
};

}  // namespace lexiscope::foundation
