// Standard folders of the current user, from the platform's XDG lookups.
#include "app/foundation/kd_path_controller.h"


#include <mutex>

namespace lexiscope::foundation {
namespace {

// Answers folder queries from one snapshot of the platform's folders per call, either the override
// held here or a fresh system lookup. Each query takes its snapshot through Current() and reads
// folder and home from it, so the two belong together. gMutex guards gOverride.
std::mutex gMutex;
std::optional<platform::StandardFolders> gOverride;

platform::StandardFolders Current() {
    {
        std::lock_guard lock(gMutex);
        if (gOverride) return *gOverride;
    }
    // Reached with the mutex released, so a system lookup does not hold up setStandardFolders.
    return platform::StandardFolders::FromSystem();
}

// An absolute path with a leading "~" expanded to the home folder; nullopt for an empty one.
std::optional<std::string> Expanded(const std::string& path, const std::string& home) {
    if (path.empty()) return std::nullopt;
    // With home "/home/u", "~" gives "/home/u" and "~/Music" gives "/home/u/Music"; "~bob/x" stays
    // as it is.
    if (path[0] == '~' && (path.size() == 1 || path[1] == '/')) return home + path.substr(1);
    return path;
}

}  // namespace

std::optional<std::string> KDPathController::cachesDirectory() {
    const auto f = Current();
    return Expanded(f.cache, f.home);
}
std::optional<std::string> KDPathController::documentsDirectory() {
    const auto f = Current();
    return Expanded(f.documents, f.home);
}
std::optional<std::string> KDPathController::libraryDirectory() {
    const auto f = Current();
    return Expanded(f.data, f.home);
}
std::optional<std::string> KDPathController::homeDirectory() {
    const auto f = Current();
    if (f.home.empty()) return std::nullopt;
    return f.home;
}
std::optional<std::string> KDPathController::tempDirectory() {
    const auto f = Current();
    return Expanded(f.temp, f.home);
}

void KDPathController::setStandardFolders(std::optional<platform::StandardFolders> folders) {
    std::lock_guard lock(gMutex);
    gOverride = std::move(folders);
}

}  // namespace lexiscope::foundation
