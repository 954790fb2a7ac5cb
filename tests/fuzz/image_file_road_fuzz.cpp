// libFuzzer target for the whole road of RecognizePhraseFromImageFile: the
// first five bytes choose the point (x, y as 16-bit values), the source
// (file, pen or screen) and the file name's extension; the rest is written to
// a file that both the extension road and the signature road read. A status
// outside the documented set, or a line height without a record, is a fault.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/api/phrase_at_point.h"
#include "engine/base/engine_state.h"
#include "engine/base/mode_mask.h"

using namespace lexiscope;

namespace {

bool Documented(int status) {
    return status >= 0 || status == base::kStatusInvalid || status == base::kStatusNoResources ||
           status == base::kStatusNoLine || status == base::kStatusNothingRecognised ||
           status == base::kStatusCancelled;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = [] {
        std::string d = "/tmp/lexiscope_image_file_road_fuzz_" + std::to_string(getpid()) + "/";
        mkdir(d.c_str(), 0700);
        base::SetEngineDataDirectory(LEXISCOPE_DEFAULT_DATA_DIR);
        return d;
    }();
    if (size < 5) return 0;
    const int x = (data[0] << 8 | data[1]) % 2048, y = (data[2] << 8 | data[3]) % 2048;
    const base::ModeMask paths[] = {0, base::kModePenCamera, base::kModeScreenshot};
    const base::ModeMask mode = base::kLanguageEnglish | paths[data[4] % 3];
    const std::string path = dir + ((data[4] / 3) % 2 == 0 ? "image.bmp" : "image.jpg");
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data + 5, 1, size - 5, f);
    std::fclose(f);

    std::vector<uint16_t> buffer(1530, 0);
    base::FirstWordRect first{};
    for (const bool bySignature : {false, true}) {
        const int status =
            bySignature ? api::RecognizePhraseFromImageFileBySignature(path.c_str(), 0, x, y, -2, mode, buffer.data(),
                                                                       int32_t(buffer.size()), &first)
                        : api::RecognizePhraseFromImageFile(path.c_str(), 0, x, y, -2, 0, mode, buffer.data(),
                                                            int32_t(buffer.size()), &first);
        if (!Documented(status)) std::abort();
        if (status >= 0 && buffer[0] == 0xFFFE) std::abort();  // a height without a word
        if (base::LastAnalysisScale() != 1 && base::LastAnalysisScale() != 2) std::abort();
    }
    return 0;
}
