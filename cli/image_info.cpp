// lexiscope inspect: reads an image file the way the engine does (BMP through
// the BMP reader, anything else as a JPEG decoded to 8-bit grey), prints its
// size, depth and grey statistics, and can write the image back as a BMP.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/commands.h"
#include "engine/base/dib.h"
#include "engine/base/file_map.h"
#include "engine/base/image_files.h"

namespace lexiscope::cli {
namespace {

using namespace lexiscope::base;

// Decodes one image file and reports on its pixels. RunInspect takes the parsed options, picks a
// reader by the file's first two bytes and passes the decoded image to InspectImage. That function
// computes the grey statistics, then writes the optional BMP, and prints last, so a failure in
// either earlier step puts no report on standard output. The DibImage in RunInspect owns the
// pixels; the functions below it only borrow its record.
constexpr const char* kCommandName = "inspect";
constexpr int kHistogramBuckets = 8;
// The bucket count must divide 256 evenly, or the top levels index past the histogram: 7 buckets
// would give 36 levels each, and 255 / 36 is 7, one past the last index. The help text repeats
// both numbers.
constexpr int kLevelsPerBucket = 256 / kHistogramBuckets;

const char* const kHelp =
    "usage: lexiscope inspect --image FILE [--write-bmp OUT] [--json]\n"
    "\n"
    "Reads FILE through the engine (a BMP file by its \"BM\" signature, anything\n"
    "else as a JPEG decoded to 8-bit grey) and prints its width, height, bits per\n"
    "pixel and grey statistics: mean, minimum, maximum and a histogram of 8 buckets\n"
    "of 32 grey levels each.\n"
    "\n"
    "options:\n"
    "  --image FILE       the image file to read (required)\n"
    "  --write-bmp OUT    also write the image as read to the BMP file OUT\n"
    "  --json             print the result as one JSON object\n"
    "  --help             show this help\n";

struct Options {
    std::string image;
    std::string writeBmp;
    bool json = false;
};

// min and max start at the opposite ends of the range, so the first pixel counted sets both.
struct GreyStats {
    double mean = 0;
    int min = 255;
    int max = 0;
    uint64_t histogram[kHistogramBuckets] = {};
};

// Returns kExitOk with opts filled, or the usage error's status; *help is set for --help.
int ParseOptions(int argc, char** argv, Options& opts, bool* help) {
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            *help = true;
            // Returning here skips the check for --image, so --help works alone. A bad argument
            // placed before it is still reported as an error.
            return kExitOk;
        }
        if (arg == "--json") {
            opts.json = true;
        } else if (arg == "--image" || arg == "--write-bmp") {
            // An empty file name is refused, which lets an empty Options string mean "not given"
            // everywhere else. When an option is repeated, the last value wins.
            if (i + 1 >= argc || argv[i + 1][0] == '\0') return UsageError(kCommandName, arg + " needs a file name");
            (arg == "--image" ? opts.image : opts.writeBmp) = argv[++i];
        } else {
            return UsageError(kCommandName, "unknown argument '" + arg + "'");
        }
    }
    if (opts.image.empty()) return UsageError(kCommandName, "--image FILE is required");
    return kExitOk;
}

// True when the file starts with the BMP signature "BM"; *opened is false
// when it cannot be read at all.
bool LooksLikeBmp(const std::string& path, bool* opened) {
    FILE* f = base::OpenRegularFile(path.c_str());
    *opened = f != nullptr;
    if (!f) return false;
    char magic[2] = {};
    // A file shorter than two bytes fails the count and is treated as not a BMP, so it goes on to
    // the JPEG reader.
    const bool bmp = std::fread(magic, 1, 2, f) == 2 && magic[0] == 'B' && magic[1] == 'M';
    std::fclose(f);
    return bmp;
}

