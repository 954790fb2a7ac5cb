// The barcode reader against Debian's zbarimg in the same run, on the same
// zint-made images: every symbol of the table test at 2-5 pixels per module,
// clean (without and with zint's text) and degraded (blur, noise, uneven
// light, rotation, JPEG quality 75, upside down). Both are run as whole
// processes, one image each: `lexiscope barcode --image FILE --json` and
// `zbarimg -q --raw` with the symbologies of the table enabled. Prints, per
// symbology, the read rate of each (n/a where zbar has no decoder) and the
// median whole-process time; the read rate is also given for clean images.
// Not run by CI. Usage: barcode_bench [path of lexiscope] (default ./lexiscope)
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "engine/base/dib.h"
#include "engine/base/image_files.h"
#include "tools/fixtures/barcode_images.h"
#include "tools/fixtures/run_program.h"

extern char** environ;

namespace {

using namespace lexiscope;
namespace ts = lexiscope::testsupport;

constexpr const char* kZbar = "/usr/bin/zbarimg";

// Symbologies zbar has no decoder for.
bool ZbarReads(const std::string& symbology) {
    return symbology != "Industrial 2 of 5" && symbology != "Matrix 2 of 5" && symbology != "POSTNET";
}

struct Timed {
    double ms = 0;
    std::string out;
};

Timed RunTimed(const std::string& program, const std::vector<std::string>& args, const std::string& scratch) {
    const auto t0 = std::chrono::steady_clock::now();
    const ts::RunResult r = ts::RunProgram(program, args, scratch);
    const auto t1 = std::chrono::steady_clock::now();
    return {std::chrono::duration<double, std::milli>(t1 - t0).count(), r.out};
}

// The text of a --json answer ("" when none).
std::string JsonText(const std::string& json) {
    const std::string key = "\"text\": \"";
    const size_t a = json.find(key);
    if (a == std::string::npos) return "";
    std::string text;
    for (size_t i = a + key.size(); i < json.size() && json[i] != '"'; ++i) {
        if (json[i] == '\\' && i + 1 < json.size()) ++i;
        text += json[i];
    }
    return text;
}

// zbar prints an add-on as a line of its own: the longest line first, then
// the rest. Control characters (Code 128 set A) become spaces, as the table's
// expected texts write them.
std::string ZbarText(const std::string& out) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        if (end > start) lines.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    std::stable_sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
        return a.size() > b.size();
    });
    std::string text;
    for (const std::string& l : lines) text += l;
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    return text;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Tally {
    int images = 0, clean = 0;
    int ours = 0, oursClean = 0, zbar = 0, zbarClean = 0;
    std::vector<double> oursMs, zbarMs;
};

}  // namespace

int main(int argc, char** argv) {
    const std::string lexiscope = argc > 1 ? argv[1] : "./lexiscope";
    if (access(lexiscope.c_str(), X_OK) != 0 || !ts::ZintAvailable() || access(kZbar, X_OK) != 0) {
        std::fprintf(stderr, "barcode_bench: needs %s, /usr/bin/zint and %s\n", lexiscope.c_str(), kZbar);
        return 1;
    }
    const std::string scratch = ts::MakeScratchFolder("barcode-bench");
    const std::vector<std::string> zbarArgs = {"-q", "--raw", "-Sean2.enable", "-Sean5.enable", "-Supca.enable",
                                               "-Supce.enable"};
    std::map<std::string, Tally> bySymbology;
    std::vector<std::string> order;
    for (const ts::ZintSymbol& symbol : ts::BarcodeTableSymbols()) {
        const std::string symbology = symbol.symbology;
        if (!bySymbology.count(symbology)) order.push_back(symbology);
        Tally& t = bySymbology[symbology];
        for (int module = 2; module <= 5; ++module) {
            for (bool text : {false, true}) {
                const ts::GreyImage image = ts::MakeZintImage(symbol, module, text, scratch);
                if (image.width == 0) continue;
                for (ts::Degradation d : ts::AllDegradations()) {
                    if (!text && d != ts::Degradation::kClean) continue;
                    const bool clean = d == ts::Degradation::kClean;
                    const bool jpeg = d == ts::Degradation::kJpeg75;
                    // The JPEG case is handed over as the JPEG file; the others as 8-bit BMP.
                    const std::string path = scratch + (jpeg ? "image.jpg" : "image.bmp");
                    base::BITMAPPTR dib = ts::GreyToDib8(jpeg ? image : ts::Degrade(image, d));
                    const bool written = jpeg ? base::WriteJpegFile(dib.header, path.c_str()) == 1
                                              : base::WriteBmpFile(path.c_str(), dib) == base::kBmpWriteOk;
                    std::free(dib.header);
                    if (!written) continue;
                    ++t.images;
                    t.clean += clean;
                    const Timed ours = RunTimed(lexiscope, {"barcode", "--image", path, "--json"}, scratch);
                    t.oursMs.push_back(ours.ms);
                    const bool oursOk = JsonText(ours.out) == symbol.text;
                    t.ours += oursOk;
                    t.oursClean += oursOk && clean;
                    if (ZbarReads(symbology)) {
                        std::vector<std::string> args = zbarArgs;
                        args.push_back(path);
                        const Timed z = RunTimed(kZbar, args, scratch);
                        t.zbarMs.push_back(z.ms);
                        const bool zbarOk = ZbarText(z.out) == symbol.text;
                        t.zbar += zbarOk;
                        t.zbarClean += zbarOk && clean;
                    }
                    std::remove(path.c_str());
                }
            }
        }
    }
    rmdir(scratch.c_str());
    std::printf("%-20s %6s | %-17s %-17s | %-17s %-17s | %9s %9s\n", "symbology", "images", "lexiscope read",
                "zbarimg read", "lexiscope clean", "zbarimg clean", "lxs ms", "zbar ms");
    for (const std::string& s : order) {
        const Tally& t = bySymbology[s];
        auto pct = [](int n, int d) { return d ? 100.0 * n / d : 0.0; };
        char z[32] = "n/a", zc[32] = "n/a", zm[32] = "n/a";
        if (ZbarReads(s)) {
            std::snprintf(z, sizeof z, "%3d/%-3d %5.1f%%", t.zbar, t.images, pct(t.zbar, t.images));
            std::snprintf(zc, sizeof zc, "%3d/%-3d %5.1f%%", t.zbarClean, t.clean, pct(t.zbarClean, t.clean));
            std::snprintf(zm, sizeof zm, "%9.1f", Median(t.zbarMs));
        }
        std::printf("%-20s %6d | %3d/%-3d %5.1f%%   %-17s | %3d/%-3d %5.1f%%   %-17s | %9.1f %9s\n", s.c_str(),
                    t.images, t.ours, t.images, pct(t.ours, t.images), z, t.oursClean, t.clean,
                    pct(t.oursClean, t.clean), zc, Median(t.oursMs), zm);
    }
    return 0;
}
