// Renders the point-recognition benchmark set: camera-pen stills and
// screenshots of English text with a known word at a known point, the input of
// the phrase-at-point road (image -> binarise -> lines -> glyphs -> word).
// Deterministic: fixed seeds and the installed Debian fonts give the same files.
//
//   PenStill        1280 x 720 grey frame: printed lines, the word at the pen
//                   point (640, 580) centred, the pen's dark edge below its
//                   line, soft focus, vignetting and sensor noise; JPEG
//   Screenshot      black text on a white or light background in a small sans
//                   font, the point anywhere inside a word; 24-bit BMP
//   manifest.txt    one line per image: file, source (pen|screen), x, y, word
//
// With --generalisation it renders the generalisation set instead: the same
// two sources in the font families of bench/generalisation_families.txt, N of
// each source for the training half and N for the held-out half, pen x-heights
// 16-45 px and screen text 10-18 px, regular, light, bold, condensed and italic
// faces, other prose, ligature-prone words (fi fl ft ff tt rn; the lines are
// shaped by HarfBuzz, so each face draws the ligatures it has) and lower-case
// words starting a line; its manifest adds three columns: half
// (training|heldout), family, face.
//
// With --languages it renders the language set: for each language named
// (French, German, Spanish, Italian, Russian, Greek, Polish, Czech, Hungarian,
// Slovak, Turkish, or "all"), pen stills and screenshots as in the generalisation set
// but in the held-out families only, each face checked with FreeType to draw
// every letter of the language; 100 images of each source (50 for Polish,
// Czech, Hungarian, Slovak and Turkish) unless --per-source says otherwise. The prose
// is the translated messages of Debian's base packages (the GNU message
// catalogs of coreutils, bash, dpkg, apt, tar, findutils, diffutils, grep and
// sed under /usr/share/locale): tokens in the language's letters that are not
// words of the English original; targets are letters-only words of two or
// more letters, picked with a fixed seed per language and source. Its
// manifest adds a ninth column, the language. --degraded writes the same
// images (same words and faces) further blurred, rotated by up to 2 degrees,
// specked with salt and pepper and saved as JPEG quality 60, the point moved
// with the rotation. --half training renders it in the training families
// instead (other words: each language and source has a seed of its own per
// half), for deciding on material that the held-out language set never shows.
//
// Usage: make_point_set [output folder] [--per-source N]
//                       [--generalisation [--families FILE]]
//        make_point_set [output folder] [--per-source N] --languages all|NAME,...
//                       [--half training|heldout]
//                       [--degraded] [--families FILE]
//        (default build/point_set/, 100 images of each source; with
//        --generalisation build/generalisation_set/ and
//        bench/generalisation_families.txt; with --languages
//        build/language_set/ or build/language_set_degraded/, with
//        "_training" added for the training half)
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "engine/base/dib.h"
#include "engine/base/image_files.h"
#include "tools/render/degrade.h"
#include "tools/render/render.h"

