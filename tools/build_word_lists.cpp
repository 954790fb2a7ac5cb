// Builds the engine's word-list files (dict_*.dat, dicteng.dat, rootword_*.dat)
// from Debian word lists and hunspell dictionaries. Deterministic: the same
// source files give the same bytes. How words are chosen, folded, sorted and
// given attribute masks is described in tools/wordlists/word_list_builder.h.
//
// Usage: build_word_lists [--out DIR] [--dict DIR] [--hunspell DIR] [--list] [FILE...]
//   --out DIR       engine data folder to write into (default: data)
//   --dict DIR      word-per-line lists (default: /usr/share/dict)
//   --hunspell DIR  hunspell dictionaries (default: /usr/share/hunspell)
//   --list          print the files this tool builds, with their source packages
//   FILE...         build only these files (default: all); a file whose source
//                   is missing is reported and skipped; exit status 1 then.
//
// The English lists (dict_eng.dat, dicteng.dat, about 1.5 MB) and the expanded
// hunspell lists (Czech, Romanian, Slovenian, Croatian capped, 2 to 3 MB each;
// Russian, Greek and Turkish in full, 9 to 16 MB) are kept in the repository;
// the other languages (Polish alone 52 MB) are built into the data folder by
// running this tool after tools/setup.sh.
// No Debian package provides Finnish or Malay word lists, so dict_fi.dat,
// rootword_fi.dat and dict_my.dat are not built.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tools/wordlists/word_list_builder.h"

namespace {

using lexiscope::tools::BuildListFile;
using lexiscope::tools::FindListSpec;
using lexiscope::tools::ListSpec;
using lexiscope::tools::ListSpecs;

void PrintUsage() {
    std::fprintf(stderr,
                 "usage: build_word_lists [--out DIR] [--dict DIR] [--hunspell DIR] [--list] [FILE...]\n"
                 "Builds the engine's word lists from Debian word lists into DIR (default data).\n");
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string outDir = "data";
    std::string dictDir = "/usr/share/dict";
    std::string hunspellDir = "/usr/share/hunspell";
    std::vector<const ListSpec*> wanted;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& target) {
            if (i + 1 >= argc) return false;
            target = argv[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            PrintUsage();
            return 0;
        } else if (arg == "--list") {
            for (const ListSpec& spec : ListSpecs())
                std::printf("%s\t%s%s%s\n", spec.fileName, spec.packageName, spec.hunspellPackage ? " " : "",
                            spec.hunspellPackage ? spec.hunspellPackage : "");
            return 0;
        } else if (arg == "--out") {
            if (!value(outDir)) return PrintUsage(), 2;
        } else if (arg == "--dict") {
            if (!value(dictDir)) return PrintUsage(), 2;
        } else if (arg == "--hunspell") {
            if (!value(hunspellDir)) return PrintUsage(), 2;
        } else if (const ListSpec* spec = FindListSpec(arg)) {
            wanted.push_back(spec);
        } else {
            std::fprintf(stderr, "build_word_lists: unknown file or option '%s'\n", arg.c_str());
            PrintUsage();
            return 2;
        }
    }
    if (wanted.empty())
        for (const ListSpec& spec : ListSpecs()) wanted.push_back(&spec);

    int status = 0;
    for (const ListSpec* spec : wanted) {
        std::string bytes, error;
        if (!BuildListFile(*spec, dictDir, hunspellDir, bytes, error)) {
            std::fprintf(stderr, "build_word_lists: %s skipped: %s\n", spec->fileName, error.c_str());
            status = 1;
            continue;
        }
        const std::string path = outDir + "/" + spec->fileName;
        if (!WriteFile(path, bytes)) {
            std::fprintf(stderr, "build_word_lists: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s: %zu bytes\n", spec->fileName, bytes.size());
    }
    return status;
}
