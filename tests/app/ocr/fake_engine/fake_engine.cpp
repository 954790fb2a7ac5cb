// The fake engine's entries. See fake_engine.h.
#include "tests/app/ocr/fake_engine/fake_engine.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "engine/api/code_tables.h"
#include "engine/api/engine_state.h"
#include "engine/api/page_entries.h"
#include "engine/api/phrase_at_point.h"

namespace lexiscope::fakeengine {
namespace {
std::atomic<int> gInside{0};
std::string gDataDirectory;
}  // namespace

std::atomic<int> overlappingCalls{0};

std::mutex& mutex() {
    static std::mutex m;
    return m;
}
Script& script() {
    static Script s;
    return s;
}
std::vector<FileCall>& fileCalls() {
    static std::vector<FileCall> calls;
    return calls;
}
FileCall& lastFileCall() {
    static FileCall empty;
    return fileCalls().empty() ? empty : fileCalls().back();
}
std::string dataDirectory() {
    std::lock_guard<std::mutex> hold(mutex());
    return gDataDirectory;
}
void Reset() {
    std::lock_guard<std::mutex> hold(mutex());
    script() = Script{};
    fileCalls().clear();
    overlappingCalls = 0;
}

}  // namespace lexiscope::fakeengine

namespace lexiscope::api {
using namespace lexiscope::fakeengine;

bool SetEngineDataDirectory(const char* path) {
    std::lock_guard<std::mutex> hold(mutex());
    gDataDirectory = path ? path : "";
    return true;
}

int RecognizePhraseFromImageFile(const char* path, int angle, int x, int y, int x2, int reserved, ModeMask mode,
                                 uint16_t* buffer, int32_t capacity, FirstWordRect* firstWord) {
    if (gInside.fetch_add(1) != 0) ++overlappingCalls;
    FileCall call{path ? path : "", angle, x, y, x2, reserved, mode, capacity, firstWord != nullptr, {}};
    {
        std::ifstream in(call.path, std::ios::binary);
        call.fileBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    Script s;
    {
        std::lock_guard<std::mutex> hold(mutex());
        s = script();
    }
    if (s.holdMilliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(s.holdMilliseconds));
    const std::vector<uint16_t> units = s.fromFile ? s.fromFile(call.fileBytes) : s.units;
    for (size_t i = 0; i < units.size() && int32_t(i) < capacity; ++i) buffer[i] = units[i];
    {
        std::lock_guard<std::mutex> hold(mutex());
        fileCalls().push_back(std::move(call));
    }
    gInside.fetch_sub(1);
    return s.status;
}

int RecognizePhraseAtPoint(int32_t, int32_t, int, const uint8_t*, int, int, int, int, ModeMask, uint16_t* buffer,
                           int32_t capacity, FirstWordRect*) {
    if (capacity >= 1) buffer[0] = 0xFFFE;
    return -2;
}

int MapToSupplementary(int, const uint16_t codes[], uint32_t out[], int32_t count) {
    // The fake's one private-use code that stands for a supplementary character.
    for (int32_t i = 0; i < count; ++i) out[i] = codes[i] == 0xE000 ? 0x20000 : codes[i];
    return 0;
}

int32_t CodePointsToUtf16(int, const uint32_t codePoints[], uint16_t out[], int32_t count) {
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t cp = codePoints[i];
        if (cp >= 0x10000) {
            out[n++] = uint16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));  // low first, as the engine stores it
            out[n++] = uint16_t(0xD800 + ((cp - 0x10000) >> 10));
        } else {
            out[n++] = uint16_t(cp);
        }
    }
    out[n] = 0;
    out[n + 1] = 0;
    return n;
}

int RecognizePhraseBetweenPoints(int32_t, int32_t, int, const uint8_t*, int, int, int, int, int, ModeMask,
                                 uint16_t* buffer, int32_t capacity) {
    if (capacity >= 1) buffer[0] = 0xFFFE;
    return -2;
}
int RecognizeLinesInRect(int32_t, int32_t, int, const uint8_t*, int64_t, int64_t, int, ModeMask, uint16_t* buffer,
                         int32_t capacity) {
    if (capacity >= 1) buffer[0] = 0xFFFE;
    return -2;
}
int RecognizeLinesFromImageFile(const char*, int, int, int, int, int, int, ModeMask, LineRecord* records,
                                int32_t capacity) {
    if (capacity >= 1) records[0].count = -2;
    return -2;
}
int RecognizeContextFromPixels(const uint8_t*, int32_t, int32_t, int, ModeMask, uint16_t* buffer, int32_t capacity,
                               ProgressCallback, const char*) {
    if (capacity >= 1) buffer[0] = 0;
    return -2;
}
int RecognizeSinglePhrase(int32_t, int32_t, int, const uint8_t*, ModeMask, int, int, SinglePhraseRecord* records,
                          int32_t, uint16_t*, uint8_t*) {
    records[0] = SinglePhraseRecord{};
    return -2;
}
int ExtractLineRects(int32_t, int32_t, int, const uint8_t*, ModeMask, int, int, const void*,
                     SinglePhraseRecord* records, int32_t) {
    records[0] = SinglePhraseRecord{};
    return -2;
}

}  // namespace lexiscope::api
