// libFuzzer target for the OCR model archive reader. The input is read twice:
// as a whole archive, and as an archive body under a freshly computed header
// (so the fuzzer reaches the body parser past the checksum). Beyond what the
// sanitizers report, a model the reader accepts must archive again to bytes
// that read back to the same model.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/ocr/model_archive.h"

namespace {

using namespace lexiscope::ocr;

template <class Read> void CheckStable(const uint8_t* data, size_t size, Read read) {
    const auto model = read(data, size);
    if (!model) return;
    const std::vector<uint8_t> again = ArchiveModel(*model);
    const auto back = read(again.data(), again.size());
    if (!back || back->description() != model->description() || ArchiveModel(*back) != again) std::abort();
}

void ReadAll(const uint8_t* data, size_t size) {
    CheckStable(data, size, UnarchiveWordModel);
    CheckStable(data, size, UnarchiveLineModel);
    CheckStable(data, size, UnarchiveBlockModel);
    CheckStable(data, size, UnarchiveContextModel);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReadAll(data, size);
    std::vector<uint8_t> sealed(kModelArchiveMagic, kModelArchiveMagic + 4);
    const uint16_t version = kModelArchiveVersion;
    const uint32_t length = uint32_t(size);
    const uint32_t crc = uint32_t(crc32(0, data, uInt(size)));
    sealed.insert(sealed.end(), reinterpret_cast<const uint8_t*>(&version), reinterpret_cast<const uint8_t*>(&version) + 2);
    sealed.insert(sealed.end(), reinterpret_cast<const uint8_t*>(&length), reinterpret_cast<const uint8_t*>(&length) + 4);
    sealed.insert(sealed.end(), reinterpret_cast<const uint8_t*>(&crc), reinterpret_cast<const uint8_t*>(&crc) + 4);
    sealed.insert(sealed.end(), data, data + size);
    ReadAll(sealed.data(), sealed.size());
    return 0;
}
