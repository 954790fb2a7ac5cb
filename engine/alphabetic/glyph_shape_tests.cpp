// Shape tests of a doubtful glyph for the stroke-width split passes (see
// glyph_shape_tests.h): the box re-extracted from the packed line image, the
// stroke width and the junction test, and four tests on the glyph's bitmap.
#include "engine/alphabetic/glyph_shape_tests.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/alphabetic/driver_memory.h"
#include "engine/base/dib.h"

namespace lexiscope::alphabetic {
namespace {

constexpr uint8_t kInk = 0;
// Window pixels: ink and background.
constexpr uint8_t kWinInk = 0;
constexpr uint8_t kWinPaper = 1;
// Longest run looked at on each side of a pixel when measuring strokes.
constexpr int kRunProbe = 7;
// Strokes of at most this width are never judged touching.
constexpr int32_t kThinStroke = 3;
// Shear of the upright correction: tan 15 degrees in 16.16 fixed point.
constexpr int64_t kShear = 17560;
constexpr int64_t kFixedOne = 65536;
// Largest window made (bytes); no real glyph comes near it.
constexpr int64_t kMaxWindowBytes = int64_t{1} << 26;
// RepeatedHalves: columns match when their counts differ by less than this,
// and the halves repeat when at least this share (per cent) of pixels match.
constexpr int kColumnMatch = 4;
constexpr int kRepeatPercent = 84;

int Width(const GlyphRecord& g) { return int{g.right} - int{g.left} + 1; }
int Height(const GlyphRecord& g) { return int{g.top} - int{g.bottom} + 1; }

bool HasBitmap(const GlyphRecord& g) {
    return g.bitmap != nullptr && Width(g) >= 1 && Height(g) >= 1 && int64_t{Width(g)} * Height(g) <= kMaxWindowBytes;
}

// The glyph's box cut out of the line image, one byte per pixel.
struct Window {
    DriverBlock<uint8_t> pixels;
    int w = 0;  // multiple of 8
    int h = 0;
    int s = 0;  // the glyph's first column in the window
};

// Builds the window; false when memory runs out. An empty window (no rows) is
// a success with h = 0. Rows and bytes outside the image read as background.
bool ReExtract(const GlyphRecord& g, bool deskew, const base::BITMAPPTR& image, Window& win) {
    const int x0 = (int{g.left} >> 3) << 3;
    const int right = g.right;
    const int xe = (right & 7) == 0 ? right : ((right + 7) >> 3) << 3;
    win.w = std::max(0, xe - x0);
    win.h = std::max(0, int{g.top} - int{g.bottom});
    win.s = int{g.left} - x0;
    if (win.w == 0 || win.h == 0) {
        win.h = 0;
        return true;
    }
    const int64_t bytes = int64_t{win.w} * win.h;
    if (bytes > kMaxWindowBytes) return false;
    win.pixels = AllocDriverBlock<uint8_t>(static_cast<size_t>(bytes));
    if (win.pixels == nullptr) return false;
    std::memset(win.pixels.get(), kWinPaper, static_cast<size_t>(bytes));
    const base::DibHeader* header = image.header;
    const bool usable = header != nullptr && image.bits != nullptr && header->bitsPerPixel == 1 && header->width > 0;
    if (usable) {
        const int64_t stride = base::DibRowStride(header->width, 1);
        const int64_t rows = header->height < 0 ? -int64_t{header->height} : header->height;
        for (int i = 0; i < win.h; ++i) {
            const int64_t y = int64_t{g.bottom} + i;
            if (y < 0 || y >= rows) continue;
            const uint8_t* row = image.bits + y * stride;
            for (int b = 0; b < win.w / 8; ++b) {
                const int64_t byte = x0 / 8 + b;
                if (byte < 0 || byte >= stride) continue;
                const uint8_t v = row[byte];
                for (int k = 0; k < 8; ++k) {
                    win.pixels.get()[static_cast<size_t>(i) * win.w + b * 8 + k] =
                        (v & (0x80 >> k)) != 0 ? kWinPaper : kWinInk;
                }
            }
        }
    }
    if (!deskew) return true;
    DriverBlock<uint8_t> sheared = AllocDriverBlock<uint8_t>(static_cast<size_t>(bytes));
    if (sheared == nullptr) return false;
    std::memset(sheared.get(), kWinPaper, static_cast<size_t>(bytes));
    const int64_t limit = int64_t{win.w - 1} * kFixedOne;
    for (int i = 0; i < win.h; ++i) {
        // The shift's base is the window width, as the upright correction has it.
        const int64_t shift = int64_t{win.w - 1 - i} * kShear;
        for (int x = 0; x < win.w; ++x) {
            if (win.pixels.get()[static_cast<size_t>(i) * win.w + x] != kWinInk) continue;
            const int64_t p = shift + int64_t{x} * kFixedOne;
            if (p < 0 || p >= limit) continue;
            const int64_t t = p >> 16;
            sheared.get()[static_cast<size_t>(i) * win.w + t] = kWinInk;
            sheared.get()[static_cast<size_t>(i) * win.w + t + 1] = kWinInk;
        }
    }
    win.pixels = std::move(sheared);
    return true;
}

// Mean horizontal run through the ink pixels of columns first..w - 1 of a
// w x h image whose ink byte is `ink`; n receives the pixels counted.
int32_t MeanStroke(const uint8_t* px, int w, int h, int first, uint8_t ink, int64_t& n) {
    int64_t sum = 0;
    n = 0;
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = px + static_cast<size_t>(y) * w;
        for (int x = std::max(first, 0); x < w; ++x) {
            if (row[x] != ink) continue;
            int a = 0;
            if (x >= 2) {
                int run = 0;
                while (run < kRunProbe && x - 1 - run >= 0 && row[x - 1 - run] == ink) ++run;
                a = std::min({kRunProbe, x - 1, 1 + run});
            }
            int b = 0;
            if (x != w - 1) {
                int run = 0;
                while (run < kRunProbe && x + 1 + run < w && row[x + 1 + run] == ink) ++run;
                b = std::min({kRunProbe, w - 1 - x, 1 + run});
            }
            if (a + b <= 8) {
                sum += a + b - 1;
                ++n;
            }
        }
    }
    return n > 0 ? static_cast<int32_t>(sum / n) : 0;
}

// Ink pixels per column over rows [r0, r1) of the glyph's bitmap.
std::vector<int> ColumnCounts(const GlyphRecord& g, int r0, int r1) {
    const int w = Width(g);
    std::vector<int> counts(static_cast<size_t>(w), 0);
    for (int y = std::max(r0, 0); y < r1 && y < Height(g); ++y) {
        const uint8_t* row = g.bitmap + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) counts[static_cast<size_t>(x)] += row[x] == kInk ? 1 : 0;
    }
    return counts;
}

}  // namespace

