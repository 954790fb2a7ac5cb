// Build-time check of the trained model sets the engine embeds: every
// data/models/<set>.lxm given must parse and validate, or the build stops
// with the file and the reason. Usage: check_model_sets STAMP FILE...
// (STAMP is written when every set is valid).
#include <cstdio>

#include "engine/alphabetic/model_set.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: check_model_sets STAMP FILE...\n");
        return 2;
    }
    int bad = 0;
    for (int i = 2; i < argc; ++i) {
        lexiscope::alphabetic::ModelSet set;
        const auto error = lexiscope::alphabetic::ReadModelSetFile(argv[i], set);
        if (error != lexiscope::alphabetic::ModelError::kOk) {
            std::fprintf(stderr, "check_model_sets: %s is not a valid model set (error %d)\n", argv[i],
                         static_cast<int>(error));
            ++bad;
        }
    }
    if (bad > 0) return 1;
    FILE* stamp = std::fopen(argv[1], "w");
    if (stamp == nullptr) return 1;
    std::fprintf(stamp, "%d model sets valid\n", argc - 2);
    return std::fclose(stamp) == 0 ? 0 : 1;
}
