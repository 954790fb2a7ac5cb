// Words with ligatures read at a point: each word drawn as "the WORD is" with
// a face's own ligatures (HarfBuzz shaping) on a white screenshot at 20, 28
// and 40 px, read by the phrase-at-point road with the engine's word list.
// Only words in which the face really draws a ligature are counted.
//
//   build/release/make_point_set --generalisation
//   build/release/ligature_words_bench build/generalisation_set/manifest.txt heldout
//
// Usage: ligature_words_bench MANIFEST [training|heldout] [--verbose] [--keep FOLDER]
//        (the faces are those the generalisation manifest names for the half;
//        default training)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/api/phrase_at_point.h"
#include "engine/base/dib.h"
#include "engine/base/engine_state.h"
#include "engine/base/image_files.h"
#include "engine/base/languages.h"
#include "engine/base/mode_mask.h"
#include "engine/base/phrase_buffer.h"
#include "tools/render/render.h"

namespace {

namespace ts = lexiscope::testsupport;
using namespace lexiscope::api;
using namespace lexiscope::base;

// Measures how many ligature words the engine reads exactly. The manifest supplies a set of font
// faces; each face is drawn with each word at each size, and the glyph boxes of the drawing show
// where the word lies and whether a ligature was used. Drawings with one go through a BMP file to
// the recogniser, which is asked for the phrase at the word's centre, and the first record is
// compared with the word. One face gives at most 30 readings, ten words at three sizes.
constexpr const char* kWords[] = {"first",  "fix",     "office", "Software", "afternoon",
                                  "efforts", "difficult", "flat", "baffled", "little"};
constexpr int kSizes[] = {20, 28, 40};
constexpr int kCapacity = 4096;

// Keeps the low byte of each 16-bit unit, which is enough to compare with the ASCII words above. A
// ligature returned as the single code U+FB01 becomes the byte 1, so it does not match "fi" and
// the word counts as a miss.
std::string ToAscii(const PhraseRecordView& rec) {
    std::string s;
    for (int i = 0; i < rec.length; ++i) s += static_cast<char>(rec.text[i] & 0xFF);
    return s;
}

}  // namespace

// Returns 2 on missing arguments, 1 when the data folder is refused, and 0 otherwise, however many
// words were misread.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: ligature_words_bench MANIFEST [training|heldout] [--verbose]\n");
        return 2;
    }
    std::string half = "training";
    bool verbose = false;
    std::string keep;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--verbose") verbose = true;
        else if (a == "--keep" && i + 1 < argc) keep = argv[++i];
        else half = a;
    }
    std::ifstream in(argv[1]);
    std::set<std::string> faces;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> col;
        std::stringstream ss(line);
        std::string c;
        while (std::getline(ss, c, '\t')) col.push_back(c);
        // The sixth column holds the half and the eighth the face; shorter rows are passed over.
        // The set drops repeats, since many rows can name one face.
        if (col.size() >= 8 && col[5] == half) faces.insert(col[7]);
    }
    if (!SetEngineDataDirectory(LEXISCOPE_DEFAULT_DATA_DIR)) return 1;
    // One file per process: two runs at once must not read each other's images.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("ligature_words_bench_" + std::to_string(getpid()) + ".bmp"))
                                 .string();
    int total = 0, exact = 0;
    for (const std::string& face : faces) {
        const std::string font = ts::FindFont(face);
        // A face that is not found is skipped and adds nothing to the total.
        if (font.empty()) continue;
        for (const char* word : kWords) {
            for (int px : kSizes) {
                const std::string text = std::string("the ") + word + " is";
                const ts::TextCoverage cov = ts::RenderTextCoverage(text, font, px, 0, ts::Shaping::kLigatures);
                // The page grows with the text size, 280 by 80 at 20 px and 560 by 160 at 40 px,
                // with a margin of px at the left and top.
                ts::GreyImage page(px * 14, px * 4, 255);
                const int x = px, y = px;
                ts::DrawCoverage(page, cov, x, y, 0, 255);
                // Starts inside out, so the first glyph of the word replaces all four edges.
                ts::Box box{1 << 20, 1 << 20, -1, -1};
                int chars = 0, ligatures = 0;
                const int n = static_cast<int>(std::string(word).size());
                for (size_t i = 0; i < cov.glyphBoxes.size(); ++i) {
                    // Here chars is the index of the glyph's first character, counting t, h and e
                    // before the word but no space. For "first" drawn with an fi ligature, the
                    // glyphs start at 3, 5, 6 and 7, and the i of "is" at 8 falls outside 3 + 5.
                    if (chars >= 3 && chars < 3 + n) {
                        const ts::Box& b = cov.glyphBoxes[i];
                        box = ts::Box{std::min(box.left, b.left), std::min(box.top, b.top),
                                      std::max(box.right, b.right), std::max(box.bottom, b.bottom)};
                        // One glyph standing for two or more characters is what counts as a
                        // ligature.
                        if (cov.glyphChars[i] >= 2) ++ligatures;
                    }
                    chars += cov.glyphChars[i];
                }
                // Must come before the total is raised, so that words drawn letter by letter do
                // not count.
                if (ligatures == 0) continue;
                BITMAPPTR dib = ts::GreyToDib8(page);
                // Without --keep every image overwrites the same temporary file; with it the face,
                // word and size in the name keep them apart.
                const std::string file =
                    keep.empty() ? path : keep + "/" + face + "_" + word + "_" + std::to_string(px) + ".bmp";
                WriteBmpFile(file.c_str(), dib);
                // The file now holds the image, and the bitmap would otherwise leak on every pass.
                std::free(dib.header);
                std::vector<uint16_t> buffer(kCapacity);
                // The box is relative to the drawn text, so the page offset x, y is added to its
                // centre.
                const int status = RecognizePhraseFromImageFile(
                    file.c_str(), 0, x + (box.left + box.right) / 2, y + (box.top + box.bottom) / 2, -2, 0,
                    kLanguageEnglish | kModeScreenshot, buffer.data(), kCapacity, nullptr);
                // A failed read keeps this text, which equals none of the words and so counts as a
                // miss.
                std::string read = "status " + std::to_string(status);
                if (status > 0) {
                    PhraseBufferReader reader(buffer.data(), kCapacity);
                    PhraseRecordView rec{};
                    read = reader.Next(&rec) ? ToAscii(rec) : "no record";
                }
                ++total;
                if (read == word) ++exact;
                if (verbose)
                    std::printf("%s %s %d %s %s %d,%d\n", read == word ? "ok  " : "MISS", face.c_str(), px, word,
                                read.c_str(), x + (box.left + box.right) / 2, y + (box.top + box.bottom) / 2);
            }
        }
    }
    // With --keep nothing was written at this path, and the failed removal is ignored.
    std::remove(path.c_str());
    std::printf("%s: %d of %d words with ligatures read exactly\n", half.c_str(), exact, total);
    return 0;
}
