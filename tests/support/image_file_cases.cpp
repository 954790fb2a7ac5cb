// Image files made for the command's tests and the hostile-input generator.
#include "tests/support/image_file_cases.h"

#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace lexiscope::testsupport {
namespace {

// Stores the low 16 bits of v, low byte first as BMP requires. The buffer must already reach past
// the field, because nothing is appended.
void Put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Headers of a BMP with `entries` palette entries and `extra` bytes (bit
// fields) after the info header; rows follow.
Bytes BmpHeaders(int width, int height, int bpp, int entries, uint32_t compression, size_t extra, size_t rowBytes) {
    // The pixels start after the file header (14), the info header (40), the extra bytes and the
    // palette. With 16 entries and no extra bytes that is 118.
    const size_t offset = 14 + 40 + extra + 4 * size_t(entries);
    Bytes b(offset + rowBytes, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, uint32_t(b.size()));
    Put32(b, 10, uint32_t(offset));
    Put32(b, 14, 40);
    Put32(b, 18, uint32_t(width));
    // A negative height wraps to its two's complement pattern, which BMP readers take as rows
    // stored from the top down.
    Put32(b, 22, uint32_t(height));
    Put16(b, 26, 1);
    Put16(b, 28, uint16_t(bpp));
    Put32(b, 30, compression);
    Put32(b, 34, uint32_t(rowBytes));
    Put32(b, 38, 2835);
    Put32(b, 42, 2835);
    Put32(b, 46, uint32_t(entries));
    return b;
}

// Bytes per row, rounded up to a multiple of four as BMP demands. Five pixels at 24 bits need 15
// bytes and take 16; 33 pixels at 1 bit take 8.
size_t Stride(int width, int bpp) { return (size_t(width) * bpp + 31) / 32 * 4; }

// The null data pointer matters: it tells jpeg_mem_dest to allocate the buffer itself, and that
// buffer then has to be freed by the caller.
struct MemoryJpeg {
    unsigned char* data = nullptr;
    unsigned long size = 0;
};

enum class JpegKind { kGrey, kCmyk, kProgressive };

// Compresses the image in memory, one row at a time. The order of the libjpeg calls is fixed: size
// and colour space come before the defaults, which depend on them, and quality and progression
// adjust those defaults before compression starts. libjpeg's standard error handler ends the
// process on a fatal error, so no failure is returned.
Bytes EncodeJpeg(const GreyImage& img, JpegKind kind) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    MemoryJpeg out;
    jpeg_mem_dest(&c, &out.data, &out.size);
    c.image_width = JDIMENSION(img.width);
    c.image_height = JDIMENSION(img.height);
    const bool cmyk = kind == JpegKind::kCmyk;
    c.input_components = cmyk ? 4 : 1;
    c.in_color_space = cmyk ? JCS_CMYK : JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    if (kind == JpegKind::kProgressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(size_t(img.width) * c.input_components);
    while (c.next_scanline < c.image_height) {
        const int y = int(c.next_scanline);
        for (int x = 0; x < img.width; ++x) {
            const uint8_t g = img.at(x, y);
            if (cmyk) {
                // Adobe's inverted CMYK: 255 is no ink. Grey goes into the black channel.
                row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = 255;
                // Grey passes through unchanged because the channel is inverted too: 255 means no
                // black ink and 0 means full black.
                row[4 * x + 3] = g;
            } else {
                row[x] = g;
            }
        }
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&c, &p, 1);
    }
    // Data and size are final only after this call, so the bytes are copied out below it.
    // Destroying the compressor does not release the output buffer.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes bytes(out.data, out.data + out.size);
    std::free(out.data);
    return bytes;
}

}  // namespace

// Packs one palette index per pixel into zeroed rows, leftmost pixel in the highest bits. The
// palette may be shorter than 2^bpp; surplus colours are ignored.
Bytes BmpWithPalette(const GreyImage& img, int bpp, const std::vector<PaletteColour>& palette,
                     int (*indexOf)(uint8_t grey), bool bottomUp) {
    const int entries = 1 << bpp;
    const size_t stride = Stride(img.width, bpp);
    Bytes b = BmpHeaders(img.width, bottomUp ? img.height : -img.height, bpp, entries, 0, 0, stride * img.height);
    for (int i = 0; i < entries && i < int(palette.size()); ++i) {
        // BMP palette entries run blue, green, red and a reserved zero byte, the reverse of
        // PaletteColour.
        b[54 + 4 * i] = palette[i][2];
        b[54 + 4 * i + 1] = palette[i][1];
        b[54 + 4 * i + 2] = palette[i][0];
    }
    const size_t rows = 54 + 4 * size_t(entries);
    for (int y = 0; y < img.height; ++y) {
        uint8_t* row = b.data() + rows + stride * size_t(bottomUp ? img.height - 1 - y : y);
        for (int x = 0; x < img.width; ++x) {
            // The mask keeps an index within its bpp bits so that it cannot spill into the
            // neighbouring pixel: at 4 bits, index 18 becomes 2.
            const int index = indexOf(img.at(x, y)) & (entries - 1);
            const int bit = x * bpp;
            // At 4 bits, x = 2 starts at bit 8 and goes into the high half of byte 1 (shift 4), x
            // = 3 into the low half (shift 0). The OR relies on the row being zero beforehand.
            row[bit / 8] |= uint8_t(index << (8 - bpp - bit % 8));
        }
    }
    return b;
}

