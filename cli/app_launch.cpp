// lexiscope app: starts lexiscope-app from the folder of this program with the
// same arguments, in place of this process.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace lexiscope::cli {

int StartApp(int argc, char** argv) {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        std::fprintf(stderr, "lexiscope app: cannot find this program's folder: %s\n", std::strerror(errno));
        return kExitFailed;
    }
    self[n] = '\0';
    std::string program(self);
    program.resize(program.rfind('/') + 1);
    program += "lexiscope-app";
    std::vector<char*> args;
    args.push_back(program.data());
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execv(program.c_str(), args.data());
    std::fprintf(stderr, "lexiscope app: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return kExitFailed;
}

}  // namespace lexiscope::cli
