// Helpers shared by the lexiscope subcommands: usage errors and JSON strings.
#include <sys/stat.h>

#include <cstdio>

#include "cli/commands.h"
#include "engine/base/file_map.h"

namespace lexiscope::cli {

// Reads options, checks paths and words the errors for the subcommands. ReadOptions walks the
// arguments through ReadOption, which applies each listed option through the caller's pointers,
// and OptionProblem turns a failed reading into a message. The path checks return an empty string
// for success, so callers test for emptiness. No state is kept between calls.
int UsageError(const char* command, const std::string& message) {
    std::fprintf(stderr, "lexiscope %s: %s (see 'lexiscope %s --help')\n", command, message.c_str(), command);
    return kExitUsage;
}

OptionRead ReadOption(int argc, char** argv, int& i, std::initializer_list<CliOption> options) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") return OptionRead::kHelp;
    for (const CliOption& option : options) {
        if (arg != option.name) continue;
        if (option.flag != nullptr) {
            *option.flag = true;
        } else if (i + 1 >= argc) {
            return OptionRead::kMissingValue;
        } else {
            *option.value = argv[++i];
        }
        // Set only after the value was read, so a caller can tell an option given an empty value
        // from one left out.
        if (option.given != nullptr) *option.given = true;
        return OptionRead::kTaken;
    }
    return OptionRead::kNotListed;
}

OptionsRead ReadOptions(int argc, char** argv, std::initializer_list<CliOption> options) {
    OptionsRead read;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        // ReadOption moves i onto a value: for "--image a.bmp --json" the loop visits indexes 0
        // and 2. Options before a failing argument stay applied.
        read.result = ReadOption(argc, argv, i, options);
        if (read.result != OptionRead::kTaken) {
            read.arg = arg;
            return read;
        }
    }
    return read;
}

std::string OptionProblem(const OptionsRead& read) {
    if (read.result == OptionRead::kMissingValue) return read.arg + " needs a value";
    if (read.result == OptionRead::kNotListed) return "unknown option '" + read.arg + "'";
    return "";
}

std::string ImageFileProblem(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file passes and a dangling one is not
    // found.
    if (path.empty() || stat(path.c_str(), &st) != 0) return "image file '" + path + "' not found";
    if (!S_ISREG(st.st_mode))
        return "image file '" + path + "' is " + base::FileTypeName(st.st_mode) + ", not a regular file";
    return "";
}

std::string DataFolderProblem(const std::string& path) {
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0) return "data folder '" + path + "' not found";
    if (S_ISREG(st.st_mode)) return "data folder '" + path + "' is not a folder (it is a regular file)";
    if (!S_ISDIR(st.st_mode))
        return "data folder '" + path + "' is not a folder (it is " + base::FileTypeName(st.st_mode) + ")";
    return "";
}

}  // namespace lexiscope::cli