Bytes Bmp16(const GreyImage& img, bool bitFields565) {
    const size_t stride = Stride(img.width, 16);
    Bytes b = BmpHeaders(img.width, img.height, 16, 0, bitFields565 ? 3 : 0, bitFields565 ? 12 : 0,
                         stride * img.height);
    const size_t rows = 54 + (bitFields565 ? 12 : 0);
    // Compression value 3 announces bit fields, so the red, green and blue masks must stand
    // between the info header and the pixels. This moves the first row from 54 to 66.
    if (bitFields565) {
        Put32(b, 54, 0xF800);
        Put32(b, 58, 0x07E0);
        Put32(b, 62, 0x001F);
    }
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            // Grey 200 gives g5 = 25 and g6 = 50, which pack to 0xCE59 in 5-6-5 form.
            const uint32_t g5 = img.at(x, y) >> 3, g6 = img.at(x, y) >> 2;
            const uint32_t v = bitFields565 ? (g5 << 11) | (g6 << 5) | g5 : (g5 << 10) | (g5 << 5) | g5;
            Put16(b, rows + stride * size_t(img.height - 1 - y) + 2 * size_t(x), v);
        }
    return b;
}

Bytes Bmp24(const GreyImage& img) {
    const size_t stride = Stride(img.width, 24);
    Bytes b = BmpHeaders(img.width, img.height, 24, 0, 0, 0, stride * img.height);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            for (int k = 0; k < 3; ++k) b[54 + stride * size_t(img.height - 1 - y) + 3 * size_t(x) + k] = img.at(x, y);
    return b;
}

Bytes GreyJpeg(const GreyImage& img) { return EncodeJpeg(img, JpegKind::kGrey); }
Bytes CmykJpeg(const GreyImage& img) { return EncodeJpeg(img, JpegKind::kCmyk); }
Bytes ProgressiveJpeg(const GreyImage& img) { return EncodeJpeg(img, JpegKind::kProgressive); }

// Copies everything from the last scan marker up to the end marker and inserts it `copies` times
// before that end marker. Tables defined ahead of the scan stay in force for a decoder, so they
// need no copy. The input must end exactly with the end-of-image marker.
Bytes WithLastScanRepeated(const Bytes& jpeg, int copies) {
    // The last start-of-scan marker (FF DA) and the end-of-image marker (FF D9).
    size_t sos = 0;
    for (size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) sos = i;
    // A JPEG begins with its start-of-image marker, so position 0 can stand for "no scan found";
    // the input then comes back unchanged.
    if (sos == 0 || jpeg.size() < 2) return jpeg;
    const size_t eoi = jpeg.size() - 2;
    Bytes out(jpeg.begin(), jpeg.begin() + eoi);
    for (int k = 0; k < copies; ++k) out.insert(out.end(), jpeg.begin() + sos, jpeg.begin() + eoi);
    out.insert(out.end(), jpeg.begin() + eoi, jpeg.end());
    return out;
}

Bytes WithClaimedSize(const Bytes& jpeg, int width, int height) {
    Bytes out = jpeg;
    for (size_t i = 0; i + 8 < out.size(); ++i)
        if (out[i] == 0xFF && (out[i + 1] == 0xC0 || out[i + 1] == 0xC2)) {
            // The marker is followed by two length bytes and one precision byte, then height and
            // width, high byte first. A height of 300 is written as 01 2C. Only the first match is
            // changed.
            out[i + 5] = uint8_t(height >> 8), out[i + 6] = uint8_t(height);
            out[i + 7] = uint8_t(width >> 8), out[i + 8] = uint8_t(width);
            break;
        }
    return out;
}

// Draws on a canvas sized generously from the text length in bytes, then cuts out the ink box and
// its margin. Text that leaves no ink gives an empty image, as a missing font does.
GreyImage TightWord(const std::string& text, int pixelSize, int margin) {
    const std::string font = FindFont("DejaVuSans.ttf");
    if (font.empty()) return GreyImage();
    Box box;
    const int width = pixelSize * int(text.size()) + 40, height = pixelSize * 3;
    GreyImage canvas = RenderTextImage(text, font, pixelSize, width, height, 20, pixelSize, 0, 255, &box);
    if (box.empty()) return GreyImage();
    // The crop is clamped to the canvas, so a large margin stops at its edge. Both corners are
    // inclusive, hence the + 1 in the size below.
    const int left = std::max(0, box.left - margin), top = std::max(0, box.top - margin);
    const int right = std::min(width - 1, box.right + margin), bottom = std::min(height - 1, box.bottom + margin);
    GreyImage out(right - left + 1, bottom - top + 1, 255);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) out.at(x, y) = canvas.at(left + x, top + y);
    return out;
}

bool WriteFileBytes(const std::string& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the expression so that the file is closed even after a short write.
    // Its result counts too, because buffered bytes may fail to reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

}  // namespace lexiscope::testsupport