// Each message is the rest of a sentence that RunInspect starts with the file name.
const char* BmpReadMessage(int status) {
    switch (status) {
        case base::kBmpCannotOpen: return "cannot be opened";
        case base::kBmpNotBmp: return "is not a BMP file the engine reads";
        case base::kBmpNoMemory: return "is too large or memory ran out";
        case base::kBmpPaletteMissing: return "ends inside its palette";
        case base::kBmpRowsShort: return "ends before all its rows";
        default: return "cannot be read";
    }
}

// Grey level of a palette entry with the engine's weights (red 5, green 9, blue 2 sixteenths).
int PaletteGrey(const base::RgbQuad& q) { return (2 * q.blue + 9 * q.green + 5 * q.red) / 16; }

// Grey statistics of any depth the readers produce: palette images through
// their palette, deeper images through the engine's grey conversion.
bool ComputeGreyStats(const base::BITMAPPTR& image, GreyStats& stats) {
    const base::DibHeader& h = *image.header;
    const int bpp = h.bitsPerPixel;
    // Declared outside the branch because rows points into its pixels until the loop below ends.
    base::DibImage grey;
    const uint8_t* rows = image.bits;
    int greyBpp = bpp;
    if (bpp > 8) {
        if (!base::DibToGrey(&image, grey.Mutable(), 1) || !grey) return false;
        rows = grey.Record().bits;
        greyBpp = 8;
    }
    int paletteGrey[256];
    // Every index starts as its own grey level, and the palette then overwrites the entries it
    // has. An index beyond the palette therefore still reads a defined value. A pure red entry
    // becomes 5 * 255 / 16 = 79.
    for (int i = 0; i < 256; ++i) paletteGrey[i] = i;
    if (bpp <= 8)
        for (int i = 0; i < base::DibPaletteEntries(bpp); ++i) paletteGrey[i] = PaletteGrey(image.palette[i]);

    // Rows are stepped by the stride of the depth actually read, which is 8 bits after a
    // conversion, not that of the original image. The 64-bit type keeps y * stride from
    // overflowing on large images.
    const int64_t stride = base::DibRowStride(h.width, greyBpp);
    uint64_t sum = 0;
    for (int64_t y = 0; y < h.height; ++y) {
        const uint8_t* row = rows + y * stride;
        for (int64_t x = 0; x < h.width; ++x) {
            int index;
            switch (greyBpp) {
                // The leftmost pixel is the highest bit: x = 10 reads byte 1 and shifts it right
                // by 5.
                case 1: index = (row[x >> 3] >> (7 - (x & 7))) & 1; break;
                // Two pixels share a byte, the even one in the high half: x = 4 takes the upper
                // four bits of byte 2, x = 5 the lower four.
                case 4: index = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF; break;
                default: index = row[x]; break;
            }
            // Converted rows already hold grey levels; only images of 8 bits or less go through
            // the table.
            const int g = bpp > 8 ? index : paletteGrey[index];
            sum += uint64_t(g);
            if (g < stats.min) stats.min = g;
            if (g > stats.max) stats.max = g;
            ++stats.histogram[g / kLevelsPerBucket];
        }
    }
    // Both factors are converted before multiplying, so the pixel count can't overflow an int. Two
    // pixels of 0 and 255 give 127.5.
    stats.mean = double(sum) / (double(h.width) * double(h.height));
    return true;
}

void PrintText(const Options& opts, const char* format, const base::DibHeader& h, const GreyStats& s) {
    std::printf("image: %s (%s)\n", opts.image.c_str(), format);
    std::printf("size: %d x %d, %d bits per pixel\n", h.width, h.height, h.bitsPerPixel);
    std::printf("grey: mean %.2f, min %d, max %d\n", s.mean, s.min, s.max);
    std::printf("histogram (%d buckets of %d levels):", kHistogramBuckets, kLevelsPerBucket);
    for (uint64_t n : s.histogram) std::printf(" %" PRIu64, n);
    std::printf("\n");
    // Reached only after the write succeeded, since InspectImage returns early when it fails.
    if (!opts.writeBmp.empty()) std::printf("wrote: %s\n", opts.writeBmp.c_str());
}

