// The lexiscope command's subcommands and the small helpers they share:
// option parsing messages and JSON text. Each subcommand takes the arguments
// after its own name and returns the process exit status.
#pragma once

#include <initializer_list>
#include <string>

#include "cli/json_text.h"

namespace lexiscope::cli {

// Exit statuses of every subcommand.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // the work itself failed (unreadable file, write error)
constexpr int kExitUsage = 2;   // bad command line

// lexiscope inspect --image FILE [--write-bmp OUT] [--json]
int RunInspect(int argc, char** argv);

// lexiscope app: runs lexiscope-app from this program's folder with the same
// arguments; returns only when it cannot be started.
int StartApp(int argc, char** argv);

// Prints "lexiscope <command>: <message>" on stderr and returns kExitUsage.
int UsageError(const char* command, const std::string& message);

// One option of a subcommand: a switch sets *flag, an option with a value
// reads the next argument into *value (exactly one of the two is given);
// *given, when given, becomes true once the option is read.
struct CliOption {
    const char* name;
    bool* flag;
    std::string* value;
    bool* given = nullptr;
};

// What ReadOption made of one argument.
enum class OptionRead {
    kTaken,         // a listed option, applied
    kHelp,          // --help or -h
    kMissingValue,  // a listed option with a value, but the arguments end
    kNotListed,     // anything else (an unknown option or a plain argument)
};

// Reads argv[i] against the listed options; after an option with a value, i
// is left on that value.
OptionRead ReadOption(int argc, char** argv, int& i, std::initializer_list<CliOption> options);

// ReadOption over every argument of a subcommand that takes options only: the
// first argument that is not kTaken ends the reading (`arg` names it), else
// kTaken.
struct OptionsRead {
    OptionRead result = OptionRead::kTaken;
    std::string arg;
};
OptionsRead ReadOptions(int argc, char** argv, std::initializer_list<CliOption> options);

// The usage message of a failed reading: "<option> needs a value" or
// "unknown option '<arg>'"; "" for kTaken and kHelp.
std::string OptionProblem(const OptionsRead& read);

// Why the image file at `path` cannot be read as a regular file: "" when it
// is one, else "image file '<path>' not found" or "image file '<path>' is a
// FIFO, not a regular file" (directory, device, ...).
std::string ImageFileProblem(const std::string& path);

// Why `path` cannot serve as the data folder: "" when it is a folder, else
// "data folder '<path>' not found" or "data folder '<path>' is not a folder
// (it is a regular file)".
std::string DataFolderProblem(const std::string& path);


}  // namespace lexiscope::cli