bool TouchingStrokeTest(const GlyphRecord& glyph, int32_t* strokeWidth, bool deskew, const base::BITMAPPTR& image) {
    if (strokeWidth == nullptr) return false;
    Window win;
    if (!ReExtract(glyph, deskew, image, win)) return false;
    int64_t n = 0;
    const int32_t u = win.h > 0 ? MeanStroke(win.pixels.get(), win.w, win.h, win.s, kWinInk, n) : 0;
    *strokeWidth = u;
    if (win.h <= 0 || n == 0) {
        *strokeWidth = 0;
        return false;
    }
    if (u <= kThinStroke) return false;
    DriverBlock<int> runs = AllocDriverBlock<int>(static_cast<size_t>(win.w));
    if (runs == nullptr) return false;
    int* v = runs.get();
    for (int x = 0; x < win.w; ++x) {
        int longest = 0;
        int run = 0;
        for (int y = 0; y < win.h; ++y) {
            run = win.pixels.get()[static_cast<size_t>(y) * win.w + x] == kWinInk ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        v[x] = longest;
    }
    const int k0 = win.s + win.w / 4;
    const int k1 = (win.w / 8) * 6;
    if (k0 >= k1) return false;
    for (int k = k0; k < k1; ++k) {
        if (v[k] <= (u + 1) / 2) return true;
    }
    const int g = win.w / 10;
    for (int k = k0; k < k1; ++k) {
        if (v[k] != (u + 2) / 2) continue;
        bool heavyLeft = false;
        if (win.w >= 10) {
            for (int j = std::max(k - g, 0); j < k; ++j) heavyLeft = heavyLeft || v[j] >= 4 * u / 3;
        }
        bool heavyRight = false;
        for (int j = k + 1; j < k + g && j < win.w; ++j) heavyRight = heavyRight || v[j] >= 6 * u / 5;
        if (heavyLeft && heavyRight) return true;
    }
    return false;
}

bool LineImageStrokeWidth(const GlyphRecord& glyph, int32_t* strokeWidth, bool deskew, const base::BITMAPPTR& image) {
    if (strokeWidth == nullptr) return false;
    Window win;
    if (!ReExtract(glyph, deskew, image, win)) return false;
    int64_t n = 0;
    *strokeWidth = win.h > 0 ? MeanStroke(win.pixels.get(), win.w, win.h, win.s, kWinInk, n) : 0;
    return true;
}

int32_t GlyphStrokeWidth(const GlyphRecord& glyph, int32_t* strokeWidth) {
    if (strokeWidth == nullptr) return 0;
    if (!HasBitmap(glyph)) return *strokeWidth;
    int64_t n = 0;
    const int32_t u = MeanStroke(glyph.bitmap, Width(glyph), Height(glyph), 0, kInk, n);
    if (n > 0) *strokeWidth = u;
    return *strokeWidth;
}

bool RightSideGap(const GlyphRecord& glyph) {
    if (!HasBitmap(glyph)) return false;
    const int w = Width(glyph);
    const int h = Height(glyph);
    std::vector<int> counts(static_cast<size_t>(h), 0);
    int fullest = 0;
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = glyph.bitmap + static_cast<size_t>(y) * w;
        for (int x = 3 * w / 4; x < w; ++x) counts[static_cast<size_t>(y)] += row[x] == kInk ? 1 : 0;
        fullest = std::max(fullest, counts[static_cast<size_t>(y)]);
    }
    const int t = fullest / 3;
    for (int y = h / 4; y < 7 * h / 8; ++y) {
        if (counts[static_cast<size_t>(y)] < t) return true;
    }
    return false;
}

