// The user's standard folders, after the XDG base-directory and user-dirs
// conventions: where settings, data, caches, documents and temporary files go.
//
//   StandardFolders               the set of folder paths (a plain value: tests fill their own)
//   StandardFolders::FromSystem   the current user's folders, from GLib
#pragma once

#include <string>

namespace lexiscope::platform {

struct StandardFolders {
    std::string home;       // the home folder
    std::string config;     // XDG_CONFIG_HOME, ~/.config by default
    std::string data;       // XDG_DATA_HOME, ~/.local/share by default
    std::string cache;      // XDG_CACHE_HOME, ~/.cache by default
    std::string documents;  // the user's Documents folder (XDG user dirs); the home folder when none is set
    std::string temp;       // the temporary folder, ending in "/"

    static StandardFolders FromSystem();

    // This application's own folder below `config` ("<config>/lexiscope").
    std::string AppConfig() const { return config + "/lexiscope"; }
};

}  // namespace lexiscope::platform
