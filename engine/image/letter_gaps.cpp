#include "engine/image/letter_gaps.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/base/dib.h"
#include "engine/base/dib_image.h"
#include "engine/base/file_map.h"

namespace lexiscope::image {

namespace {

constexpr int kGapReach = 2;  // columns to the stroke on either side of a valley pixel
// Pixels this many grey levels or more below the paper grey are not paper;
// the darkest 1 / kInkShareOfDark of them are the ink; fewer than
// kLeastInkPixels of them are no text.
constexpr int kNotPaper = 32;
constexpr int kInkShareOfDark = 10;
constexpr int kLeastInkPixels = 16;

using Bytes16 = uint8_t __attribute__((vector_size(16)));

bool IsValley(const uint8_t* g, int x) {
    const int v = g[x];
    return v >= g[x - 1] && v >= g[x + 1] && v - std::max(g[x - kGapReach], g[x + kGapReach]) >= kLetterGapDepth;
}

// Sets the mask bits of the valley pixels of one grey row (columns kGapReach ..
// width - 1 - kGapReach); the mask row is all clear on entry.
void MarkValleyRow(const uint8_t* g, int width, uint8_t* mask) {
    const int end = width - kGapReach;  // columns below end can be valleys
    auto single = [&](int x) {
        if (IsValley(g, x)) mask[x >> 3] = uint8_t(mask[x >> 3] | (0x80 >> (x & 7)));
    };
    int x = kGapReach;
    for (; x < std::min(8, end); ++x) single(x);
    // Sixteen columns at a time from a whole mask byte: a lane is all ones
    // where the pixel is a valley, and one multiply gathers eight lanes' bits
    // (0x80 >> lane) into a byte, as the label packing does.
    Bytes16 depth;
    std::memset(&depth, kLetterGapDepth, sizeof depth);
    Bytes16 reachable;  // a stroke value below this leaves room for the depth
    std::memset(&reachable, 256 - kLetterGapDepth, sizeof reachable);
    static_assert(kLetterGapDepth > 0 && kLetterGapDepth < 256);
    constexpr uint64_t kLaneBits = 0x0102040810204080ull, kGather = 0x0101010101010101ull;
    for (; x + 16 <= end; x += 16) {
        Bytes16 v, left, right, farLeft, farRight;
        std::memcpy(&v, g + x, 16);
        std::memcpy(&left, g + x - 1, 16);
        std::memcpy(&right, g + x + 1, 16);
        std::memcpy(&farLeft, g + x - kGapReach, 16);
        std::memcpy(&farRight, g + x + kGapReach, 16);
        const Bytes16 stroke = farLeft > farRight ? farLeft : farRight;
        // v - stroke >= depth, in bytes: stroke + depth does not pass 255 and v reaches it.
        const Bytes16 hit = reinterpret_cast<Bytes16>(v >= left) & reinterpret_cast<Bytes16>(v >= right) &
                            reinterpret_cast<Bytes16>(stroke < reachable) &
                            reinterpret_cast<Bytes16>(v >= Bytes16(stroke + depth));
        uint64_t lo, hi;
        std::memcpy(&lo, &hit, 8);
        std::memcpy(&hi, reinterpret_cast<const uint8_t*>(&hit) + 8, 8);
        if ((lo | hi) == 0) continue;
        mask[x >> 3] = uint8_t(((lo & kLaneBits) * kGather) >> 56);
        mask[(x >> 3) + 1] = uint8_t(((hi & kLaneBits) * kGather) >> 56);
    }
    for (; x < end; ++x) single(x);
}

}  // namespace

bool LetterGapValleys::Reserve(int32_t width, int32_t height) {
    marked_ = false;
    if (width < 1 || height < 1 || width > kMaxBinarizeSide || height > kMaxBinarizeSide) return false;
    const int64_t bytes = base::DibRowStride(width, 1) * height;
    mask_.reset(static_cast<uint8_t*>(std::malloc(size_t(bytes))));
    if (!mask_) return false;
    (void)base::PrefaultForWrite(mask_.get(), size_t(bytes));  // cleared whole by Mark
    width_ = width;
    height_ = height;
    return true;
}

EnlargedGreyTap LetterGapValleys::Tap() {
    EnlargedGreyTap tap;
    tap.see = [](const base::BITMAPPTR& grey, void* context) { static_cast<LetterGapValleys*>(context)->Mark(grey); };
    tap.context = this;
    return tap;
}

void LetterGapValleys::Mark(const base::BITMAPPTR& grey) {
    marked_ = false;
    if (!mask_ || !grey.header || !grey.bits || grey.header->bitsPerPixel != 8 || grey.header->width != width_ ||
        grey.header->height != height_)
        return;
    const int64_t greyStride = base::DibRowStride(width_, 8), maskStride = base::DibRowStride(width_, 1);
    std::memset(mask_.get(), 0, size_t(maskStride * height_));
    for (int y = 0; y < height_; ++y) MarkValleyRow(grey.bits + y * greyStride, width_, mask_.get() + y * maskStride);
    marked_ = true;
}

int LetterGapValleys::Clear(base::BITMAPPTR* doubled) const {
    if (!marked_ || !doubled || !doubled->header || !doubled->bits || doubled->header->width != width_ ||
        doubled->header->height != height_ || doubled->header->bitsPerPixel != 1)
        return -1;
    // Paper is a set bit: a valley's bit is set, and it counts where it was ink.
    const int64_t bytes = base::DibRowStride(width_, 1) * height_;
    const uint8_t* m = mask_.get();
    uint8_t* bits = doubled->bits;
    int cleared = 0;
    int64_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        uint64_t valleys, b;
        std::memcpy(&valleys, m + i, 8);
        if (valleys == 0) continue;
        std::memcpy(&b, bits + i, 8);
        cleared += __builtin_popcountll(valleys & ~b);
        b |= valleys;
        std::memcpy(bits + i, &b, 8);
    }
    for (; i < bytes; ++i) {
        cleared += __builtin_popcount(unsigned(m[i] & uint8_t(~bits[i])));
        bits[i] = uint8_t(bits[i] | m[i]);
    }
    return cleared;
}