void PrintJson(const Options& opts, const char* format, const base::DibHeader& h, const GreyStats& s) {
    std::printf("{\"image\":%s,\"format\":\"%s\",\"width\":%d,\"height\":%d,\"bits_per_pixel\":%d,",
                JsonString(opts.image).c_str(), format, h.width, h.height, h.bitsPerPixel);
    std::printf("\"grey\":{\"mean\":%.2f,\"min\":%d,\"max\":%d,\"histogram\":[", s.mean, s.min, s.max);
    // The comma belongs to every element but the first, so the array has no trailing comma.
    for (int i = 0; i < kHistogramBuckets; ++i) std::printf(i ? ",%" PRIu64 : "%" PRIu64, s.histogram[i]);
    std::printf("]}");
    if (!opts.writeBmp.empty()) std::printf(",\"bmp_written\":%s", JsonString(opts.writeBmp).c_str());
    std::printf("}\n");
}

// Inspects an image already read; the caller releases it.
int InspectImage(const Options& opts, const char* format, const base::BITMAPPTR& image) {
    GreyStats stats;
    if (!ComputeGreyStats(image, stats)) {
        std::fprintf(stderr, "lexiscope inspect: out of memory converting %s to grey\n", opts.image.c_str());
        return kExitFailed;
    }
    // The image is written as it was read, with its own depth and palette, not as the grey copy
    // used for the statistics.
    if (!opts.writeBmp.empty()) {
        const int status = base::WriteBmpFile(opts.writeBmp.c_str(), image);
        if (status != base::kBmpWriteOk) {
            std::fprintf(stderr, "lexiscope inspect: cannot write %s\n", opts.writeBmp.c_str());
            return kExitFailed;
        }
    }
    if (opts.json)
        PrintJson(opts, format, *image.header, stats);
    else
        PrintText(opts, format, *image.header, stats);
    return kExitOk;
}

}  // namespace

int RunInspect(int argc, char** argv) {
    Options opts;
    bool help = false;
    // A help request also comes back as kExitOk, so the flag has to be tested before opts.image is
    // used, which may still be empty.
    if (const int status = ParseOptions(argc, argv, opts, &help); status != kExitOk) return status;
    if (help) {
        std::fputs(kHelp, stdout);
        return kExitOk;
    }
    bool opened = false;
    // A FIFO, directory or device is named; a missing file is "cannot open" below.
    if (const std::string problem = ImageFileProblem(opts.image);
        !problem.empty() && problem.find("not found") == std::string::npos) {
        std::fprintf(stderr, "lexiscope inspect: %s\n", problem.c_str());
        return kExitFailed;
    }
    const bool bmp = LooksLikeBmp(opts.image, &opened);
    if (!opened) {
        std::fprintf(stderr, "lexiscope inspect: cannot open %s\n", opts.image.c_str());
        return kExitFailed;
    }
    if (bmp) {
        int status = base::kBmpReadOk;
        const base::DibImage image = base::ReadBmpImage(opts.image.c_str(), &status);
        if (!image) {
            std::fprintf(stderr, "lexiscope inspect: %s %s\n", opts.image.c_str(), BmpReadMessage(status));
            return kExitFailed;
        }
        // The record is borrowed from the local image, which stays alive until InspectImage has
        // returned.
        return InspectImage(opts, "bmp", image.Record());
    }
    const base::DibImage image = base::ReadJpegImage(opts.image.c_str());
    if (!image) {
        std::fprintf(stderr, "lexiscope inspect: %s is neither a BMP nor a readable JPEG file\n", opts.image.c_str());
        return kExitFailed;
    }
    return InspectImage(opts, "jpeg", image.Record());
}

}  // namespace lexiscope::cli
