// lexiscope import | dicts | remove: the user's imported dictionaries.
//
//   RunImport    import a StarDict .tar.bz2 or a Lingoes .ld2 into the store
//   RunDicts     list the imported dictionaries
//   RunRemove    delete one imported dictionary
//   FormatImportJson  the --json answer of import
//
// The stores are those of the application's repository (below the user's
// XDG data folder); the lists of imported dictionaries are the StarDict and
// Lingoes preferences in the application's settings, as the settings panes
// keep them. A dictionary is listed only once its folder was stored whole.
#pragma once

#include <string>
#include <vector>

namespace lexiscope::cli {

// lexiscope import FILE [--json]
int RunImport(int argc, char** argv);
// lexiscope dicts [--json]
int RunDicts(int argc, char** argv);
// lexiscope remove NAME
int RunRemove(int argc, char** argv);

// {"status": N, "name": "...", "imported": [names], "failed": [names]}
std::string FormatImportJson(int status, const std::string& name, const std::vector<std::string>& imported,
                             const std::vector<std::string>& failed);

}  // namespace lexiscope::cli