namespace {

// The doubled grey image of the caller's rows, made as the binariser makes it,
// for a doubled 1-bit image of them; null (and block empty) when the
// arguments do not fit together or memory is short.
const base::BITMAPPTR* DoubledGrey(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows,
                                   const base::BITMAPPTR* doubled, base::MallocPtr<uint8_t>& block,
                                   base::BITMAPPTR& grey) {
    if (!rows || !doubled || !doubled->header || !doubled->bits || width < 1 || height < 1) return nullptr;
    if (bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) return nullptr;
    if (width > kMaxBinarizeSide / 2 || height > kMaxBinarizeSide / 2) return nullptr;
    const int W = 2 * width, H = 2 * height;
    if (doubled->header->width != W || doubled->header->height != H || doubled->header->bitsPerPixel != 1)
        return nullptr;

    base::DibHeader header = CallerRowsHeader(width, height, bitsPerPixel);
    base::BITMAPPTR source;
    source.header = &header;
    source.palette = nullptr;
    source.bits = const_cast<uint8_t*>(rows);

    // Doubled grey image, then the enlargement's scratch: the grey image at
    // its own size and four rows of 16-bit half-pel values.
    const int64_t greyStride = base::DibRowStride(W, 8);
    const int64_t greyBytes = kGreyHeaderBytes + greyStride * H;
    const int64_t smallBytes = kGreyHeaderBytes + base::DibRowStride(width, 8) * height;
    const int64_t total = greyBytes + smallBytes + 8 * int64_t(width) + 16;
    block.reset(static_cast<uint8_t*>(std::malloc(size_t(total))));
    if (!block.get()) return nullptr;
    grey.header = reinterpret_cast<base::DibHeader*>(block.get());
    const base::Rect16 all{0, int16_t(height - 1), int16_t(width - 1), 0};
    if (ScaleGreyUp2x(&source, &grey, all, block.get() + greyBytes) < 0) {
        block.reset();
        return nullptr;
    }
    return &grey;
}

// The grey level `tenths` of the way from a grey image's ink grey to its
// paper grey, or -1 when it cannot be measured.
int InkToPaperLevel(const base::BITMAPPTR& grey, int tenths) {
    const int W = grey.header->width, H = grey.header->height;
    const int64_t greyStride = base::DibRowStride(W, 8);
    int64_t histogram[256] = {};
    for (int y = 0; y < H; ++y) {
        const uint8_t* g = grey.bits + y * greyStride;
        for (int x = 0; x < W; ++x) ++histogram[g[x]];
    }
    // Light paper only (text lighter than its page is left alone): the paper
    // grey is the commonest level of the lighter half, which holds most pixels.
    int64_t light = 0;
    for (int v = 128; v < 256; ++v) light += histogram[v];
    if (2 * light < int64_t{W} * H) return -1;
    int paper = 128;
    for (int v = 129; v < 256; ++v)
        if (histogram[v] > histogram[paper]) paper = v;
    // The ink grey: the level below which a tenth of the pixels clearly
    // darker than paper lie.
    int64_t dark = 0;
    for (int v = 0; v < paper - kNotPaper; ++v) dark += histogram[v];
    if (dark < kLeastInkPixels) return -1;
    int64_t below = 0;
    int ink = 0;
    for (; ink < paper - kNotPaper; ++ink) {
        below += histogram[ink];
        if (below * kInkShareOfDark >= dark) break;
    }
    return ink + (paper - ink) * tenths / 10;
}

// Clears the ink of the 1-bit image (of the grey image's size) wherever the
// grey lies above `tenths` of the way from the ink grey to the paper grey
// (darker: makes ink wherever it lies at or below it). The pixels changed,
// or -1 when the level cannot be measured.
int ChangeInkAtLevel(const base::BITMAPPTR& grey, base::BITMAPPTR* image, int tenths, bool darker) {
    const int limit = InkToPaperLevel(grey, tenths);
    if (limit < 0) return -1;
    const int W = grey.header->width, H = grey.header->height;
    const int64_t greyStride = base::DibRowStride(W, 8), bitStride = base::DibRowStride(W, 1);
    // Paper is a set bit.
    int changed = 0;
    for (int y = 0; y < H; ++y) {
        const uint8_t* g = grey.bits + y * greyStride;
        uint8_t* bits = image->bits + y * bitStride;
        for (int x = 0; x < W; ++x) {
            const uint8_t bit = uint8_t(0x80 >> (x & 7));
            const bool paper = (bits[x >> 3] & bit) != 0;
            if (!darker && !paper && g[x] > limit) {
                bits[x >> 3] = uint8_t(bits[x >> 3] | bit);
                ++changed;
            } else if (darker && paper && g[x] <= limit) {
                bits[x >> 3] = uint8_t(bits[x >> 3] & ~bit);
                ++changed;
            }
        }
    }
    return changed;
}

}  // namespace

