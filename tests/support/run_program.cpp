// Test support: runs a program without a shell and captures what it prints.
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>

// The child's standard output and error are opened straight onto two scratch files, and the parent
// waits for it to end before reading them back and removing them. With files in place of pipes, a
// child that prints a lot cannot block on a reader. RunProgram goes through RunProgramWithInput
// with an empty input path, and the child gets the caller's environment through environ.
extern char** environ;

namespace lexiscope::testsupport {

std::string ReadWholeFile(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& scratchPrefix) {
    return RunProgramWithInput(program, args, "", scratchPrefix);
}

RunResult RunProgramWithInput(const std::string& program, const std::vector<std::string>& args,
                              const std::string& inputPath, const std::string& scratchPrefix) {
    // The names come from the prefix alone, so runs at the same time need different prefixes, and
    // a prefix that is a folder must end in "/".
    const std::string outPath = scratchPrefix + "stdout", errPath = scratchPrefix + "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!inputPath.empty()) posix_spawn_file_actions_addopen(&actions, 0, inputPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    RunResult r;
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    r.out = ReadWholeFile(outPath);
    r.err = ReadWholeFile(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return r;
}

}  // namespace lexiscope::testsupport