namespace {

namespace ts = lexiscope::testsupport;
namespace base = lexiscope::base;
using ts::Degrade;
using ts::kDegradedJpegQuality;
using ts::NameSeed;
using ts::Random;
using ts::WriteJpegQuality;

constexpr int kDefaultPerSource = 100;
constexpr int kMaxPerSource = 10000;

// Camera-pen stills.
constexpr int kPenWidth = 1280;
constexpr int kPenHeight = 720;
constexpr int kPenPointX = 640;
constexpr int kPenPointY = 580;
constexpr int kPenMinPixels = 28;
constexpr int kPenMaxPixels = 56;
constexpr int kPenMinInk = 30, kPenMaxInk = 70;
constexpr int kPenMinPaper = 170, kPenMaxPaper = 220;
constexpr int kPenWordsBeside = 12;          // words rendered before and after the target
constexpr int kPenMinBarGap = 3, kPenMaxBarGap = 8;  // rows between the line's ink and the pen edge
constexpr int kPenBarMinRows = 12, kPenBarMaxRows = 20;
constexpr int kPenBarMinGrey = 8, kPenBarMaxGrey = 22;
constexpr int kPenBodyTopGrey = 48, kPenBodyBottomGrey = 28;
constexpr double kPenMinVignette = 0.12, kPenMaxVignette = 0.30;  // brightness lost in the corners
constexpr double kPenMinNoise = 2.0, kPenMaxNoise = 5.0;          // noise standard deviation
constexpr int kPenBlurLargeFrom = 44;  // sizes from here get a radius-2 blur, smaller ones radius 1

// Screenshots.
constexpr int kScreenWidths[] = {800, 1024, 1280};
constexpr int kScreenHeights[] = {600, 720, 800};
constexpr int kScreenMinPixels = 11;
constexpr int kScreenMaxPixels = 20;
constexpr int kScreenMaxTextGrey = 30;
constexpr int kScreenMinTint = 228;  // lightest background channel floor
constexpr int kScreenMinMargin = 16, kScreenMaxMargin = 80;

// Words that may be asked for: letters only, at least this long.
constexpr size_t kMinTargetLetters = 3;

constexpr uint64_t kPenSeed = 0x70656E2D73746C6CULL;
constexpr uint64_t kScreenSeed = 0x73637265656E7368ULL;

// Plain English prose the lines are cut from.
const char* const kCorpus =
    "Early in the morning the old harbour woke slowly, and the fishing boats drifted out past the "
    "lighthouse while gulls circled above the quiet water. A small bakery on the corner opened its "
    "doors, and the smell of fresh bread carried along the narrow street. Children walked to school "
    "with heavy bags, talking about the football match of the previous evening. The teacher had "
    "promised them a short journey to the museum, where ancient maps and silver coins were kept "
    "behind thick glass. Most of the visitors came for the paintings, but some preferred the garden "
    "with its tall trees, stone benches and a fountain that never seemed to stop. In the afternoon "
    "the weather changed quickly; dark clouds gathered over the hills and a cold wind arrived from "
    "the north. Farmers hurried to bring their animals inside before the storm, and shopkeepers "
    "pulled their awnings down. Later the rain eased, leaving bright puddles that reflected the "
    "lamps of the market square. Travellers waiting at the station read newspapers, checked their "
    "tickets and watched the clock above the platform. When the train finally arrived, a conductor "
    "with a green flag waved everyone aboard and the carriages moved gently towards the city. "
    "Reading a foreign language becomes easier when every unknown word can be explained at once, "
    "so a student who points at a sentence learns its meaning without opening a heavy dictionary. "
    "Scientists measured the temperature of the river every week and recorded their results in a "
    "careful notebook. Their report described how the water grew warmer during summer and how fish "
    "moved upstream to find cooler places. Several families planted vegetables near the bridge, "
    "sharing tools, seeds and advice about the soil. Nobody expected the harvest to be so generous, "
    "yet baskets of tomatoes, beans and potatoes filled the kitchen tables by autumn. An engineer "
    "explained that the new bridge would carry twice as many vehicles while using less steel than "
    "the old one. The council approved the design after a long discussion about costs, safety and "
    "the view from the northern bank. On quiet evenings the library stayed open late, offering "
    "warm light, comfortable chairs and thousands of books about history, music, science and travel.";


// The words of a text, split at spaces.
std::vector<std::string> Words(const char* text) {
    std::vector<std::string> words;
    std::string word;
    for (const char* c = text;; ++c) {
        if (*c == ' ' || *c == '\0') {
            if (!word.empty()) words.push_back(word);
            word.clear();
            if (*c == '\0') break;
        } else {
            word += *c;
        }
    }
    return words;
}

bool IsTargetWord(const std::string& word) {
    if (word.size() < kMinTargetLetters) return false;
    return std::all_of(word.begin(), word.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
}

// Fonts by file name; TeX Gyre lives in the TeX tree rather than under /usr/share/fonts.
std::string ResolveFont(const char* fileName) {
    std::string path = ts::FindFont(fileName);
    if (!path.empty()) return path;
    const std::filesystem::path texGyre =
        std::filesystem::path("/usr/share/texmf/fonts/opentype/public/tex-gyre") / fileName;
    std::error_code ec;
    return std::filesystem::is_regular_file(texGyre, ec) ? texGyre.string() : std::string();
}

std::vector<std::string> InstalledFonts(const std::vector<const char*>& names) {
    std::vector<std::string> fonts;
    for (const char* name : names) {
        std::string path = ResolveFont(name);
        if (path.empty()) {
            std::fprintf(stderr, "make_point_set: font %s not installed, skipped\n", name);
            continue;
        }
        fonts.push_back(path);
    }
    return fonts;
}

// Union of the ink boxes of glyphs [first, first + count); empty boxes are skipped.
ts::Box GlyphUnion(const ts::TextCoverage& text, size_t first, size_t count) {
    ts::Box box{1 << 30, 1 << 30, -1, -1};
    for (size_t i = first; i < first + count && i < text.glyphBoxes.size(); ++i) {
        const ts::Box& b = text.glyphBoxes[i];
        if (b.empty()) continue;
        box.left = std::min(box.left, b.left);
        box.top = std::min(box.top, b.top);
        box.right = std::max(box.right, b.right);
        box.bottom = std::max(box.bottom, b.bottom);
    }
    if (box.right < 0) return ts::Box{};
    return box;
}

// A line of words cut from the corpus, with the glyph index of every word.
struct TextLine {
    std::string text;
    std::vector<std::string> words;
    std::vector<size_t> firstGlyph;  // index into glyphBoxes of each word's first character
};

TextLine MakeLine(const std::vector<std::string>& corpus, size_t start, size_t count) {
    TextLine line;
    size_t glyphs = 0;
    for (size_t i = 0; i < count; ++i) {
        const std::string& w = corpus[(start + i) % corpus.size()];
        if (!line.text.empty()) line.text += ' ';
        line.text += w;
        line.words.push_back(w);
        line.firstGlyph.push_back(glyphs);
        glyphs += w.size();
    }
    return line;
}

struct Sample {
    std::string file;
    const char* source;
    int x, y;
    std::string word;
};

bool WriteGreyJpeg(const ts::GreyImage& image, const std::string& path) {
    base::BITMAPPTR dib = ts::GreyToDib8(image);
    if (dib.header == nullptr) return false;
    const int written = base::WriteJpegFile(dib.header, path.c_str());
    base::FreeDib(&dib);
    return written == 1;
}

// A 24-bit BMP of grey text (0 ink .. 255 paper) over the background colour:
// each channel runs from the text grey at full ink to the background's value.
bool WriteTintedBmp(const ts::GreyImage& image, uint8_t textGrey, const uint8_t background[3],
                    const std::string& path) {
    base::BITMAPPTR dib = ts::GreyToDib24(image);
    if (dib.header == nullptr) return false;
    const int64_t stride = base::DibRowStride(image.width, 24);
    for (int y = 0; y < image.height; ++y) {
        uint8_t* row = dib.bits + (image.height - 1 - y) * stride;
        for (int x = 0; x < image.width; ++x) {
            const int g = image.at(x, y);
            for (int c = 0; c < 3; ++c)  // c: blue, green, red
                row[3 * x + c] = uint8_t(textGrey + ((background[c] - textGrey) * g + 127) / 255);
        }
    }
    const int status = base::WriteBmpFile(path.c_str(), dib);
    base::FreeDib(&dib);
    return status == base::kBmpWriteOk;
}

// The pen and the camera over a frame of printed lines: a flat dark edge a few
// rows under the ink of the pointed line (inkBottomRow), the pen's body below
// it, soft focus, vignetting and sensor noise.
void FinishPenFrame(ts::GreyImage& frame, Random& rng, int inkBottomRow, int pixels) {
    // The pen: a flat dark edge a few rows under the line's ink, then its body.
    const int barTop = inkBottomRow + 1 + rng.Between(kPenMinBarGap, kPenMaxBarGap);
    const int barRows = rng.Between(kPenBarMinRows, kPenBarMaxRows);
    const int barGrey = rng.Between(kPenBarMinGrey, kPenBarMaxGrey);
    for (int y = std::max(0, barTop); y < kPenHeight; ++y) {
        int grey = barGrey;
        if (y >= barTop + barRows) {
            const double t = double(y - barTop - barRows) / std::max(1, kPenHeight - barTop - barRows);
            grey = int(std::lround(kPenBodyTopGrey + t * (kPenBodyBottomGrey - kPenBodyTopGrey)));
        }
        for (int x = 0; x < kPenWidth; ++x) frame.at(x, y) = uint8_t(grey);
    }

    frame = ts::Blur(frame, pixels >= kPenBlurLargeFrom ? 2 : 1);
    const double vignette = rng.Real(kPenMinVignette, kPenMaxVignette);
    const double cx = (kPenWidth - 1) / 2.0, cy = (kPenHeight - 1) / 2.0;
    const double maxR2 = cx * cx + cy * cy;
    for (int y = 0; y < kPenHeight; ++y)
        for (int x = 0; x < kPenWidth; ++x) {
            const double r2 = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / maxR2;
            frame.at(x, y) = uint8_t(std::lround(frame.at(x, y) * (1.0 - vignette * r2)));
        }
    ts::AddNoise(frame, rng.Real(kPenMinNoise, kPenMaxNoise), uint32_t(rng.Next()));
}

// A pen frame of paper holding the target line's coverage with the word's ink
// box centred on the pen point, lines above it at the same left edge up past
// the frame's top (each the coverage renderAbove() returns), then finished as
// the camera sees it.
template <class RenderAbove>
ts::GreyImage PenFrame(const ts::TextCoverage& cover, const ts::Box& box, int spacing, int pixels, uint8_t ink,
                       uint8_t paper, Random& rng, RenderAbove renderAbove) {
    const int originX = kPenPointX - (box.left + box.right) / 2;
    const int originY = kPenPointY - (box.top + box.bottom) / 2;
    const int baseline = originY + cover.baseline;
    int inkBottom = 0;
    for (const ts::Box& b : cover.glyphBoxes)
        if (!b.empty()) inkBottom = std::max(inkBottom, b.bottom);

    ts::GreyImage frame(kPenWidth, kPenHeight, paper);
    ts::DrawCoverage(frame, cover, originX, originY, ink, paper);
    for (int above = 1; baseline - above * spacing + pixels > 0; ++above) {
        const ts::TextCoverage c = renderAbove();
        ts::DrawCoverage(frame, c, originX, baseline - above * spacing - c.baseline, ink, paper);
    }
    FinishPenFrame(frame, rng, originY + inkBottom, pixels);
    return frame;
}

// The look of one screenshot: its size, the text size and line spacing, the
// margin, the text grey and the background colour (white, or a light tint).
struct ScreenLook {
    int width, height, pixels, spacing, margin;
    uint8_t textGrey;
    uint8_t background[3];
};

ScreenLook DrawScreenLook(Random& rng, int minPixels, int maxPixels) {
    ScreenLook look{};
    look.width = kScreenWidths[rng.Between(0, int(std::size(kScreenWidths)) - 1)];
    look.height = kScreenHeights[rng.Between(0, int(std::size(kScreenHeights)) - 1)];
    look.pixels = rng.Between(minPixels, maxPixels);
    look.spacing = std::max(look.pixels + 2, int(std::lround(look.pixels * rng.Real(1.2, 1.6))));
    look.margin = rng.Between(kScreenMinMargin, kScreenMaxMargin);
    look.textGrey = uint8_t(rng.Between(0, kScreenMaxTextGrey));
    for (uint8_t& c : look.background) c = 255;
    if (rng.Between(0, 1) == 1)
        for (uint8_t& c : look.background) c = uint8_t(rng.Between(kScreenMinTint, 255));
    return look;
}

// One line of a screenshot page: its words, its coverage and its top-left corner.
struct PlacedLine {
    TextLine line;
    ts::TextCoverage cover;
    int x, y;
};

// Fills the page with wrapped lines of the corpus from a random word on: each
// line as many words as fit between the margins (at least one);
// drawLine(start, count) draws `count` corpus words from `start`.
template <class DrawLineOf>
std::vector<PlacedLine> FillScreenPage(Random& rng, const std::vector<std::string>& corpus, const ScreenLook& look,
                                       DrawLineOf drawLine) {
    std::vector<PlacedLine> placed;
    size_t next = size_t(rng.Between(0, int(corpus.size()) - 1));
    const int available = look.width - 2 * look.margin;
    for (int top = look.margin; top + look.spacing < look.height - look.margin; top += look.spacing) {
        size_t count = std::max<size_t>(1, size_t(available / std::max(1, look.pixels * 3)));
        PlacedLine p = drawLine(next, count);
        while (p.cover.coverage.width < available) {  // grow while it fits
            PlacedLine longer = drawLine(next, count + 1);
            if (longer.cover.coverage.width > available) break;
            p = std::move(longer);
            ++count;
        }
        while (p.cover.coverage.width > available && count > 1) {  // shrink until it fits
            --count;
            p = drawLine(next, count);
        }
        next = (next + count) % corpus.size();
        p.x = look.margin;
        p.y = top;
        placed.push_back(std::move(p));
    }
    return placed;
}

// One camera-pen still; false when the fonts cannot make it.
bool PenStill(int index, Random& rng, const std::vector<std::string>& fonts, const std::vector<std::string>& corpus,
              const std::string& folder, Sample* sample) {
    const std::string& font = fonts[size_t(rng.Between(0, int(fonts.size()) - 1))];
    const int pixels = rng.Between(kPenMinPixels, kPenMaxPixels);
    const int spacing = int(std::lround(pixels * rng.Real(1.25, 1.6)));
    const uint8_t ink = uint8_t(rng.Between(kPenMinInk, kPenMaxInk));
    const uint8_t paper = uint8_t(rng.Between(kPenMinPaper, kPenMaxPaper));

    // The target line: a target word with words on both sides.
    size_t start = size_t(rng.Between(0, int(corpus.size()) - 1));
    while (!IsTargetWord(corpus[(start + kPenWordsBeside) % corpus.size()])) start = (start + 1) % corpus.size();
    const TextLine line = MakeLine(corpus, start, 2 * kPenWordsBeside + 1);
    const ts::TextCoverage cover = ts::RenderTextCoverage(line.text, font, pixels);
    const std::string& word = line.words[kPenWordsBeside];
    const ts::Box box = GlyphUnion(cover, line.firstGlyph[kPenWordsBeside], word.size());
    if (box.empty()) return false;
    const ts::GreyImage frame = PenFrame(cover, box, spacing, pixels, ink, paper, rng, [&] {
        const TextLine other = MakeLine(corpus, size_t(rng.Between(0, int(corpus.size()) - 1)), 2 * kPenWordsBeside);
        return ts::RenderTextCoverage(other.text, font, pixels);
    });

    char name[32];
    std::snprintf(name, sizeof name, "pen_%03d.jpg", index);
    if (!WriteGreyJpeg(frame, folder + "/" + name)) return false;
    *sample = Sample{name, "pen", kPenPointX, kPenPointY, word};
    return true;
}

// One screenshot; false when the fonts cannot make it.
bool Screenshot(int index, Random& rng, const std::vector<std::string>& fonts, const std::vector<std::string>& corpus,
                const std::string& folder, Sample* sample) {
    const std::string& font = fonts[size_t(rng.Between(0, int(fonts.size()) - 1))];
    const ScreenLook look = DrawScreenLook(rng, kScreenMinPixels, kScreenMaxPixels);
    const int width = look.width, height = look.height, pixels = look.pixels;
    const uint8_t textGrey = look.textGrey;
    const uint8_t* const background = look.background;

    // Fill the page with wrapped lines of prose; remember where every line sits.
    const std::vector<PlacedLine> placed = FillScreenPage(rng, corpus, look, [&](size_t start, size_t count) {
        const TextLine line = MakeLine(corpus, start, count);
        return PlacedLine{line, ts::RenderTextCoverage(line.text, font, pixels), 0, 0};
    });
    if (placed.empty()) return false;

    ts::GreyImage page(width, height, 255);
    for (const PlacedLine& p : placed) ts::DrawCoverage(page, p.cover, p.x, p.y, 0, 255);

    // The target: a random line, then a random letters-only word on it.
    for (int attempt = 0; attempt < 64; ++attempt) {
        const PlacedLine& p = placed[size_t(rng.Between(0, int(placed.size()) - 1))];
        const int w = rng.Between(0, int(p.line.words.size()) - 1);
        const std::string& word = p.line.words[size_t(w)];
        if (!IsTargetWord(word)) continue;
        const ts::Box box = GlyphUnion(p.cover, p.line.firstGlyph[size_t(w)], word.size());
        if (box.empty()) continue;
        const int x = p.x + rng.Between(box.left, box.right);
        const int y = p.y + rng.Between(box.top, box.bottom);
        if (x < 0 || y < 0 || x >= width || y >= height) continue;
        char name[32];
        std::snprintf(name, sizeof name, "screen_%03d.bmp", index);
        if (!WriteTintedBmp(page, textGrey, background, folder + "/" + name)) return false;
        *sample = Sample{name, "screen", x, y, word};
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// The generalisation set: the same two sources in many font families, split
// into a training half and a held-out half by bench/generalisation_families.txt,
// with other texts, ligature-prone words and lower-case words at line starts.

constexpr const char* kDefaultFamiliesFile = "bench/generalisation_families.txt";
constexpr int kGenPenMinXHeight = 16, kGenPenMaxXHeight = 45;
constexpr int kGenScreenMinPixels = 10, kGenScreenMaxPixels = 18;
constexpr int kGenMinTargetLetters = 2;
constexpr int kXHeightProbePixels = 200;  // size at which a face's x-height is measured
constexpr int kTargetKinds = 4;           // 0 line start, 1 ligature-prone, 2-3 any word
constexpr int kTargetLineStart = 0;
constexpr uint64_t kGenSeeds[2][2] = {{0x67656E2D7472706EULL, 0x67656E2D74727363ULL},   // training pen, screen
                                      {0x67656E2D686F706EULL, 0x67656E2D686F7363ULL}};  // held-out pen, screen
const char* const kHalfNames[2] = {"training", "heldout"};

// Prose of the generalisation set, none of it from the point set's text.
// Sentences mostly start in lower case so that lower-case words begin lines.
const char* const kGenCorpus =
    "first the office staff offered coffee to every visitor, and after a brief pause the official meeting began. often the "
    "difficult questions came from the floor, where a few fierce critics sat with their notes. fifty people had signed the "
    "letter that asked for better traffic lights near the little bridge, and the council promised to reflect on it. soft "
    "rain fell on the flat roofs while the draft report shifted from hand to hand. its pattern of figures was modern and "
    "clear, yet nobody could agree on the final profile of the project. afterwards the chairman returned to his corner "
    "desk, turned on a lamp and filled a cup with fresh tea. outside, the morning train rattled past the western field "
    "and a flock of birds lifted from the hedge. sufficient funds existed for the first stage, but the second stage would "
    "need a gift from a generous firm. in fact the efficient plan of the engineers saved a third of the cost. a shuffle of "
    "papers followed; someone left a folder on the windowsill and it fluttered to the ground. eternal arguments about the "
    "budget rarely change the outcome, so the secretary kept her attention on the minutes. later that afternoon a swift "
    "messenger brought news of a theft at the harbour office, where a cabinet of maps had been lifted overnight. the "
    "officers found no fingerprints, only a faint smell of tobacco and a broken latch. their chief, a patient woman with "
    "grey hair, interviewed the watchman and the ferry crew. by evening she had a theory that fitted the facts: the thief "
    "knew the building and its routine. modest rewards were offered for any information, and fliers were pinned to every "
    "lamppost. within a fortnight a fisherman reported a stranger who bought a battered boat and sailed north without "
    "a word. efforts to follow him failed in thick fog, but a shift in the wind later carried the boat back to shore. "
    "inside lay the maps, wrapped in oilcloth and perfectly dry. nobody ever learned the name of the stranger. meanwhile "
    "the town kept its habits: butter and flour were sold at the market, children played in the cobbled streets, and the "
    "old clockmaker fitted new springs into watches that had stopped long ago. his shop was cluttered with tiny wheels, "
    "files, pliers and jars of oil. he liked to say that a little patience could fix almost anything. settled in his "
    "chair, he would tell visitors about the fifteen years he spent abroad, the different countries he saw and the "
    "difficult craft he learned from a master in the mountains. turning a screw with great care, he explained that "
    "modern tools are useful but no substitute for a steady hand. many afternoons ended with a game of chess in the "
    "back room, a kettle whistling on the stove and the soft ticking of a hundred clocks. of all the shops in town it was "
    "the most comfortable. or so the regulars claimed, and nobody disputed it. upstairs lived his daughter, a "
    "translator who worked for a publishing firm, turning novels and technical manuals into four languages. she "
    "found that a careful reader notices every fault, from a missing comma to a sentence that drifts off its meaning. "
    "her rule was simple: read the whole page aloud before handing it over. in winter the river froze and skaters "
    "drifted in wide circles under the stars; in summer the meadows filled with flowers and the air smelled of hay.";

// Letter pairs that fonts often join or draw touching.
const char* const kLigaturePairs[] = {"fi", "fl", "ft", "ff", "tt", "rn"};

struct Family {
    int half = 0;  // 0 training, 1 held out
    std::string name;
    std::vector<std::string> faces;  // full paths of the installed faces
};

// Reads "half<TAB>family<TAB>kind<TAB>face,face,..." lines; '#' lines are comments.
// Faces that are not installed are skipped with a note; a family with none is dropped.
bool ReadFamilies(const std::string& path, std::vector<Family>* families) {
    FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) {
        std::fprintf(stderr, "make_point_set: cannot read %s\n", path.c_str());
        return false;
    }
    char buffer[4096];
    bool ok = true;
    while (std::fgets(buffer, sizeof buffer, f) != nullptr) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        size_t from = 0;
        for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
            fields.push_back(line.substr(from, tab - from));
        fields.push_back(line.substr(from));
        if (fields.size() != 4 || (fields[0] != kHalfNames[0] && fields[0] != kHalfNames[1]) || fields[1].empty()) {
            std::fprintf(stderr, "make_point_set: bad family line in %s: %s\n", path.c_str(), line.c_str());
            ok = false;
            break;
        }
        Family family;
        family.half = fields[0] == kHalfNames[0] ? 0 : 1;
        family.name = fields[1];
        from = 0;
        const std::string& faces = fields[3];
        while (from <= faces.size()) {
            size_t comma = faces.find(',', from);
            if (comma == std::string::npos) comma = faces.size();
            const std::string file = faces.substr(from, comma - from);
            from = comma + 1;
            if (file.empty()) continue;
            const std::string resolved = ResolveFont(file.c_str());
            if (resolved.empty()) std::fprintf(stderr, "make_point_set: font %s not installed, skipped\n", file.c_str());
            else family.faces.push_back(resolved);
        }
        if (family.faces.empty()) std::fprintf(stderr, "make_point_set: family %s has no installed face\n", fields[1].c_str());
        else families->push_back(std::move(family));
    }
    std::fclose(f);
    return ok;
}

// Which of the presentation-form ligatures U+FB00..U+FB04 (ff fi fl ffi ffl)
// a face maps; those pairs are drawn with the face's own ligature glyph, as a
// text layout engine applying the face's standard ligatures would.
struct Ligatures {
    bool ff = false, fi = false, fl = false, ffi = false, ffl = false;
};

Ligatures FaceLigatures(const std::string& fontPath) {
    Ligatures lig;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return lig;
    FT_Face face = nullptr;
    if (FT_New_Face(library, fontPath.c_str(), 0, &face) == 0) {
        lig.ff = FT_Get_Char_Index(face, 0xFB00) != 0;
        lig.fi = FT_Get_Char_Index(face, 0xFB01) != 0;
        lig.fl = FT_Get_Char_Index(face, 0xFB02) != 0;
        lig.ffi = FT_Get_Char_Index(face, 0xFB03) != 0;
        lig.ffl = FT_Get_Char_Index(face, 0xFB04) != 0;
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return lig;
}

// The word as drawn (UTF-8) and how many characters it draws.
struct ShapedWord {
    std::string text;
    size_t glyphs = 0;
};

// Bytes of the UTF-8 sequence that starts with lead (1 for a stray byte).
size_t Utf8SequenceLength(unsigned char lead) {
    return lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 1;
}

ShapedWord Shape(const std::string& word, const Ligatures& lig) {
    static const char kFf[] = "\xEF\xAC\x80", kFi[] = "\xEF\xAC\x81", kFl[] = "\xEF\xAC\x82",
                      kFfi[] = "\xEF\xAC\x83", kFfl[] = "\xEF\xAC\x84";
    ShapedWord out;
    for (size_t i = 0; i < word.size();) {
        const std::string rest = word.substr(i, 3);
        if (lig.ffi && rest == "ffi") { out.text += kFfi; i += 3; }
        else if (lig.ffl && rest == "ffl") { out.text += kFfl; i += 3; }
        else if (lig.ff && rest.compare(0, 2, "ff") == 0) { out.text += kFf; i += 2; }
        else if (lig.fi && rest.compare(0, 2, "fi") == 0) { out.text += kFi; i += 2; }
        else if (lig.fl && rest.compare(0, 2, "fl") == 0) { out.text += kFl; i += 2; }
        else {  // one character: a whole UTF-8 sequence
            const size_t n = Utf8SequenceLength(static_cast<unsigned char>(word[i]));
            out.text += word.substr(i, n);
            i += n;
        }
        ++out.glyphs;
    }
    return out;
}

TextLine MakeShapedLine(const std::vector<std::string>& corpus, size_t start, size_t count, const Ligatures& lig) {
    TextLine line;
    size_t glyphs = 0;
    for (size_t i = 0; i < count; ++i) {
        const std::string& w = corpus[(start + i) % corpus.size()];
        const ShapedWord shaped = Shape(w, lig);
        if (!line.text.empty()) line.text += ' ';
        line.text += shaped.text;
        line.words.push_back(w);
        line.firstGlyph.push_back(glyphs);
        glyphs += shaped.glyphs;
    }
    return line;
}

size_t ShapedGlyphs(const std::string& word, const Ligatures& lig) { return Shape(word, lig).glyphs; }

// How the lines of an image are drawn: shaped by HarfBuzz with the face's
// standard features (its ligatures as it draws them: fi, ffi, ft, ...), or
// with the presentation-form ligatures U+FB00..U+FB04 put in by Shape().
struct LineDrawing {
    bool shaped = false;
    Ligatures lig;
};

TextLine DrawnLine(const LineDrawing& d, const std::vector<std::string>& corpus, size_t start, size_t count) {
    return d.shaped ? MakeLine(corpus, start, count) : MakeShapedLine(corpus, start, count, d.lig);
}

ts::TextCoverage DrawLine(const LineDrawing& d, const std::string& text, const std::string& font, int pixels) {
    return ts::RenderTextCoverage(text, font, pixels, 0, d.shaped ? ts::Shaping::kLigatures : ts::Shaping::kNone);
}

// Ink box of word w of a drawn line. Shaped, a glyph box stands for
// glyphChars characters: the word's boxes are those holding any of its
// characters (line.firstGlyph counts the characters before it, spaces apart).
ts::Box WordBox(const LineDrawing& d, const ts::TextCoverage& cover, const TextLine& line, size_t w) {
    const std::string& word = line.words[w];
    if (!d.shaped) return GlyphUnion(cover, line.firstGlyph[w], ShapedGlyphs(word, d.lig));
    const size_t first = line.firstGlyph[w], last = first + word.size();
    size_t chars = 0, firstBox = cover.glyphBoxes.size(), boxes = 0;
    for (size_t i = 0; i < cover.glyphBoxes.size(); ++i) {
        const size_t n = size_t(std::max(0, cover.glyphChars[i]));
        if (chars < last && chars + std::max<size_t>(n, 1) > first) {
            firstBox = std::min(firstBox, i);
            ++boxes;
        }
        chars += n;
    }
    return GlyphUnion(cover, firstBox, boxes);
}

bool IsGenTargetWord(const std::string& word) {
    if (word.size() < size_t(kGenMinTargetLetters)) return false;
    return std::all_of(word.begin(), word.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
}

bool IsLowerCaseWord(const std::string& word) {
    return IsGenTargetWord(word) &&
           std::all_of(word.begin(), word.end(), [](char c) { return std::islower(static_cast<unsigned char>(c)); });
}

bool HasLigaturePair(const std::string& word) {
    if (!IsGenTargetWord(word)) return false;
    return std::any_of(std::begin(kLigaturePairs), std::end(kLigaturePairs),
                       [&](const char* pair) { return word.find(pair) != std::string::npos; });
}

// What a target word of each kind may be: a lower-case word (to start a
// line), a ligature-prone word, any word.
struct TargetRules {
    std::function<bool(const std::string&)> fits[kTargetKinds];
};

TargetRules EnglishTargetRules() {
    return TargetRules{{IsLowerCaseWord, HasLigaturePair, IsGenTargetWord, IsGenTargetWord}};
}

// Indexes of the corpus words a target of the kind may be.
std::vector<size_t> Candidates(const std::vector<std::string>& corpus, const TargetRules& rules, int kind) {
    std::vector<size_t> out;
    for (size_t i = 0; i < corpus.size(); ++i)
        if (rules.fits[kind](corpus[i])) out.push_back(i);
    return out;
}

// Height in pixels of the face's 'x' drawn at kXHeightProbePixels (0 when it has none).
int ProbeXHeight(const std::string& font) {
    const ts::TextCoverage c = ts::RenderTextCoverage("x", font, kXHeightProbePixels);
    if (c.glyphBoxes.empty() || c.glyphBoxes[0].empty()) return 0;
    return c.glyphBoxes[0].bottom - c.glyphBoxes[0].top + 1;
}

// A face chosen for one image: family first, then one of its faces.
struct FacePick {
    const Family* family;
    const std::string* font;
};

FacePick PickFace(Random& rng, const std::vector<const Family*>& families) {
    const Family* family = families[size_t(rng.Between(0, int(families.size()) - 1))];
    const std::string* font = &family->faces[size_t(rng.Between(0, int(family->faces.size()) - 1))];
    return FacePick{family, font};
}

struct GenSample {
    Sample sample;
    std::string family;
    std::string face;
};

// "pen_heldout_007.jpg": source, set tag, index, extension.
std::string ImageName(const char* source, const std::string& tag, int index, const char* extension) {
    char number[16];
    std::snprintf(number, sizeof number, "%03d", index);
    return std::string(source) + "_" + tag + "_" + number + "." + extension;
}

std::string FileName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---------------------------------------------------------------------------
// Degraded copies (--degraded): the same images with a further blur, a
// rotation of up to 2 degrees either way, salt-and-pepper specks and JPEG
// quality 60 (tools/render/degrade.h); the point moves with the rotation.

// One pen still of the generalisation set: a face of the half at an x-height of
// 16-45 px; the target is a lower-case word starting its line (the lines above
// share that left margin), a ligature-prone word, or any word mid-line.
bool GenPenStill(const std::string& name, Random& rng, const std::vector<const Family*>& families,
                 const std::vector<std::string>& corpus, const std::vector<size_t> (&candidates)[kTargetKinds],
                 bool degraded, bool shaped, const std::string& folder, GenSample* out) {
    const FacePick pick = PickFace(rng, families);
    const std::string& font = *pick.font;
    const int probe = ProbeXHeight(font);
    if (probe <= 0) return false;
    const int xHeight = rng.Between(kGenPenMinXHeight, kGenPenMaxXHeight);
    const int pixels = std::max(8, int(std::lround(double(xHeight) * kXHeightProbePixels / probe)));
    const int spacing = int(std::lround(pixels * rng.Real(1.25, 1.6)));
    const uint8_t ink = uint8_t(rng.Between(kPenMinInk, kPenMaxInk));
    const uint8_t paper = uint8_t(rng.Between(kPenMinPaper, kPenMaxPaper));
    const LineDrawing drawing{shaped, FaceLigatures(font)};

    const int kind = rng.Between(0, kTargetKinds - 1);
    const std::vector<size_t>& pool = candidates[kind];
    const size_t target = pool[size_t(rng.Between(0, int(pool.size()) - 1))];
    const bool lineStart = kind == kTargetLineStart;
    const size_t before = lineStart ? 0 : size_t(kPenWordsBeside);
    const size_t start = (target + corpus.size() - before) % corpus.size();
    const TextLine line = DrawnLine(drawing, corpus, start, before + kPenWordsBeside + 1);
    const ts::TextCoverage cover = DrawLine(drawing, line.text, font, pixels);
    const std::string& word = line.words[before];
    const ts::Box box = WordBox(drawing, cover, line, before);
    if (box.empty()) return false;
    ts::GreyImage frame = PenFrame(cover, box, spacing, pixels, ink, paper, rng, [&] {
        const TextLine other =
            DrawnLine(drawing, corpus, size_t(rng.Between(0, int(corpus.size()) - 1)), 2 * kPenWordsBeside);
        return DrawLine(drawing, other.text, font, pixels);
    });

    int x = kPenPointX, y = kPenPointY;
    if (degraded) {
        Degrade(frame, paper, NameSeed(name), &x, &y);
        if (!WriteJpegQuality(frame.pixels, frame.width, frame.height, 1, kDegradedJpegQuality, folder + "/" + name))
            return false;
    } else if (!WriteGreyJpeg(frame, folder + "/" + name)) {
        return false;
    }
    *out = GenSample{Sample{name, "pen", x, y, word}, pick.family->name, FileName(font)};
    return true;
}

// One screenshot of the generalisation set: a face of the half at 10-18 px,
// wrapped lines of the corpus; the target is the first word of a line that
// starts with a lower-case word, a ligature-prone word, or any word.
bool GenScreenshot(const std::string& name, Random& rng, const std::vector<const Family*>& families,
                   const std::vector<std::string>& corpus, const TargetRules& rules, bool degraded, bool shaped,
                   const std::string& folder, GenSample* out) {
    const FacePick pick = PickFace(rng, families);
    const std::string& font = *pick.font;
    const ScreenLook look = DrawScreenLook(rng, kGenScreenMinPixels, kGenScreenMaxPixels);
    const int width = look.width, height = look.height, pixels = look.pixels;
    const uint8_t textGrey = look.textGrey;
    const uint8_t* const background = look.background;
    const LineDrawing drawing{shaped, FaceLigatures(font)};

    const std::vector<PlacedLine> placed = FillScreenPage(rng, corpus, look, [&](size_t start, size_t count) {
        const TextLine line = DrawnLine(drawing, corpus, start, count);
        return PlacedLine{line, DrawLine(drawing, line.text, font, pixels), 0, 0};
    });
    if (placed.empty()) return false;

    ts::GreyImage page(width, height, 255);
    for (const PlacedLine& p : placed) ts::DrawCoverage(page, p.cover, p.x, p.y, 0, 255);

    int kind = rng.Between(0, kTargetKinds - 1);
    // A page without a word of the kind (rare pairs in other languages' prose) takes any word after 256 tries.
    for (int attempt = 0; attempt < 512; ++attempt) {
        if (attempt == 256) kind = kTargetKinds - 1;
        const PlacedLine& p = placed[size_t(rng.Between(0, int(placed.size()) - 1))];
        const int w = kind == kTargetLineStart ? 0 : rng.Between(0, int(p.line.words.size()) - 1);
        const std::string& word = p.line.words[size_t(w)];
        if (!rules.fits[kind](word)) continue;
        const ts::Box box = WordBox(drawing, p.cover, p.line, size_t(w));
        if (box.empty()) continue;
        int x = p.x + rng.Between(box.left, box.right);
        int y = p.y + rng.Between(box.top, box.bottom);
        if (x < 0 || y < 0 || x >= width || y >= height) continue;
        if (degraded) {
            ts::GreyImage shot = page;
            Degrade(shot, 255, NameSeed(name), &x, &y);
            std::vector<uint8_t> rgb(shot.pixels.size() * 3);
            for (size_t i = 0; i < shot.pixels.size(); ++i)
                for (int c = 0; c < 3; ++c)  // rgb is red, green, blue; background is blue, green, red
                    rgb[3 * i + c] = uint8_t(textGrey + ((background[2 - c] - textGrey) * shot.pixels[i] + 127) / 255);
            if (!WriteJpegQuality(rgb, width, height, 3, kDegradedJpegQuality, folder + "/" + name)) return false;
        } else if (!WriteTintedBmp(page, textGrey, background, folder + "/" + name)) {
            return false;
        }
        *out = GenSample{Sample{name, "screen", x, y, word}, pick.family->name, FileName(font)};
        return true;
    }
    return false;
}

// Family names go in the manifest with '_' for spaces so that every column is one token.
std::string Token(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c == ' ' || c == '\t') c = '_';
    return out;
}

// The generalisation set: perSource pen stills and screenshots for each half.
int MakeGeneralisationSet(const std::string& folder, int perSource, const std::string& familiesFile) {
    std::vector<Family> families;
    if (!ReadFamilies(familiesFile, &families)) return 1;
    std::vector<const Family*> halves[2];
    for (const Family& f : families) halves[f.half].push_back(&f);
    if (halves[0].empty() || halves[1].empty()) {
        std::fprintf(stderr, "make_point_set: both halves need installed families (run tools/setup.sh)\n");
        return 1;
    }
    const std::vector<std::string> corpus = Words(kGenCorpus);
    std::vector<size_t> candidates[kTargetKinds];
    const TargetRules rules = EnglishTargetRules();
    for (int k = 0; k < kTargetKinds; ++k) candidates[k] = Candidates(corpus, rules, k);

    std::vector<std::pair<int, GenSample>> samples;
    for (int half = 0; half < 2; ++half) {
        Random penRng(kGenSeeds[half][0]), screenRng(kGenSeeds[half][1]);
        for (int i = 0; i < perSource; ++i) {
            GenSample s;
            if (!GenPenStill(ImageName("pen", kHalfNames[half], i, "jpg"), penRng, halves[half], corpus, candidates,
                             false, true, folder, &s)) {
                std::fprintf(stderr, "make_point_set: cannot make %s pen still %d\n", kHalfNames[half], i);
                return 1;
            }
            samples.emplace_back(half, s);
        }
        for (int i = 0; i < perSource; ++i) {
            GenSample s;
            if (!GenScreenshot(ImageName("screen", kHalfNames[half], i, "bmp"), screenRng, halves[half], corpus, rules,
                               false, true, folder, &s)) {
                std::fprintf(stderr, "make_point_set: cannot make %s screenshot %d\n", kHalfNames[half], i);
                return 1;
            }
            samples.emplace_back(half, s);
        }
    }

    const std::string manifestPath = folder + "/manifest.txt";
    FILE* manifest = std::fopen(manifestPath.c_str(), "w");
    if (manifest == nullptr) {
        std::fprintf(stderr, "make_point_set: cannot write %s\n", manifestPath.c_str());
        return 1;
    }
    std::fprintf(manifest, "# file\tsource\tx\ty\tword\thalf\tfamily\tface\n");
    for (const auto& [half, g] : samples)
        std::fprintf(manifest, "%s\t%s\t%d\t%d\t%s\t%s\t%s\t%s\n", g.sample.file.c_str(), g.sample.source, g.sample.x,
                     g.sample.y, g.sample.word.c_str(), kHalfNames[half], Token(g.family).c_str(),
                     Token(g.face).c_str());
    if (std::fclose(manifest) != 0) {
        std::fprintf(stderr, "make_point_set: cannot write %s\n", manifestPath.c_str());
        return 1;
    }
    std::printf("make_point_set: %zu images (%d pen stills and %d screenshots per half, %zu training and %zu held-out "
                "families) and %s\n",
                samples.size(), perSource, perSource, halves[0].size(), halves[1].size(), manifestPath.c_str());
    return 0;
}

// ---------------------------------------------------------------------------
// The language set: the same two sources for other languages, in the held-out
// families only (faces that draw every letter of the language), with prose
// taken from the translated message catalogs of Debian's base packages.

// One language of the set: its engine name (lexiscope ocr --lang), the
// locale folder of its catalogs, its letters and how many images of each source.
struct LanguageInfo {
    const char* name;
    const char* locale;
    const char* lower;  // lower-case letters, UTF-8
    const char* upper;  // upper-case letters, UTF-8
    int perSource;
};

constexpr LanguageInfo kLanguages[] = {
    {"French", "fr", "abcdefghijklmnopqrstuvwxyzàâæçéèêëîïôœùûüÿ", "ABCDEFGHIJKLMNOPQRSTUVWXYZÀÂÆÇÉÈÊËÎÏÔŒÙÛÜŸ", 100},
    {"German", "de", "abcdefghijklmnopqrstuvwxyzäöüß", "ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÜ", 100},
    {"Spanish", "es", "abcdefghijklmnopqrstuvwxyzáéíñóúü", "ABCDEFGHIJKLMNOPQRSTUVWXYZÁÉÍÑÓÚÜ", 100},
    {"Italian", "it", "abcdefghijklmnopqrstuvwxyzàèéìíîòóùú", "ABCDEFGHIJKLMNOPQRSTUVWXYZÀÈÉÌÍÎÒÓÙÚ", 100},
    {"Russian", "ru", "абвгдеёжзийклмнопрстуфхцчшщъыьэюя", "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ", 100},
    {"Greek", "el", "αβγδεζηθικλμνξοπρσςτυφχψωάέήίόύώϊϋΐΰ", "ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩΆΈΉΊΌΎΏΪΫ", 100},
    {"Polish", "pl", "aąbcćdeęfghijklłmnńoóprsśtuwyzźż", "AĄBCĆDEĘFGHIJKLŁMNŃOÓPRSŚTUWYZŹŻ", 50},
    {"Czech", "cs", "aábcčdďeéěfghiíjklmnňoópqrřsštťuúůvwxyýzž", "AÁBCČDĎEÉĚFGHIÍJKLMNŇOÓPQRŘSŠTŤUÚŮVWXYÝZŽ", 50},
    {"Hungarian", "hu", "aábcdeéfghiíjklmnoóöőpqrstuúüűvwxyz", "AÁBCDEÉFGHIÍJKLMNOÓÖŐPQRSTUÚÜŰVWXYZ", 50},
    {"Slovak", "sk", "aáäbcčdďeéfghiíjklĺľmnňoóôpqrŕsštťuúvwxyýzž", "AÁÄBCČDĎEÉFGHIÍJKLĹĽMNŇOÓÔPQRŔSŠTŤUÚVWXYÝZŽ", 50},
    {"Turkish", "tr", "abcçdefgğhıijklmnoöprsştuüvyz", "ABCÇDEFGĞHIİJKLMNOÖPRSŞTUÜVYZ", 50},
};

// Message catalogs of packages every Debian system has, read in this order.
const char* const kCatalogDomains[] = {"coreutils", "bash", "dpkg", "apt", "tar", "findutils", "diffutils", "grep", "sed"};
constexpr const char* kLocaleRoot = "/usr/share/locale";
constexpr size_t kMinMessageWords = 3;     // shorter messages are labels, not prose
constexpr size_t kMinLanguageLetters = 2;  // letters of a target word
constexpr uint64_t kLanguageSeed = 0x6C616E672D736574ULL;

std::vector<uint32_t> DecodeUtf8(const std::string& text) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const size_t n = Utf8SequenceLength(lead);
        uint32_t cp = n == 1 ? lead : n == 2 ? (lead & 0x1F) : n == 3 ? (lead & 0x0F) : (lead & 0x07);
        bool ok = i + n <= text.size();
        for (size_t k = 1; ok && k < n; ++k) {
            const unsigned char c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (c & 0x3F);
        }
        out.push_back(ok ? cp : 0xFFFD);
        i += ok ? n : 1;
    }
    return out;
}

// The letters of a language, and which of them are lower case.
struct Alphabet {
    std::vector<uint32_t> lower, all;  // sorted
    bool IsLetter(uint32_t cp) const { return std::binary_search(all.begin(), all.end(), cp); }
    bool IsLower(uint32_t cp) const { return std::binary_search(lower.begin(), lower.end(), cp); }
};

Alphabet AlphabetOf(const LanguageInfo& info) {
    Alphabet a;
    a.lower = DecodeUtf8(info.lower);
    a.all = a.lower;
    for (uint32_t cp : DecodeUtf8(info.upper)) a.all.push_back(cp);
    std::sort(a.lower.begin(), a.lower.end());
    std::sort(a.all.begin(), a.all.end());
    return a;
}

// A word of the language: its letters only, at least kMinLanguageLetters of them.
bool IsLanguageWord(const Alphabet& alphabet, const std::string& word) {
    const std::vector<uint32_t> cps = DecodeUtf8(word);
    return cps.size() >= kMinLanguageLetters &&
           std::all_of(cps.begin(), cps.end(), [&](uint32_t cp) { return alphabet.IsLetter(cp); });
}

bool IsLowerLanguageWord(const Alphabet& alphabet, const std::string& word) {
    if (!IsLanguageWord(alphabet, word)) return false;
    const std::vector<uint32_t> cps = DecodeUtf8(word);
    return std::all_of(cps.begin(), cps.end(), [&](uint32_t cp) { return alphabet.IsLower(cp); });
}

// The translated strings of a GNU message catalog (.mo) with their English
// originals; plural forms come as separate strings. False when the file is
// missing, malformed or not in UTF-8.
bool ReadCatalog(const std::string& path, std::vector<std::pair<std::string, std::string>>* messages) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    std::string data;
    char chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) data.append(chunk, n);
    std::fclose(f);
    if (data.size() < 28) return false;
    auto word = [&](size_t at, bool swap) -> uint32_t {
        uint32_t v = 0;
        std::memcpy(&v, data.data() + at, 4);
        return swap ? __builtin_bswap32(v) : v;
    };
    const uint32_t magic = word(0, false);
    if (magic != 0x950412DEu && magic != 0xDE120495u) return false;
    const bool swap = magic == 0xDE120495u;
    const uint32_t count = word(8, swap), originals = word(12, swap), translations = word(16, swap);
    auto entry = [&](uint32_t table, uint32_t i, std::string* out) {
        const uint64_t at = uint64_t(table) + 8ull * i;
        if (at + 8 > data.size()) return false;
        const uint32_t length = word(size_t(at), swap), offset = word(size_t(at) + 4, swap);
        if (uint64_t(offset) + length > data.size()) return false;
        *out = data.substr(offset, length);
        return true;
    };
    std::vector<std::pair<std::string, std::string>> found;
    for (uint32_t i = 0; i < count; ++i) {
        std::string original, translation;
        if (!entry(originals, i, &original) || !entry(translations, i, &translation)) return false;
        if (original.empty()) {  // the header
            if (translation.find("charset=UTF-8") == std::string::npos) return false;
            continue;
        }
        // Plural forms are separated by NUL bytes, on both sides.
        size_t from = 0;
        while (from <= translation.size()) {
            size_t end = translation.find('\0', from);
            if (end == std::string::npos) end = translation.size();
            found.emplace_back(original, translation.substr(from, end - from));
            from = end + 1;
        }
    }
    messages->insert(messages->end(), found.begin(), found.end());
    return true;
}

