// The lexiscope command: the Linux front end to the engine. The first argument
// names a subcommand, which receives the rest; "--help" works at both levels.
// Unknown commands and bad arguments print one clear line and exit non-zero.
#include <cstdio>
#include <cstring>

#include "cli/barcode_command.h"
#include "cli/commands.h"
#include "cli/lookup_command.h"
#include "cli/translate_command.h"
#include "cli/dictionary_commands.h"
#include "cli/ocr_command.h"
#include "cli/pen_command.h"
#include "cli/speak_command.h"

namespace {

using lexiscope::cli::kExitOk;
using lexiscope::cli::kExitUsage;

// Picks a subcommand by the first argument and gives it the rest of the command line. The table
// kCommands ties each name to its summary and function; the help listing and the dispatch in main
// both walk it, so one new row is enough for both. What the subcommand returns becomes the exit
// status of the program.
struct Command {
    const char* name;
    const char* summary;
    // Gets only the arguments after the subcommand's name, so argv[0] here is the first option and
    // not a program name.
    int (*run)(int argc, char** argv);
};

// Every subcommand, in the order --help lists them.
constexpr Command kCommands[] = {
    {"inspect", "read an image file through the engine and print its size and grey statistics",
     lexiscope::cli::RunInspect},
    {"ocr", "read the word at a point of a BMP or JPEG image", lexiscope::cli::RunOcr},
    {"barcode", "read a 1-D barcode from a BMP or JPEG image", lexiscope::cli::RunBarcode},
    {"pen", "watch the pen's plug, key and still events, or save one still", lexiscope::cli::RunPen},
    {"import", "import a StarDict .tar.bz2 or a Lingoes .ld2 dictionary", lexiscope::cli::RunImport},
    {"dicts", "list the imported dictionaries", lexiscope::cli::RunDicts},
    {"remove", "delete an imported dictionary", lexiscope::cli::RunRemove},
    {"lookup", "look a word up in an imported dictionary or a dictionary engine", lexiscope::cli::RunLookup},
    {"translate", "read the word at a point of a pen still and look it up", lexiscope::cli::RunTranslate},
    {"speak", "read a word aloud, or write its speech to a WAV file", lexiscope::cli::RunSpeak},
    {"app", "open the dictionary window", lexiscope::cli::StartApp},
};

void PrintUsage(FILE* out) {
    std::fprintf(out, "usage: lexiscope <command> [options]\n\ncommands:\n");
    // Names are padded to 10 columns; a longer one is not cut but pushes its summary out of line.
    for (const Command& c : kCommands) std::fprintf(out, "  %-10s %s\n", c.name, c.summary);
    std::fprintf(out, "\n'lexiscope <command> --help' describes a command's options.\n");
}

bool IsHelp(const char* arg) {
    return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "help") == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "lexiscope: no command given (see 'lexiscope --help')\n");
        return kExitUsage;
    }
    // The help words are tested before the table, so a subcommand named "help" could not be
    // reached.
    if (IsHelp(argv[1])) {
        PrintUsage(stdout);
        return kExitOk;
    }
    // Names match exactly, case included. For "lexiscope ocr --json" argc is 3, so RunOcr gets
    // argc 1 with "--json" as argv[0].
    for (const Command& c : kCommands)
        if (std::strcmp(argv[1], c.name) == 0) return c.run(argc - 2, argv + 2);
    std::fprintf(stderr, "lexiscope: unknown command '%s' (see 'lexiscope --help')\n", argv[1]);
    return kExitUsage;
}
