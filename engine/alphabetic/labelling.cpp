// Connected-component labelling of a 1-bit text line into glyph records, the
// noise test that decides whether a line is relabelled after gap filling, and
// the byte-map converters around it (see labelling.h).
#include "engine/alphabetic/labelling.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/alphabetic/driver_memory.h"

namespace lexiscope::alphabetic {

namespace {

// Records a pool can hold: more glyphs than that means the line is hopeless.
constexpr int32_t kNoisyGlyphLimit = kGlyphPoolCapacity;
// Background pixels with this many ink neighbours become ink.
constexpr int kGapFillNeighbours = 5;
// The strict noise test only refills lines with more glyphs than this.
constexpr int32_t kStrictRefillMinimum = 10;

// A width of 32 gives 4 bytes a row and 33 gives 8. Row addresses are y times this value, so it
// has to agree with the padding the image was built with.
int32_t ImageStride(int32_t width) { return ((width + 31) / 32) * 4; }

// The dimensions are tested as unsigned 16-bit values, the same reading LabelConnectedComponents
// takes, so a value with its top bit set counts as large and not as negative.
bool IsUsableOneBitImage(const base::BITMAPPTR& image) {
    return image.header != nullptr && image.bits != nullptr && image.header->bitsPerPixel == 1 &&
           static_cast<uint16_t>(image.header->width) > 0 && static_cast<uint16_t>(image.header->height) > 0;
}

// Merges components k (the run's) and m (a touching previous run's); the one
// that started lower survives (k on equal bottoms). Returns the survivor.
template <class Record>
Record* MergeComponents(Record* k, Record* m, InkRun<Record>* previousRuns, int32_t previousCount,
                        InkRun<Record>* currentRuns, int32_t currentCount, BasicGlyphList<Record>& list,
                        Record*& lastCreated, LabelMap& map, int32_t rowLength) {
    // Rows are visited upwards, so the lower bottom belongs to the component that was met first.
    // The absorbed record's own box is left as it is, because the relabelling loop below still
    // needs it.
    Record* survivor = (m->bottom < k->bottom) ? m : k;
    Record* absorbed = (survivor == k) ? m : k;
    survivor->left = std::min(survivor->left, absorbed->left);
    survivor->right = std::max(survivor->right, absorbed->right);
    survivor->top = std::max(survivor->top, absorbed->top);
    survivor->bottom = std::min(survivor->bottom, absorbed->bottom);
    const int16_t from = static_cast<int16_t>(absorbed->label);
    const int16_t to = static_cast<int16_t>(survivor->label);
    // The absorbed box holds all of that component's pixels written so far. Boxes of different
    // components may overlap, hence the test on the old label before a pixel is changed. The run
    // being processed is not in the map yet and gets its label after the merges.
    for (int32_t y = absorbed->bottom; y <= absorbed->top; ++y) {
        int16_t* row = map.labels + static_cast<int64_t>(y) * rowLength;
        for (int32_t x = absorbed->left; x <= absorbed->right; ++x) {
            if (row[x] == from) row[x] = to;
        }
    }
    absorbed->label = survivor->label;
    survivor->inkCount += absorbed->inkCount;
    // Runs keep bare pointers to their records. Both rows have to be redirected before the record
    // is removed, or a later run of this row or the next would join a component that no longer
    // exists.
    for (int32_t i = 0; i < previousCount; ++i) {
        if (previousRuns[i].component == absorbed) previousRuns[i].component = survivor;
    }
    for (int32_t i = 0; i < currentCount; ++i) {
        if (currentRuns[i].component == absorbed) currentRuns[i].component = survivor;
    }
    // New records are inserted after lastCreated, so that anchor steps back before its record
    // goes. It becomes null when the absorbed record was the first of the line, and the next
    // insertion then starts at the head of the list.
    if (absorbed == lastCreated) lastCreated = absorbed->prev;
    RemoveGlyphRecord(list, absorbed);
    return survivor;
}

}  // namespace

// The runs of one row have to arrive from left to right and share one scanPosition that starts at
// 0, because the scan over the previous row never goes back. Merging is finished before anything
// is written for the run itself, so the map receives the survivor's label.
template <class Record>
bool MergeRunIntoComponent(int32_t first, int32_t end, int32_t y, InkRun<Record>* previousRuns,
                           InkRun<Record>* currentRuns, int32_t previousCount, int32_t& scanPosition,
                           int32_t& currentCount, BasicGlyphList<Record>& list, Record* line, Record*& lastCreated,
                           LabelMap& map, int32_t rowLength, int32_t& nextLabel) {
    const int32_t s = first;
    const int32_t e = end - 1;  // last ink column
    Record* component = nullptr;
    while (scanPosition < previousCount) {
        const InkRun<Record>& p = previousRuns[scanPosition];
        // The extra column on each side makes diagonal contact count. For a run over columns 5 to
        // 8, previous runs that end at 4 or start at 9 still touch it, while one ending at 3 or
        // starting at 10 does not.
        if (p.first > e + 1) break;  // this and later previous runs lie beyond the run
        if (p.last + 1 < s) {        // ends before the run and every later run of the row
            ++scanPosition;
            continue;
        }
        Record* m = p.component;
        const int32_t pLast = p.last;
        if (component == nullptr) {
            component = m;
        } else if (component != m) {
            component = MergeComponents(component, m, previousRuns, previousCount, currentRuns, currentCount, list,
                                        lastCreated, map, rowLength);
        }
        // The next run of the row starts at e + 2 or later. With e = 8 that is column 10, so a
        // previous run ending at 8 is used up, but one ending at 9 touches it diagonally and must
        // stay at the scan position.
        if (pLast < e) {
            ++scanPosition;
            continue;
        }
        if (pLast == e) ++scanPosition;
        break;  // a previous run reaching past e may touch the next run too
    }

    if (component != nullptr) {
        // Rows come in ascending order, so the current row is the highest one the component has
        // reached and no maximum is needed.
        component->top = static_cast<int16_t>(y);
        component->left = std::min<int16_t>(component->left, static_cast<int16_t>(s));
        component->right = std::max<int16_t>(component->right, static_cast<int16_t>(e));
        component->inkCount += e - s + 1;
    } else {
        // This is checked before a record is taken, so a failure here leaves neither a record nor
        // a map entry. The last label given out is 32767, which still fits the signed 16-bit map.
        if (nextLabel > kMaxComponentLabel) return false;
        Record* next = lastCreated != nullptr ? lastCreated->next : line->firstChild;
        const base::Rect16 box{static_cast<int16_t>(s), static_cast<int16_t>(y), static_cast<int16_t>(e),
                         static_cast<int16_t>(y)};
        component = InsertGlyphRecord(list, line, lastCreated, next, box, 0);
        // nextLabel has not moved at this point, which lets the caller tell an exhausted pool from
        // exhausted labels.
        if (component == nullptr) return false;
        component->inkCount = e - s + 1;
        component->label = nextLabel;
        map.highestLabel = static_cast<uint32_t>(nextLabel);
        ++nextLabel;
        lastCreated = component;
    }

    int16_t* row = map.labels + static_cast<int64_t>(y) * rowLength;
    const int16_t label = static_cast<int16_t>(component->label);
    for (int32_t x = s; x <= e; ++x) row[x] = label;
    // The array cannot overflow as long as it has room for (rowLength + 1) / 2 runs, since two
    // runs of a row are separated by at least one background column.
    currentRuns[currentCount++] = InkRun<Record>{static_cast<uint16_t>(s), static_cast<uint16_t>(e), component};
    return true;
}

template <class Record>
bool LabelConnectedComponents(BasicGlyphList<Record>& list, LabelMap& map, const base::BITMAPPTR& image,
                              bool storeNextLabelInRoot) {
    if (!IsUsableOneBitImage(image) || map.labels == nullptr) return false;
    const int32_t width = static_cast<uint16_t>(image.header->width);
    const int32_t height = static_cast<uint16_t>(image.header->height);
    const int32_t stride = ImageStride(width);
    // Runs need a background pixel between them, so the densest row alternates. A width of 5 can
    // hold ink at columns 0, 2 and 4, which is (5 + 1) / 2 = 3 runs.
    const int32_t maxRuns = (width + 1) / 2;

    // One block serves both rows: each takes one half, and the two pointers are swapped after
    // every row, so no runs are copied.
    auto runBlock = AllocDriverBlock<InkRun<Record>>(2 * static_cast<size_t>(maxRuns));
    if (runBlock == nullptr) return false;
    InkRun<Record>* previousRuns = runBlock.get();
    InkRun<Record>* currentRuns = runBlock.get() + maxRuns;

    Record* root = InsertRootRecord(list, nullptr, nullptr, base::Rect16{}, 0);
    if (root == nullptr) return false;
    Record* line = InsertLineRecord(list, root, nullptr, nullptr, base::Rect16{}, 0);
    if (line == nullptr) return false;

    int32_t previousCount = 0;
    Record* lastCreated = nullptr;
    int32_t nextLabel = 1;
    bool labelsExhausted = false;
    const int32_t wholeBytes = width / 8;
    const int32_t tailBits = width % 8;

    for (int32_t y = 0; y < height && !labelsExhausted; ++y) {
        const uint8_t* row = image.bits + static_cast<int64_t>(y) * stride;
        int32_t scan = 0;
        int32_t currentCount = 0;
        int32_t runStart = -1;
        auto endRun = [&](int32_t endColumn) {
            const bool ok = MergeRunIntoComponent(runStart, endColumn, y, previousRuns, currentRuns, previousCount,
                                                  scan, currentCount, list, line, lastCreated, map, width, nextLabel);
            // nextLabel passes the limit only when the labels are used up. A failed record
            // insertion leaves it lower, so in that case the run is dropped and the scan
            // continues.
            if (!ok && nextLabel > kMaxComponentLabel) labelsExhausted = true;
            runStart = -1;
        };
        // The first `count` pixels of a mixed byte, jumping from one ink or
        // background transition to the next.
        auto readBits = [&](uint8_t byte, int32_t x0, int32_t count) {
            // For count = 3, 0xFF00 >> 3 is 0x1FE0 and its low byte 0xE0 keeps the three leftmost
            // pixels. Padding bits in the last byte therefore count neither as ink nor as
            // background.
            const uint32_t valid = (0xFF00u >> count) & 0xFFu;  // the first `count` bits
            const uint32_t background = byte & valid;
            const uint32_t ink = ~static_cast<uint32_t>(byte) & valid;
            int32_t b = 0;
            while (b < count) {
                // Bits from b onwards, aligned at bit 7.
                const uint32_t wanted = ((runStart < 0 ? ink : background) << b) & 0xFFu;
                // Leaving here also keeps zero away from __builtin_clz, whose result is undefined
                // for it. An open run stays open and continues in the next byte.
                if (wanted == 0) break;
                // Take byte 0xE7 with no run open: the ink mask is 0x18, three leading zeros put
                // the start at x0 + 3, and the background mask shifted by 3 is 0x38, whose two
                // leading zeros end the run at x0 + 5.
                b += __builtin_clz(wanted << 24);
                if (runStart < 0) runStart = x0 + b;
                else endRun(x0 + b);
            }
        };
        for (int32_t i = 0; i < wholeBytes; ++i) {
            const uint8_t byte = row[i];
            const int32_t x0 = i * 8;
            if (byte == 0xFF) {
                if (runStart >= 0) endRun(x0);
            } else if (byte == 0x00) {
                if (runStart < 0) runStart = x0;
            } else {
                readBits(byte, x0, 8);
            }
        }
        if (tailBits != 0) readBits(row[wholeBytes], wholeBytes * 8, tailBits);
        // A run that reaches the right edge has no background pixel to close it. Ending it here
        // also resets runStart, so ink cannot carry over into the next row.
        if (runStart >= 0) endRun(width);
        std::swap(previousRuns, currentRuns);
        previousCount = currentCount;
    }

    // Merges do not hand labels back, so this value can be larger than the number of glyphs left
    // plus one.
    if (storeNextLabelInRoot) root->inkCount = nextLabel;
    if (labelsExhausted || line->firstChild == nullptr) {
        RemoveRootRecord(list, root);
        return false;
    }
    return true;
}

template <class Record>
int IsLineTooNoisy(const Record& line, NoiseTestForm form) {
    int32_t n = 0;
    for (const Record* g = line.firstChild; g != nullptr; g = g->next) ++n;
    const int32_t w = static_cast<int16_t>(line.right - line.left + 1);
    if (n > kNoisyGlyphLimit) return 2;
    if (form == NoiseTestForm::kStrict) {
        if (14 * n >= 15 * w) return 2;
        return (n > kStrictRefillMinimum && 48 * n > 5 * w) ? 1 : 0;
    }
    return 48 * n > 5 * w ? 1 : 0;
}

void FillBitmapGaps(uint8_t* byteMap, int32_t width, int32_t height, int32_t stride) {
    if (byteMap == nullptr || width < 3 || height < 3) return;
    const size_t bytes = static_cast<size_t>(height) * static_cast<size_t>(stride);
    auto copy = AllocDriverBlock<uint8_t>(bytes);
    if (copy == nullptr) return;
    // Neighbours are judged on this copy. Read from the map itself, each filled pixel would count
    // as ink for the next one and the fill could spread across the background.
    std::memcpy(copy.get(), byteMap, bytes);
    const uint8_t* c = copy.get();
    // The outermost rows and columns are left out because their pixels lack some of the eight
    // neighbours, and reading those would leave the map.
    for (int32_t y = 1; y <= height - 2; ++y) {
        const uint8_t* above = c + static_cast<int64_t>(y + 1) * stride;
        const uint8_t* here = c + static_cast<int64_t>(y) * stride;
        const uint8_t* below = c + static_cast<int64_t>(y - 1) * stride;
        uint8_t* out = byteMap + static_cast<int64_t>(y) * stride;
        for (int32_t x = 1; x <= width - 2; ++x) {
            if (here[x] == 0) continue;
            const int ink = (above[x - 1] == 0) + (above[x] == 0) + (above[x + 1] == 0) + (here[x - 1] == 0) +
                            (here[x + 1] == 0) + (below[x - 1] == 0) + (below[x] == 0) + (below[x + 1] == 0);
            // A background pixel in a one-pixel slit between two solid strokes has six ink
            // neighbours and is filled. One beside a straight edge has three and stays, so strokes
            // do not grow thicker.
            if (ink >= kGapFillNeighbours) out[x] = 0;
        }
    }
}

void MarkLabelledPixels(const LabelMap& map, uint8_t* byteMap, int32_t width, int32_t height, int32_t stride) {
    for (int32_t r = 0; r < height; ++r) {
        const int16_t* labels = map.labels + static_cast<int64_t>(r) * width;
        uint8_t* out = byteMap + static_cast<int64_t>(r) * stride;
        for (int32_t x = 0; x < width; ++x) {
            // Bytes without a label keep their old value, so the caller's fill decides what
            // background looks like, and ink that got no label is not marked here.
            if (labels[x] != 0) out[x] = 0;
        }
    }
}

void PackByteMaskToBits(const base::BITMAPPTR& image, const uint8_t* byteMap, int32_t width, int32_t height,
                        int32_t imageStride, int32_t byteMapStride) {
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = byteMap + static_cast<int64_t>(y) * byteMapStride;
        uint8_t* row = image.bits + static_cast<int64_t>(y) * imageStride;
        for (int32_t x = 0; x < width; ++x) {
            // Column 10 lies in byte 1 under the mask 0x80 >> 2 = 0x20.
            const uint8_t mask = static_cast<uint8_t>(0x80 >> (x % 8));
            if (in[x] != 0) row[x / 8] |= mask;
            else row[x / 8] &= static_cast<uint8_t>(~mask);
        }
    }
}

