// Test support: runs a program without a shell and captures what it prints.
#pragma once

#include <string>
#include <vector>

namespace lexiscope::testsupport {

struct RunResult {
    int exitCode = -1;  // -1 when the program could not be started or did not exit normally
    std::string out;
    std::string err;
};

// The whole content of a file ("" when it cannot be read).
std::string ReadWholeFile(const std::string& path);

// Runs program with args (argv[0] is the program path), standard output and
// error sent to files named scratchPrefix + "stdout" / "stderr", which are read
// back and removed.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& scratchPrefix);

// The same with the standard input read from the file at inputPath (the
// caller's standard input when it is empty).
RunResult RunProgramWithInput(const std::string& program, const std::vector<std::string>& args,
                              const std::string& inputPath, const std::string& scratchPrefix);

}  // namespace lexiscope::testsupport