int ThinDoubledInk(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows, base::BITMAPPTR* doubled) {
    base::MallocPtr<uint8_t> block;
    base::BITMAPPTR grey;
    if (DoubledGrey(width, height, bitsPerPixel, rows, doubled, block, grey) == nullptr) return -1;
    return ChangeInkAtLevel(grey, doubled, kThinInkTenths, false);
}

int ThickenDoubledInk(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows, base::BITMAPPTR* doubled) {
    base::MallocPtr<uint8_t> block;
    base::BITMAPPTR grey;
    if (DoubledGrey(width, height, bitsPerPixel, rows, doubled, block, grey) == nullptr) return -1;
    return ChangeInkAtLevel(grey, doubled, kThickInkTenths, true);
}

namespace {

// The caller's rows (width x height) as a grey image, made as the binariser
// makes it at their own size, for a 1-bit image of that size; empty when the
// arguments do not fit together or memory is short.
base::DibImage OwnGrey(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows,
                       const base::BITMAPPTR* image) {
    if (!rows || !image || !image->header || !image->bits || width < 1 || height < 1) return {};
    if (bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) return {};
    if (image->header->width != width || image->header->height != height || image->header->bitsPerPixel != 1)
        return {};
    base::DibHeader header = CallerRowsHeader(width, height, bitsPerPixel);
    base::BITMAPPTR source;
    source.header = &header;
    source.palette = nullptr;
    source.bits = const_cast<uint8_t*>(rows);
    base::BITMAPPTR grey{};
    const base::Rect16 all{0, int16_t(height - 1), int16_t(width - 1), 0};
    const int made = bitsPerPixel == 8 ? base::CropDibConvert(&source, &grey, all, 0, 1)
                                       : base::CropDibToGrey(&source, &grey, all, 0, 1);
    base::DibImage own(grey);
    if (made != 1) own.Reset();
    return own;
}

}  // namespace

int ThinInk(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows, base::BITMAPPTR* image) {
    const base::DibImage grey = OwnGrey(width, height, bitsPerPixel, rows, image);
    return grey ? ChangeInkAtLevel(grey.Record(), image, kThinStillInkTenths, false) : -1;
}

int ThickenInk(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows, base::BITMAPPTR* image) {
    const base::DibImage grey = OwnGrey(width, height, bitsPerPixel, rows, image);
    return grey ? ChangeInkAtLevel(grey.Record(), image, kThickStillInkTenths, true) : -1;
}

int KeepLetterGaps(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows, base::BITMAPPTR* doubled) {
    base::MallocPtr<uint8_t> block;
    base::BITMAPPTR grey;
    if (DoubledGrey(width, height, bitsPerPixel, rows, doubled, block, grey) == nullptr) return -1;
    const int W = 2 * width, H = 2 * height;

    LetterGapValleys valleys;
    if (!valleys.Reserve(W, H)) return -1;
    valleys.Mark(grey);
    return valleys.Clear(doubled);
}

}  // namespace lexiscope::image