std::vector<std::string> WhitespaceTokens(const std::string& text) {
    std::vector<std::string> tokens;
    std::string token;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
            if (!token.empty()) tokens.push_back(token);
            token.clear();
        } else {
            token += c;
        }
    }
    if (!token.empty()) tokens.push_back(token);
    return tokens;
}

std::string AsciiLower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Words of an English original, lower case, without surrounding ASCII punctuation.
std::vector<std::string> EnglishWords(const std::string& original) {
    std::vector<std::string> words;
    for (const std::string& token : WhitespaceTokens(original)) {
        size_t begin = 0, end = token.size();
        auto punctuation = [](char c) {
            const unsigned char u = static_cast<unsigned char>(c);
            return u < 0x80 && !std::isalnum(u);
        };
        while (begin < end && punctuation(token[begin])) ++begin;
        while (end > begin && punctuation(token[end - 1])) --end;
        words.push_back(AsciiLower(token.substr(begin, end - begin)));
    }
    return words;
}

// Marks a prose word may open or close with, beside its letters.
bool IsOpeningMark(uint32_t cp) { return cp == '(' || cp == '"' || cp == 0xAB || cp == 0x201E || cp == 0x201C; }
bool IsClosingMark(uint32_t cp) {
    return cp == ')' || cp == '"' || cp == ',' || cp == '.' || cp == ';' || cp == ':' || cp == '!' || cp == '?' ||
           cp == 0xBB || cp == 0x201D || cp == 0x201C;
}
// Joiners inside a word: apostrophes of elided articles (l'archive), hyphens.
bool IsInnerMark(uint32_t cp) { return cp == '\'' || cp == 0x2019 || cp == '-'; }