int UnpackBitsToByteMask(const base::BITMAPPTR& image, uint8_t* out) {
    const int32_t width = image.header->width;
    const int32_t height = image.header->height;
    const int32_t stride = ImageStride(width);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = image.bits + static_cast<int64_t>(y) * stride;
        uint8_t* o = out + static_cast<int64_t>(y) * width;
        for (int32_t x = 0; x < width; ++x) {
            // Source rows are padded but output rows are not: a width of 10 reads rows 4 bytes
            // apart and writes rows 10 bytes apart. Background bytes are not written, which is why
            // the caller has to fill the buffer first.
            if ((row[x / 8] & (0x80 >> (x % 8))) == 0) o[x] = 0;
        }
    }
    return 1;
}

// The template bodies live in this source file, so other sources can link them only for the record
// types instantiated here. A new record type needs its own line below.
#define LEXISCOPE_INSTANTIATE_LABELLING(R)                                                                        \
    template bool LabelConnectedComponents<R>(BasicGlyphList<R>&, LabelMap&, const base::BITMAPPTR&, bool);        \
    template bool MergeRunIntoComponent<R>(int32_t, int32_t, int32_t, InkRun<R>*, InkRun<R>*, int32_t, int32_t&, \
                                           int32_t&, BasicGlyphList<R>&, R*, R*&, LabelMap&, int32_t, int32_t&);  \
    template int IsLineTooNoisy<R>(const R&, NoiseTestForm);

LEXISCOPE_INSTANTIATE_LABELLING(GlyphRecord)
LEXISCOPE_INSTANTIATE_LABELLING(ArabicGlyphRecord)
#undef LEXISCOPE_INSTANTIATE_LABELLING

}  // namespace lexiscope::alphabetic
