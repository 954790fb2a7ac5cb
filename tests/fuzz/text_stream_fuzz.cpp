// Fuzz target for the text decoders that read outside bytes: UTF-8 decoding,
// the code-page to UTF-8 converters and the phrase result stream reader.
#include "engine/base/code_tables.h"
#include "engine/base/phrase_buffer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kMaxInput = 1 << 16;
    if (size == 0 || size > kMaxInput) return 0;
    const int32_t length = int32_t(size - 1);
    const uint8_t* text = data + 1;

    // Exact-size output buffers, as the callers size them.
    auto units = std::make_unique<uint16_t[]>(size_t(length) + 1);
    lexiscope::base::DecodeUtf8ToUtf16(units.get(), text, length);

    const int32_t capacity = 1 + data[0];
    auto utf8 = std::make_unique<uint8_t[]>(size_t(capacity));
    for (int32_t codePage : {932, 936, 950, 28591, 65001}) {
        lexiscope::base::ConvertCodePageToUtf8(utf8.get(), capacity, text, length, codePage);
    }

    const size_t unitCount = size / 2;
    auto stream = std::make_unique<uint16_t[]>(unitCount + 1);
    std::memcpy(stream.get(), data, unitCount * 2);
    lexiscope::base::PhraseBufferReader reader(stream.get(), int32_t(unitCount));
    lexiscope::base::PhraseRecordView record{};
    while (reader.Next(&record)) {
        for (int32_t i = 0; i < record.length; ++i) (void)record.text[i];
    }
    return 0;
}
