// Fuzz target for the alphabetic recogniser's readers of outside bytes: the
// word-list header check, and the line road (labelling, filters, grouping,
// glyph bitmaps, word spaces) on arbitrary 1-bit line images with a scripted
// classifier standing in for the models.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/alphabetic/engine.h"
#include "engine/base/dib.h"

namespace {

using namespace lexiscope;
using namespace lexiscope::alphabetic;
using namespace lexiscope::base;

constexpr size_t kMaxInput = 1 << 16;
constexpr int kMaxWidth = 1024;
constexpr int kMaxHeight = 64;

bool ScriptedClassify(const Rect16& box, const uint8_t*, CandidateList& out) {
    out.count = 1;
    out.classes[0] = static_cast<uint16_t>((box.left + box.top) % 94);
    out.distances[0] = static_cast<uint16_t>(500 + 37 * (box.right % 100));
    out.marker = 1;
    return (box.left % 17) != 0;  // some glyphs fail and become separators
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > kMaxInput) return 0;
    for (int unit : {1, 2}) {
        for (int minEntries : {3, 27}) WordListFitsItsSize(data, static_cast<int64_t>(size), unit, minEntries);
    }

    static LineTestHooks hooks = [] {
        LineTestHooks h;
        h.classify = ScriptedClassify;
        return h;
    }();
    SetLineTestHooks(&hooks);
    const int width = 1 + ((data[0] | (data[1] << 8)) % kMaxWidth);
    const int height = 1 + (data[2] % kMaxHeight);
    base::BITMAPPTR line;
    if (!base::CreateDib(&line, width, height, 1, 300, 300)) return 0;
    const size_t bytes = static_cast<size_t>(base::DibRowStride(width, 1)) * height;
    const size_t copied = std::min(bytes, size - 3);
    std::memcpy(line.bits, data + 3, copied);
    LineResultBuffer buffer;
    EngineRecognize(InstanceId::kEng, &buffer, 7, 1, line);
    base::FreeDib(&line);
    SetLineTestHooks(nullptr);
    return 0;
}
