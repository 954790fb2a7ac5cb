// Standard folders from GLib's XDG lookups.
#include "platform/standard_folders.h"

#include <glib.h>

namespace lexiscope::platform {

// Copies GLib's answers into the struct's own strings, adding a fallback and a trailing slash.
StandardFolders StandardFolders::FromSystem() {
    StandardFolders f;
    f.home = g_get_home_dir();
    f.config = g_get_user_config_dir();
    f.data = g_get_user_data_dir();
    f.cache = g_get_user_cache_dir();
    const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    // GLib answers null when no Documents folder is configured, and null cannot become a
    // std::string.
    f.documents = documents ? documents : f.home;
    f.temp = g_get_tmp_dir();
    if (f.temp.empty() || f.temp.back() != '/') f.temp += '/';
    return f;
}

}  // namespace lexiscope::platform
