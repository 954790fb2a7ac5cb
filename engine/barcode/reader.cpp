// The barcode reading driver: binarises the image when it is not 1 bpp,
// counts the colour changes of every row, picks up to three scanlines among
// the busy rows (from the bottom, from the top, then outward from between
// them), hands each scanline's bar and space widths to every width decoder,
// runs POSTNET over the whole image, and votes.
//
//   ReadBarcode, ScanBarcodeRows, BinarizeToPackedDib, CountRowTransitions,
//   ExtractRowRuns
//
// Notes
//  1. EAN/UPC readings vote by score (the later scanline wins a tie); the
//     other width decoders by two scanlines agreeing on the text.
//  2. Between decoders the higher score wins, the lower mask bit on a tie;
//     POSTNET needs a strictly higher score than the best width decoder.
//  3. Images that are not 1 bpp are binarised with the image tools' text
//     binariser (BinarizeWithImageTools). A binarisation that cannot allocate
//     or is refused is a failure: the reader then answers 0 and reads no image.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/base/dib.h"
#include "engine/base/malloc_block.h"
#include "engine/barcode/barcode.h"
#include "engine/image/image_tools.h"

namespace lexiscope::barcode {
namespace {

// Rows with more transitions than this enter the mean.
constexpr int kBusyRowTransitions = 16;
// Candidate rows reach this fraction of the mean (9/10).
constexpr int kCandidateNumerator = 9;
constexpr int kCandidateDenominator = 10;
constexpr int kScanlines = 3;
// Text buffer of the entry (only the first slot's bytes are used).
constexpr int kEntryTextBytes = 256;

using WidthDecoder = bool (*)(BarcodeSlot&, int*, const BarcodeRunList&, int, BarcodeMask);
constexpr WidthDecoder kDecoders[kWidthDecoders] = {
    DecodeCode128, DecodeEan13Row, DecodeEan8,    DecodeEanUpc,  DecodeCode93,
    DecodeCode39Row, Decode2of5Row, DecodeInterleaved2of5Row, DecodeCodabar, DecodeMatrix2of5,
};

// Pixel reader over one stored row of a 1- or 8-bpp image.
struct RowPixels {
    const uint8_t* row;
    int bpp;
    bool Ink(int x) const {
        if (bpp == 1) return ((row[x >> 3] >> (7 - (x & 7))) & 1) == 0;
        return row[x] == 0;
    }
};

bool ReadableImage(const base::BITMAPPTR& image) {
    if (image.header == nullptr || image.bits == nullptr) return false;
    const int bpp = image.header->bitsPerPixel;
    return (bpp == 1 || bpp == 8) && image.header->width > 0 && image.header->height > 0;
}

RowPixels PixelsOf(const base::BITMAPPTR& image, int row) {
    const int64_t stride = base::DibRowStride(image.header->width, image.header->bitsPerPixel);
    return {image.bits + stride * row, image.header->bitsPerPixel};
}

// The per-call result table.
struct ResultTable {
    BarcodeSlot slots[kWidthDecoders][kScanlines]{};
    int scores[kWidthDecoders][kScanlines]{};
    BarcodeSlot postnetSlot{};
    int postnetScore = 0;
};

// Runs every width decoder on stored row into scanline k; true when one read.
bool DecodeRow(const base::BITMAPPTR& image, int row, int k, BarcodeMask mask, ResultTable& table) {
    BarcodeRunList list{};
    int count = 0;
    ExtractRowRuns(image, list, &count, row);
    bool any = false;
    for (int d = 0; d < kWidthDecoders; ++d)
        if (kDecoders[d](table.slots[d][k], &table.scores[d][k], list, count, mask)) any = true;
    return any;
}

int ChosenScanline(int decoder, const ResultTable& t) {
    const int* s = t.scores[decoder];
    if (decoder >= 1 && decoder <= 3) {
        if (s[2] >= s[1] && s[2] >= s[0]) return 2;
        if (s[1] >= s[0] && s[1] >= s[2]) return 1;
        return 0;
    }
    const BarcodeSlot* slot = t.slots[decoder];
    auto same = [&](int a, int b) { return std::strcmp(slot[a].data(), slot[b].data()) == 0; };
    if (s[2] != 0 && ((s[1] != 0 && same(2, 1)) || (s[0] != 0 && same(2, 0)))) return 2;
    if (s[1] != 0 && s[0] != 0 && same(1, 0)) return 1;
    return 0;
}

}  // namespace

int CountRowTransitions(const base::BITMAPPTR& image, int row) {
    if (!ReadableImage(image) || row < 0 || row >= image.header->height) return 0;
    const RowPixels px = PixelsOf(image, row);
    const int width = image.header->width;
    int x = 0;
    while (x < width && !px.Ink(x)) ++x;
    if (x == width) return 0;
    int count = 0;
    bool previous = true;
    for (++x; x < width; ++x) {
        const bool ink = px.Ink(x);
        if (ink != previous && ++count == kMaxRunElements) return kMaxRunElements;
        previous = ink;
    }
    return count;
}

void ExtractRowRuns(const base::BITMAPPTR& image, BarcodeRunList& list, int* count, int row) {
    list.fill(0);
    *count = 0;
    if (!ReadableImage(image) || row < 0 || row >= image.header->height) return;
    const RowPixels px = PixelsOf(image, row);
    const int width = image.header->width;
    int x = 0;
    if (px.bpp == 1) {
        while (x < width && !px.Ink(x)) ++x;
    } else {
        while (x < width && px.row[x] == 255) ++x;
    }
    int n = 0, inkRun = 0, paperRun = 0;
    bool inInk = true;
    for (; x < width; ++x) {
        if (px.Ink(x)) {
            if (!inInk) {
                list[static_cast<size_t>(n++)] = paperRun;
                paperRun = 0;
                inInk = true;
                if (n == kMaxRunElements) break;
            }
            ++inkRun;
        } else {
            if (inInk) {
                list[static_cast<size_t>(n++)] = inkRun;
                inkRun = 0;
                inInk = false;
                if (n == kMaxRunElements) break;
            }
            ++paperRun;
        }
    }
    if (inInk && n < kMaxRunElements) list[static_cast<size_t>(n++)] = inkRun;
    *count = n;
}

bool ScanBarcodeRows(const base::BITMAPPTR& image, char* text, BarcodeMask mask, BarcodeMask* winner) {
    if (winner != nullptr) *winner = 0;
    if (text == nullptr || !ReadableImage(image)) return false;
    const int height = image.header->height;
    base::MallocPtr<int[]> transitions(
        static_cast<int*>(std::malloc(sizeof(int) * static_cast<size_t>(height))));
    if (!transitions) return false;
    long long busySum = 0;
    int busyRows = 0;
    for (int r = 0; r < height; ++r) {
        transitions[r] = CountRowTransitions(image, r);
        if (transitions[r] > kBusyRowTransitions) {
            busySum += transitions[r];
            ++busyRows;
        }
    }
    if (busyRows == 0) return false;
    const long long threshold = (busySum / busyRows) * kCandidateNumerator / kCandidateDenominator;
    auto candidate = [&](int r) { return transitions[r] >= threshold; };

    ResultTable table;
    int r1 = -1, r2 = -1;
    for (int r = 0; r < height && r1 < 0; ++r)
        if (candidate(r) && DecodeRow(image, r, 0, mask, table)) r1 = r;
    if (r1 >= 0)
        for (int r = height - 1; r > r1 && r2 < 0; --r)
            if (candidate(r) && DecodeRow(image, r, 1, mask, table)) r2 = r;
    if (r1 >= 0 && r2 >= 0) {
        const int middle = (r1 + r2) / 2;
        for (int step = 0;; ++step) {
            const int r = middle + (step % 2 == 1 ? (step + 1) / 2 : -(step / 2));
            if (r <= r1 || r >= r2) break;
            if (candidate(r) && DecodeRow(image, r, 2, mask, table)) break;
        }
    }
    DecodePostnet(image, table.postnetSlot, &table.postnetScore, mask);

    int best = 0;
    BarcodeMask won = 0;
    for (int d = 0; d < kWidthDecoders; ++d) {
        const int k = ChosenScanline(d, table);
        const int score = table.scores[d][k];
        if (score != 0 && score > best) {
            std::memcpy(text, table.slots[d][k].data(), kBarcodeSlotBytes);
            best = score;
            won = static_cast<BarcodeMask>(1u << d);
        }
    }
    if (table.postnetScore != 0 && table.postnetScore > best) {
        std::memcpy(text, table.postnetSlot.data(), kBarcodeSlotBytes);
        best = table.postnetScore;
        won = kPostnet;
    }
    if (best == 0) {
        std::memset(text, 0, kBarcodeSlotBytes);
        return false;
    }
    if (winner != nullptr) *winner = won;
    return true;
}

int BinarizeToPackedDib(const base::DibHeader* image, base::DibHeader** out) {
    if (out == nullptr) return -1;
    *out = nullptr;
    base::BITMAPPTR binarised;
    if (image::BinarizeWithImageTools(image, &binarised, 0) < 0 || binarised.header == nullptr) return -1;
    *out = binarised.header;
    return 0;
}

int ReadBarcode(const base::DibHeader* image, BarcodeMask mask, uint16_t* out, BarcodeMask* winner) {
    if (winner != nullptr) *winner = 0;
    if (image == nullptr || out == nullptr) return 0;
    base::MallocPtr<base::DibHeader> binarised;
    const base::DibHeader* header = image;
    if (image->bitsPerPixel != 1) {
        base::BITMAPPTR made;
        if (image::BinarizeWithImageTools(image, &made, 0) < 0 || made.header == nullptr) return 0;
        binarised.reset(made.header);
        header = made.header;
    }
    if (header->width < 1 || header->height < 1) return 0;
    base::BITMAPPTR view;
    view.header = const_cast<base::DibHeader*>(header);
    view.palette = reinterpret_cast<base::RgbQuad*>(reinterpret_cast<uint8_t*>(view.header) + base::kDibHeaderSize);
    view.bits = reinterpret_cast<uint8_t*>(view.palette) + 4 * base::DibPaletteEntries(header->bitsPerPixel);
    char text[kEntryTextBytes] = {};
    if (!ScanBarcodeRows(view, text, mask, winner)) return 0;
    int i = 0;
    for (; i < kBarcodeTextMax && text[i] != '\0'; ++i) out[i] = static_cast<uint8_t>(text[i]);
    out[i] = 0;
    return 1;
}

}  // namespace lexiscope::barcode