bool ThinMiddleColumn(const GlyphRecord& glyph, int32_t strokeWidth) {
    if (!HasBitmap(glyph) || Height(glyph) < 2) return false;
    const int w = Width(glyph);
    const std::vector<int> counts = ColumnCounts(glyph, 0, 2 * Height(glyph) / 3);
    for (int x = w / 4; x < 3 * w / 4; ++x) {
        if (int64_t{counts[static_cast<size_t>(x)]} < (int64_t{strokeWidth} + 1) / 2) return true;
    }
    return false;
}

bool UpperRunAroundCut(const GlyphRecord& glyph, int cut) {
    if (!HasBitmap(glyph)) return false;
    const int w = Width(glyph);
    const int h = Height(glyph);
    if (cut < 0 || cut >= w) return false;
    const std::vector<int> counts = ColumnCounts(glyph, h / 2, h);
    int left = 0;
    for (int x = cut; x > w / 4 && counts[static_cast<size_t>(x)] > 0; --x) ++left;
    int right = 0;
    for (int x = cut; x < 3 * w / 4 && counts[static_cast<size_t>(x)] > 0; ++x) ++right;
    return 4 * (left + right) > w;
}

bool RepeatedHalves(const GlyphRecord& glyph, int* shift) {
    if (shift == nullptr || !HasBitmap(glyph)) return false;
    const int w = Width(glyph);
    const int h = Height(glyph);
    std::vector<int> counts(static_cast<size_t>(w), 0);
    if (h >= 2) counts = ColumnCounts(glyph, 0, 2 * h / 3);
    int d = 0;
    int bestK = 0;
    for (int s = w / 2; s >= w / 5 + 1; --s) {
        int k = 0;
        for (int j = 0; j < s && j + s < w; ++j) {
            k += std::abs(counts[static_cast<size_t>(j)] - counts[static_cast<size_t>(j + s)]) < kColumnMatch ? 1 : 0;
        }
        if (k > bestK) {  // ties keep the larger shift, met first
            bestK = k;
            d = s;
        }
    }
    if (bestK == 0) d = w / 2;
    int64_t equal = 0;
    int64_t compared = 0;
    for (int y = h / 2; y < h; ++y) {
        const uint8_t* row = glyph.bitmap + static_cast<size_t>(y) * w;
        for (int j = 0; j < d && j + d < w; ++j) {
            ++compared;
            equal += row[j] == row[j + d] ? 1 : 0;
        }
    }
    if (compared == 0 || 100 * equal / compared < kRepeatPercent) return false;
    *shift = d;
    return true;
}

}  // namespace lexiscope::alphabetic
