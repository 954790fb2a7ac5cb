// Helpers shared by the lexiscope subcommands: usage errors and JSON strings.
#include <cstdio>

#include "cli/commands.h"

namespace lexiscope::cli {

int UsageError(const char* command, const std::string& message) {
    std::fprintf(stderr, "lexiscope %s: %s (see 'lexiscope %s --help')\n", command, message.c_str(), command);
    return kExitUsage;
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += char(c);
                }
        }
    }
    return out + "\"";
}

}  // namespace lexiscope::cli
