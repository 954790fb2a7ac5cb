// Renders the sample camera-pen still: a 1280 x 720 grey frame of printed
// English text as the pen's camera sees it (soft focus, vignetting, sensor
// noise), the word to translate centred on the default pen point, and the
// pen's own dark edge and body along the bottom of the frame. Deterministic:
// the same fonts give the same bytes. Written with the engine's JPEG writer.
// Usage: make_sample_still [output path]   (default data/samples/pen_still.jpg)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/dib.h"
#include "engine/base/image_files.h"
#include "tools/render/render.h"

namespace {

namespace ts = lexiscope::testsupport;
using namespace lexiscope::base;

constexpr int kFrameWidth = 1280;
constexpr int kFrameHeight = 720;
// The application's default pen point: the centre of the word to translate.
constexpr int kPenPointX = 640;
constexpr int kPenPointY = 580;
constexpr int kTextPixels = 44;
constexpr int kLineSpacing = 66;   // baseline to baseline
constexpr uint8_t kInk = 40;
constexpr uint8_t kPaper = 190;
// The pen's edge: a flat dark bar a few rows under the last baseline, then its body.
constexpr int kBarGapBelowBaseline = 7;
constexpr int kBarRows = 16;
constexpr uint8_t kBarGrey = 14;
constexpr uint8_t kBodyTopGrey = 48;
constexpr uint8_t kBodyBottomGrey = 28;
constexpr int kBlurRadius = 1;
constexpr double kVignetteDepth = 0.22;  // share of brightness lost in the corners
constexpr double kNoiseSigma = 3.5;
constexpr uint32_t kNoiseSeed = 20261214;

// Text above the pen, top line first. The last line has no descenders, so the
// pen's edge can sit just under its baseline without touching letters.
const char* const kLines[] = {
    "Early in the morning the old harbour",
    "woke slowly, and the fishing boats",
    "drifted out past the lighthouse while",
    "gulls circled above the quiet water.",
    "the reader can translate this word",
};
constexpr int kLastLine = int(std::size(kLines)) - 1;
// The word at the pen point: its characters among the non-space characters of the last line.
constexpr int kWordFirstGlyph = 12;  // "translate" follows "the", "reader", "can"
constexpr int kWordGlyphs = 9;

}  // namespace

int main(int argc, char** argv) {
    const std::string out = argc > 1 ? argv[1] : "data/samples/pen_still.jpg";
    std::string font = ts::FindFont("DejaVuSerif.ttf");
    if (font.empty()) font = ts::FindFont("LiberationSerif-Regular.ttf");
    if (font.empty()) {
        std::fprintf(stderr, "make_sample_still: no serif font (DejaVu Serif or Liberation Serif) installed\n");
        return 1;
    }

    std::vector<ts::TextCoverage> lines;
    for (const char* text : kLines) lines.push_back(ts::RenderTextCoverage(text, font, kTextPixels));

    // Place the last line so the word's ink box is centred on the pen point;
    // every other line shares its left edge and sits a line spacing higher.
    const ts::TextCoverage& last = lines[kLastLine];
    if (int(last.glyphBoxes.size()) < kWordFirstGlyph + kWordGlyphs) {
        std::fprintf(stderr, "make_sample_still: the last line rendered too few glyphs\n");
        return 1;
    }
    ts::Box word = last.glyphBoxes[kWordFirstGlyph];
    for (int i = kWordFirstGlyph; i < kWordFirstGlyph + kWordGlyphs; ++i) {
        const ts::Box& b = last.glyphBoxes[i];
        word.left = std::min(word.left, b.left);
        word.top = std::min(word.top, b.top);
        word.right = std::max(word.right, b.right);
        word.bottom = std::max(word.bottom, b.bottom);
    }
    const int originX = kPenPointX - (word.left + word.right) / 2;
    const int lastOriginY = kPenPointY - (word.top + word.bottom) / 2;
    const int lastBaseline = lastOriginY + last.baseline;

    ts::GreyImage frame(kFrameWidth, kFrameHeight, kPaper);
    for (int i = 0; i <= kLastLine; ++i) {
        const int baseline = lastBaseline - (kLastLine - i) * kLineSpacing;
        ts::DrawCoverage(frame, lines[i], originX, baseline - lines[i].baseline, kInk, kPaper);
    }

    // The pen: a flat bar across the frame, then its body shading darker downwards.
    const int barTop = lastBaseline + kBarGapBelowBaseline;
    for (int y = barTop; y < kFrameHeight; ++y) {
        uint8_t grey = kBarGrey;
        if (y >= barTop + kBarRows) {
            const double t = double(y - barTop - kBarRows) / std::max(1, kFrameHeight - barTop - kBarRows);
            grey = uint8_t(std::lround(kBodyTopGrey + t * (kBodyBottomGrey - kBodyTopGrey)));
        }
        for (int x = 0; x < kFrameWidth; ++x) frame.at(x, y) = grey;
    }

    frame = ts::Blur(frame, kBlurRadius);
    // Lens vignetting: brightness falls off with the square of the distance from the centre.
    const double cx = (kFrameWidth - 1) / 2.0, cy = (kFrameHeight - 1) / 2.0;
    const double maxR2 = cx * cx + cy * cy;
    for (int y = 0; y < kFrameHeight; ++y)
        for (int x = 0; x < kFrameWidth; ++x) {
            const double r2 = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / maxR2;
            frame.at(x, y) = uint8_t(std::lround(frame.at(x, y) * (1.0 - kVignetteDepth * r2)));
        }
    ts::AddNoise(frame, kNoiseSigma, kNoiseSeed);

    BITMAPPTR image = ts::GreyToDib8(frame);
    const std::filesystem::path parent = std::filesystem::path(out).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent);
    const int written = WriteJpegFile(image.header, out.c_str());
    FreeDib(&image);
    if (!written) {
        std::fprintf(stderr, "make_sample_still: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("make_sample_still: %s (%dx%d), word box %d,%d-%d,%d, last baseline %d, pen bar from row %d\n",
                out.c_str(), kFrameWidth, kFrameHeight, originX + word.left, lastOriginY + word.top,
                originX + word.right, lastOriginY + word.bottom, lastBaseline, barTop);
    return 0;
}
