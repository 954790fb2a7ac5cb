// POSTNET: bars of equal spacing whose information is in their heights. On a
// scanline every bar crossed is followed up and down through the image to
// measure its height; the tall bars' positions rebuild the full bar sequence
// (short bars are placed by spacing alone), five bars make a digit, and the
// check digit is verified. A reading needs two agreeing scanlines.
//
//   DecodePostnet, MeasurePostnetBars, ClassifyPostnetBars,
//   PostnetBarsToDigits, CheckPostnetDigits
//
// Notes
//  1. A bar is followed through a lean of one pixel per row (right tried
//     before left); columns outside the image count as paper.
//  2. A rebuilt pitch below one pixel fails the row.
#include "engine/barcode/postnet.h"

#include <cstring>

#include "engine/barcode/width_tables.h"

namespace lexiscope::barcode {
namespace {

constexpr int kLeastBars = 14;
constexpr int kBarsPerDigit = 5;
constexpr int kFrameBars = 2;
constexpr int kTall = 2, kShort = 1;

// Symbols: total bars, tall bars, shortfall of crossed bars that sets the order preference.
struct PostnetSymbol {
    int bars;
    int tallBars;
    int shortfall;
};
constexpr PostnetSymbol kSymbols[3] = {{32, 14, 13}, {52, 22, 21}, {62, 26, 28}};

// Ink test with the image's edges as paper; rows outside are never asked for.
class InkReader {
public:
    explicit InkReader(const base::BITMAPPTR& image)
        : width_(image.header->width), bpp_(image.header->bitsPerPixel), bits_(image.bits),
          stride_(base::DibRowStride(image.header->width, image.header->bitsPerPixel)) {}
    bool Ink(int x, int y) const {
        if (x < 0 || x >= width_) return false;
        const uint8_t* row = bits_ + stride_ * y;
        if (bpp_ == 1) return ((row[x >> 3] >> (7 - (x & 7))) & 1) == 0;
        return row[x] == 0;
    }
    // The leading paper: set bits in 1 bpp, bytes of 255 in 8 bpp.
    bool LeadingPaper(int x, int y) const {
        const uint8_t* row = bits_ + stride_ * y;
        if (bpp_ == 1) return ((row[x >> 3] >> (7 - (x & 7))) & 1) != 0;
        return row[x] == 255;
    }

private:
    int width_;
    int bpp_;
    const uint8_t* bits_;
    int64_t stride_;
};

// Rows covered when following the bar from (x, y) one way (step +1 or -1),
// the start row not included.
int Follow(const InkReader& ink, int x, int y, int step, int height) {
    int covered = 0;
    for (int r = y + step; r >= 0 && r < height; r += step) {
        if (ink.Ink(x, r)) {
        } else if (ink.Ink(x + 1, r)) {
            ++x;
        } else if (ink.Ink(x - 1, r)) {
            --x;
        } else {
            break;
        }
        ++covered;
    }
    return covered;
}

// Reads one rebuilt bar list in one order; digits text into out (<= 11 chars).
bool ReadOrder(const int* bars, int K, bool reversed, char* out) {
    int middle[62];
    const int n = K - kFrameBars;
    for (int i = 0; i < n; ++i) middle[i] = reversed ? bars[K - 2 - i] : bars[1 + i];
    int digits[12];
    const int count = PostnetBarsToDigits(middle, n, digits);
    if (count == 0 || !CheckPostnetDigits(digits, count)) return false;
    for (int i = 0; i < count - 1; ++i) out[i] = static_cast<char>('0' + digits[i]);
    out[count - 1] = '\0';
    return true;
}

// One scanline: which = 0 first, 1 second, 2 middle. Text into out (40 bytes).
bool ReadRow(const base::BITMAPPTR& image, int row, int which, char* out, int* score) {
    int heights[kMaxRunElements], columns[kMaxRunElements];
    int count = 0;
    if (!MeasurePostnetBars(image, heights, &count, columns, row)) return false;
    bool preference = false;
    if (!ClassifyPostnetBars(heights, &count, columns, &preference)) return false;
    const bool reversedFirst = which == 1 ? !preference : preference;
    std::memset(out, 0, kBarcodeSlotBytes);
    if (!ReadOrder(heights, count, reversedFirst, out) && !ReadOrder(heights, count, !reversedFirst, out))
        return false;
    *score = count - kFrameBars;
    return true;
}

}  // namespace

bool MeasurePostnetBars(const base::BITMAPPTR& image, int* heights, int* count, int* columns, int row) {
    *count = 0;
    if (image.header == nullptr || image.bits == nullptr) return false;
    const int bpp = image.header->bitsPerPixel, width = image.header->width, height = image.header->height;
    if ((bpp != 1 && bpp != 8) || width < 1 || row < 0 || row >= height) return false;
    const InkReader ink(image);
    int x = 0;
    while (x < width && ink.LeadingPaper(x, row)) ++x;
    if (x == width) return false;
    bool previousInk = false;
    for (; x < width && *count < kMaxRunElements; ++x) {
        const bool isInk = ink.Ink(x, row);
        if (isInk && !previousInk) {
            heights[*count] = 1 + Follow(ink, x, row, +1, height) + Follow(ink, x, row, -1, height);
            columns[*count] = x;
            ++*count;
        }
        previousInk = isInk;
    }
    return *count >= kLeastBars;
}

bool ClassifyPostnetBars(int* bars, int* count, const int* columns, bool* preference) {
    const int measured = *count;
    if (measured < 1 || measured > kMaxRunElements) return false;
    long long sum = 0;
    for (int i = 0; i < measured; ++i) sum += bars[i];
    const long long mean = sum / measured;
    int tallColumns[kMaxRunElements];
    int tall = 0;
    for (int i = 0; i < measured; ++i)
        if (5LL * bars[i] >= 4 * mean) tallColumns[tall++] = columns[i];
    const PostnetSymbol* symbol = nullptr;
    for (const PostnetSymbol& s : kSymbols)
        if (s.tallBars == tall) symbol = &s;
    if (symbol == nullptr) return false;
    *preference = symbol->bars - measured >= symbol->shortfall;
    const int pitch = (tallColumns[tall - 1] - tallColumns[0]) / (symbol->bars - 1);
    if (pitch < 1) return false;
    int n = 0;
    bars[n++] = kTall;
    for (int i = 1; i < tall; ++i) {
        const int g = static_cast<int>(static_cast<double>(tallColumns[i] - tallColumns[i - 1]) / pitch + 0.5);
        if (n + g > kSymbols[2].bars) return false;
        for (int k = 0; k < g - 1; ++k) bars[n++] = kShort;
        bars[n++] = kTall;
    }
    for (const PostnetSymbol& s : kSymbols)
        if (s.bars == n) {
            *count = n;
            return true;
        }
    return false;
}

int PostnetBarsToDigits(const int* bars, int barCount, int* digits) {
    if (barCount < kBarsPerDigit || barCount % kBarsPerDigit != 0 || barCount / kBarsPerDigit > 12) return 0;
    int n = 0;
    for (int p = 0; p < barCount; p += kBarsPerDigit) {
        int value = 0;
        for (int i = 0; i < kBarsPerDigit; ++i) value = value * 10 + bars[p + i];
        const int d = FindPattern(kPostnetPatterns, 10, value);
        if (d < 0) return 0;
        digits[n++] = d;
    }
    return n;
}

bool CheckPostnetDigits(const int* digits, int count) {
    if (count < 2) return false;
    int sum = 0;
    for (int i = 0; i < count - 1; ++i) sum += digits[i];
    return (10 - sum % 10) % 10 == digits[count - 1];
}

bool DecodePostnet(const base::BITMAPPTR& image, BarcodeSlot& slot, int* score, BarcodeMask mask) {
    if ((mask & kPostnet) == 0 || image.header == nullptr || image.bits == nullptr) return false;
    const int bpp = image.header->bitsPerPixel, height = image.header->height;
    if ((bpp != 1 && bpp != 8) || height < 1 || image.header->width < 1) return false;
    char texts[3][kBarcodeSlotBytes] = {};
    int scores[3] = {};
    bool found[3] = {};
    int r1 = -1, r2 = -1;
    for (int r = 0; r < height && r1 < 0; ++r)
        if (ReadRow(image, r, 0, texts[0], &scores[0])) r1 = r;
    if (r1 < 0) return false;
    found[0] = true;
    for (int r = height - 1; r > r1 && r2 < 0; --r)
        if (ReadRow(image, r, 1, texts[1], &scores[1])) r2 = r;
    if (r2 < 0) return false;
    found[1] = true;
    const int middle = (r1 + r2) / 2;
    for (int step = 0;; ++step) {
        const int r = middle + (step % 2 == 1 ? (step + 1) / 2 : -(step / 2));
        if (r <= r1 || r >= r2) break;
        if (ReadRow(image, r, 2, texts[2], &scores[2])) {
            found[2] = true;
            break;
        }
    }
    int chosen = -1;
    if (found[2] && std::strcmp(texts[2], texts[1]) == 0) chosen = 2;
    else if (found[2] && std::strcmp(texts[2], texts[0]) == 0) chosen = 2;
    else if (std::strcmp(texts[0], texts[1]) == 0) chosen = 1;
    if (chosen < 0) return false;
    std::memcpy(slot.data(), texts[chosen], kBarcodeSlotBytes);
    *score = scores[chosen];
    return true;
}

}  // namespace lexiscope::barcode