// A token of prose: letters of the language, joined by inner marks, between
// opening and closing marks. Sets *core to the letters-and-joiners part.
bool IsProseToken(const Alphabet& alphabet, const std::string& token, std::vector<uint32_t>* core) {
    std::vector<uint32_t> cps = DecodeUtf8(token);
    size_t begin = 0, end = cps.size();
    while (begin < end && IsOpeningMark(cps[begin])) ++begin;
    while (end > begin && IsClosingMark(cps[end - 1])) --end;
    if (begin == end || !alphabet.IsLetter(cps[begin]) || !alphabet.IsLetter(cps[end - 1])) return false;
    for (size_t i = begin; i < end; ++i)
        if (!alphabet.IsLetter(cps[i]) && !(IsInnerMark(cps[i]) && alphabet.IsLetter(cps[i - 1]))) return false;
    core->assign(cps.begin() + long(begin), cps.begin() + long(end));
    return true;
}

std::string EncodeUtf8(const std::vector<uint32_t>& cps) {
    std::string out;
    for (uint32_t cp : cps) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// The prose of a language: the words of its translated messages, in catalog
// order, each message once. A token is kept when it is a prose token of the
// language whose letters are not a word of the English original (names and
// terms left untranslated); messages with fewer than kMinMessageWords kept
// tokens are left out. Targets are then drawn from the tokens that are
// letters only.
std::vector<std::string> LanguageProse(const LanguageInfo& info, const Alphabet& alphabet) {
    std::vector<std::string> corpus;
    std::set<std::string> seen;
    for (const char* domain : kCatalogDomains) {
        const std::string path = std::string(kLocaleRoot) + "/" + info.locale + "/LC_MESSAGES/" + domain + ".mo";
        std::vector<std::pair<std::string, std::string>> messages;
        if (!ReadCatalog(path, &messages)) {
            std::fprintf(stderr, "make_point_set: no UTF-8 catalog %s, skipped\n", path.c_str());
            continue;
        }
        for (const auto& [original, translation] : messages) {
            if (!seen.insert(translation).second) continue;
            const std::vector<std::string> english = EnglishWords(original);
            std::vector<std::string> kept;
            for (const std::string& token : WhitespaceTokens(translation)) {
                std::vector<uint32_t> core;
                if (!IsProseToken(alphabet, token, &core)) continue;
                if (std::find(english.begin(), english.end(), AsciiLower(EncodeUtf8(core))) != english.end()) continue;
                kept.push_back(token);
            }
            if (kept.size() >= kMinMessageWords) corpus.insert(corpus.end(), kept.begin(), kept.end());
        }
    }
    return corpus;
}

// Whether the face maps every letter of the alphabet.
bool FaceDrawsAlphabet(const std::string& fontPath, const Alphabet& alphabet) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return false;
    bool all = false;
    FT_Face face = nullptr;
    if (FT_New_Face(library, fontPath.c_str(), 0, &face) == 0) {
        all = std::all_of(alphabet.all.begin(), alphabet.all.end(),
                          [&](uint32_t cp) { return FT_Get_Char_Index(face, cp) != 0; });
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return all;
}

// A fixed seed for each language and source (FNV-1a of "name/source" over the base seed).
uint64_t LanguageSeed(const LanguageInfo& info, const char* source) {
    uint64_t h = kLanguageSeed ^ 0xCBF29CE484222325ULL;
    const std::string key = std::string(info.name) + "/" + source;
    for (char c : key) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
    return h;
}


// The language set: for each language, its pen stills and screenshots in the
// families of the half (1 held out, 0 training) whose faces draw its letters;
// degraded copies with --degraded.
int MakeLanguageSet(const std::string& folder, const std::vector<const LanguageInfo*>& languages, int perSource,
                    const std::string& familiesFile, bool degraded, int half) {
    const char* halfWords = half == 1 ? "held-out" : "training";
    std::vector<Family> families;
    if (!ReadFamilies(familiesFile, &families)) return 1;
    std::vector<std::pair<std::string, GenSample>> samples;  // language, sample
    for (const LanguageInfo* info : languages) {
        const Alphabet alphabet = AlphabetOf(*info);
        const std::vector<std::string> corpus = LanguageProse(*info, alphabet);
        std::vector<Family> drawing;  // the half's families, with only the faces that draw the letters
        for (const Family& f : families) {
            if (f.half != half) continue;
            Family kept{f.half, f.name, {}};
            for (const std::string& face : f.faces)
                if (FaceDrawsAlphabet(face, alphabet)) kept.faces.push_back(face);
            if (!kept.faces.empty()) drawing.push_back(std::move(kept));
        }
        std::vector<const Family*> ofHalf;
        for (const Family& f : drawing) ofHalf.push_back(&f);

        TargetRules rules;
        rules.fits[kTargetLineStart] = [&](const std::string& w) { return IsLowerLanguageWord(alphabet, w); };
        rules.fits[1] = [&](const std::string& w) {
            return IsLanguageWord(alphabet, w) &&
                   std::any_of(std::begin(kLigaturePairs), std::end(kLigaturePairs),
                               [&](const char* pair) { return w.find(pair) != std::string::npos; });
        };
        rules.fits[2] = rules.fits[3] = [&](const std::string& w) { return IsLanguageWord(alphabet, w); };
        std::vector<size_t> candidates[kTargetKinds];
        for (int k = 0; k < kTargetKinds; ++k) candidates[k] = Candidates(corpus, rules, k);
        if (candidates[2].empty() || ofHalf.empty()) {
            std::fprintf(stderr, "make_point_set: %s has %s%s (run tools/setup.sh)\n", info->name,
                         ofHalf.empty() ? "no face drawing its letters in the families of the half: " : "",
                         ofHalf.empty() ? halfWords : "no prose in its message catalogs");
            return 1;
        }
        for (int k = 0; k < kTargetKinds; ++k)  // scripts without ligature pairs take any word instead
            if (candidates[k].empty()) {
                candidates[k] = candidates[2];
                rules.fits[k] = rules.fits[2];
            }
        std::printf("make_point_set: %s: %zu words of prose, %zu target words, %zu %s families\n", info->name,
                    corpus.size(), candidates[2].size(), ofHalf.size(), halfWords);

        const int count = perSource > 0 ? perSource : info->perSource;
        // The held-out half keeps the seeds it was first made with.
        Random penRng(LanguageSeed(*info, half == 1 ? "pen" : "pen/training")),
            screenRng(LanguageSeed(*info, half == 1 ? "screen" : "screen/training"));
        for (int i = 0; i < count; ++i) {
            GenSample s;
            if (!GenPenStill(ImageName("pen", info->locale, i, "jpg"), penRng, ofHalf, corpus, candidates, degraded,
                             false, folder, &s)) {
                std::fprintf(stderr, "make_point_set: cannot make %s pen still %d\n", info->name, i);
                return 1;
            }
            samples.emplace_back(info->name, s);
        }
        for (int i = 0; i < count; ++i) {
            GenSample s;
            if (!GenScreenshot(ImageName("screen", info->locale, i, degraded ? "jpg" : "bmp"), screenRng, ofHalf, corpus,
                               rules, degraded, false, folder, &s)) {
                std::fprintf(stderr, "make_point_set: cannot make %s screenshot %d\n", info->name, i);
                return 1;
            }
            samples.emplace_back(info->name, s);
        }
    }

    const std::string manifestPath = folder + "/manifest.txt";
    FILE* manifest = std::fopen(manifestPath.c_str(), "w");
    if (manifest == nullptr) {
        std::fprintf(stderr, "make_point_set: cannot write %s\n", manifestPath.c_str());
        return 1;
    }
    std::fprintf(manifest, "# file\tsource\tx\ty\tword\thalf\tfamily\tface\tlanguage\n");
    for (const auto& [language, g] : samples)
        std::fprintf(manifest, "%s\t%s\t%d\t%d\t%s\t%s\t%s\t%s\t%s\n", g.sample.file.c_str(), g.sample.source,
                     g.sample.x, g.sample.y, g.sample.word.c_str(), kHalfNames[half], Token(g.family).c_str(),
                     Token(g.face).c_str(), language.c_str());
    if (std::fclose(manifest) != 0) {
        std::fprintf(stderr, "make_point_set: cannot write %s\n", manifestPath.c_str());
        return 1;
    }
    std::printf("make_point_set: %zu images of %zu languages%s and %s\n", samples.size(), languages.size(),
                degraded ? " (degraded)" : "", manifestPath.c_str());
    return 0;
}

// Languages named in a comma-separated list ("all" for every one); false for an unknown name.
bool ParseLanguages(const std::string& list, std::vector<const LanguageInfo*>* out) {
    if (list == "all") {
        for (const LanguageInfo& info : kLanguages) out->push_back(&info);
        return true;
    }
    size_t from = 0;
    while (from <= list.size()) {
        size_t comma = list.find(',', from);
        if (comma == std::string::npos) comma = list.size();
        const std::string name = list.substr(from, comma - from);
        from = comma + 1;
        const LanguageInfo* found = nullptr;
        for (const LanguageInfo& info : kLanguages)
            if (name == info.name) found = &info;
        if (found == nullptr) {
            std::fprintf(stderr, "make_point_set: unknown language '%s'\n", name.c_str());
            return false;
        }
        if (std::find(out->begin(), out->end(), found) == out->end()) out->push_back(found);
    }
    return !out->empty();
}

int Usage() {
    std::fprintf(stderr,
                 "usage: make_point_set [output folder] [--per-source N] [--generalisation [--families FILE]]\n"
                 "       make_point_set [output folder] [--per-source N] --languages all|NAME,NAME,... [--degraded]\n"
                 "                      [--families FILE] [--half training|heldout]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder = "build/point_set";
    std::string familiesFile = kDefaultFamiliesFile;
    int perSource = kDefaultPerSource;
    bool folderGiven = false, generalisation = false, familiesGiven = false, perSourceGiven = false, degraded = false;
    int half = -1;  // the language set's half (--half): 0 training, 1 held out
    std::vector<const LanguageInfo*> languages;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--generalisation") {
            generalisation = true;
        } else if (arg == "--languages") {
            if (i + 1 >= argc || !languages.empty() || !ParseLanguages(argv[++i], &languages)) return Usage();
        } else if (arg == "--degraded") {
            degraded = true;
        } else if (arg == "--half") {
            if (i + 1 >= argc || half >= 0) return Usage();
            const std::string name = argv[++i];
            if (name == kHalfNames[0]) half = 0;
            else if (name == kHalfNames[1]) half = 1;
            else return Usage();
        } else if (arg == "--families") {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') return Usage();
            familiesFile = argv[++i];
            familiesGiven = true;
        } else if (arg == "--per-source") {
            if (i + 1 >= argc) return Usage();
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || n < 1 || n > kMaxPerSource) return Usage();
            perSource = int(n);
            perSourceGiven = true;
        } else if (arg == "--help" || arg == "-h" || folderGiven || arg.empty() || arg[0] == '-') {
            return Usage();
        } else {
            folder = arg;
            folderGiven = true;
        }
    }
    const bool languageSet = !languages.empty();
    if ((familiesGiven && !generalisation && !languageSet) || (generalisation && languageSet) ||
        (degraded && !languageSet) || (half >= 0 && !languageSet))
        return Usage();
    if (half < 0) half = 1;
    if (generalisation && !folderGiven) folder = "build/generalisation_set";
    if (languageSet && !folderGiven)
        folder = std::string(degraded ? "build/language_set_degraded" : "build/language_set") +
                 (half == 0 ? "_training" : "");
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "make_point_set: cannot create %s: %s\n", folder.c_str(), ec.message().c_str());
        return 1;
    }
    if (generalisation) return MakeGeneralisationSet(folder, perSource, familiesFile);
    if (languageSet)
        return MakeLanguageSet(folder, languages, perSourceGiven ? perSource : 0, familiesFile, degraded, half);

    const std::vector<std::string> penFonts = InstalledFonts({
        "DejaVuSans.ttf", "DejaVuSerif.ttf", "LiberationSans-Regular.ttf", "LiberationSerif-Regular.ttf",
        "FreeSerif.ttf", "texgyretermes-regular.otf", "texgyrepagella-regular.otf", "NimbusRoman-Regular.otf",
        "NimbusSans-Regular.otf", "C059-Roman.otf", "P052-Roman.otf"});
    const std::vector<std::string> screenFonts = InstalledFonts({
        "DejaVuSans.ttf", "LiberationSans-Regular.ttf", "FreeSans.ttf", "NimbusSans-Regular.otf",
        "texgyreheros-regular.otf", "Carlito-Regular.ttf"});
    if (penFonts.empty() || screenFonts.empty()) {
        std::fprintf(stderr, "make_point_set: no fonts installed (run tools/setup.sh)\n");
        return 1;
    }
    const std::vector<std::string> corpus = Words(kCorpus);

    std::vector<Sample> samples;
    Random penRng(kPenSeed), screenRng(kScreenSeed);
    for (int i = 0; i < perSource; ++i) {
        Sample s;
        if (!PenStill(i, penRng, penFonts, corpus, folder, &s)) {
            std::fprintf(stderr, "make_point_set: cannot make pen still %d\n", i);
            return 1;
        }
        samples.push_back(s);
    }
    for (int i = 0; i < perSource; ++i) {
        Sample s;
        if (!Screenshot(i, screenRng, screenFonts, corpus, folder, &s)) {
            std::fprintf(stderr, "make_point_set: cannot make screenshot %d\n", i);
            return 1;
        }
        samples.push_back(s);
    }

    const std::string manifestPath = folder + "/manifest.txt";
    FILE* manifest = std::fopen(manifestPath.c_str(), "w");
    if (manifest == nullptr) {
        std::fprintf(stderr, "make_point_set: cannot write %s\n", manifestPath.c_str());
        return 1;
    }
    std::fprintf(manifest, "# file\tsource\tx\ty\tword\n");
    for (const Sample& s : samples)
        std::fprintf(manifest, "%s\t%s\t%d\t%d\t%s\n", s.file.c_str(), s.source, s.x, s.y, s.word.c_str());
    const bool closed = std::fclose(manifest) == 0;
    if (!closed) {
        std::fprintf(stderr, "make_point_set: cannot write %s\n", manifestPath.c_str());
        return 1;
    }
    std::printf("make_point_set: %zu images (%d pen stills, %d screenshots) and %s\n", samples.size(), perSource,
                perSource, manifestPath.c_str());
    return 0;
}
