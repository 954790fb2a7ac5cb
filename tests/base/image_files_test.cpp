// Image files: BMP reading and writing (round trips, row order, palettes,
// malformed headers and cut files), JPEG decoding from files and memory
// (grey and colour output, damaged and oversized streams) and JPEG encoding
// (refusals, capacity of the memory writer).
#include <gtest/gtest.h>

#include <jpeglib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/base/dib.h"
#include "engine/base/dib_image.h"
#include "engine/base/image_files.h"
#include "tools/fixtures/image_file_cases.h"
#include "tools/render/render.h"

namespace {

using namespace lexiscope::base;
namespace ts = lexiscope::testsupport;

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

std::string TempPath(const std::string& name) {
    // The process id keeps test processes running at the same time apart. Within one process a
    // name maps to the same path each time, so tests remove their file once they are done with it.
    return ::testing::TempDir() + "image_files_" + std::to_string(getpid()) + "_" + name;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The empty braces make the end-of-stream iterator. A file that cannot be opened gives an
    // empty vector, just like an empty file, so the callers assert that the write succeeded before
    // they compare contents.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// "hello" in DejaVu Sans at 24 px, dark on white.
ts::GreyImage HelloImage() {
    const std::string font = ts::FindFont("DejaVuSans.ttf");
    EXPECT_FALSE(font.empty());
    // The 72 x 32 size is relied on elsewhere: the scaling test expects 36 x 16 at half size, and
    // the cut-stream test expects 72 x 32 back.
    return ts::RenderTextImage("hello", font, 24, 72, 32, 4, 2, 20, 235);
}

// Owns a record returned by ReadJpegFile or ReadJpegMemory and releases it with FreeJpegImage,
// also when an ASSERT leaves the test early. A null record, the result of a refused decode, is
// skipped. Do not copy an owner: both copies would release the same record.
struct JpegOwner {
    BITMAPPTR* rec = nullptr;
    ~JpegOwner() {
        if (rec) FreeJpegImage(rec);
    }
};

// Stores the low 16 bits with the low byte first, as BMP headers need: 0x1234 becomes 34 12. There
// is no bounds check, so at + 1 must already lie inside the vector.
void PutU16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
// Low byte first again. Signed header fields come in cast to unsigned, which keeps their bit
// pattern: a height of -4 is stored as FC FF FF FF.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Description of a hand-made BMP file: headers, palette, rows as given.
struct BmpFields {
    int32_t width = 2;
    // Negative marks a top-down file. MakeBmp stores the sign in the header and uses the magnitude
    // as the row count.
    int32_t height = 2;
    uint16_t bpp = 24;
    // The palette starts at 14 + headerSize, so the default 40 puts it at byte 54 and 124 puts it
    // at byte 138.
    uint32_t headerSize = 40;
    uint32_t compression = 0;
    // The count the header claims, kept apart from paletteEntries so that the two can differ: 0
    // claimed with 256 present checks that a reader falls back to the full palette.
    uint32_t coloursUsed = 0;
    uint32_t paletteEntries = 0;  // entries present in the file
    uint32_t gap = 0;             // bytes between palette and rows
    // A value from 0 up is written to the header as the row offset while the rows stay where they
    // were built, which makes a header that contradicts its file. The default -1 writes the true
    // offset.
    int64_t rowsOffsetOverride = -1;
};

// Builds the file bytes; rows are filled with (row index * 16 + byte index) so
// every stored byte is distinct enough to see where it went.
std::vector<uint8_t> MakeBmp(const BmpFields& s) {
    const int64_t stride = DibRowStride(s.width, s.bpp);
    // Widened to 64 bits before the sign is turned, because the magnitude of the smallest 32-bit
    // height does not fit in 32 bits.
    const int64_t rows = s.height < 0 ? -int64_t(s.height) : s.height;
    const size_t paletteOffset = 14 + s.headerSize;
    const size_t rowsOffset = paletteOffset + 4 * s.paletteEntries + s.gap;
    // The buffer is sized from the fields, so absurd dimensions must be patched in afterwards and
    // not passed here. The writes below reach byte 49 whatever headerSize says; the 12-byte header
    // case still has room because its 1024 palette bytes follow.
    std::vector<uint8_t> b(rowsOffset + size_t(stride * rows), 0);
    b[0] = 'B';
    b[1] = 'M';
    PutU32(b, 2, uint32_t(b.size()));
    PutU32(b, 10, uint32_t(s.rowsOffsetOverride >= 0 ? s.rowsOffsetOverride : int64_t(rowsOffset)));
    PutU32(b, 14, s.headerSize);
    PutU32(b, 18, uint32_t(s.width));
    PutU32(b, 22, uint32_t(s.height));
    PutU16(b, 26, 1);
    PutU16(b, 28, s.bpp);
    PutU32(b, 30, s.compression);
    PutU32(b, 34, uint32_t(stride * rows));
    PutU32(b, 38, 1234);
    PutU32(b, 42, 5678);
    PutU32(b, 46, s.coloursUsed);
    // The three channels get different values, so a swapped channel or a shifted entry shows up.
    // Entry 16, for example, is blue 16, green 239, red 8, with the fourth byte left 0.
    for (uint32_t i = 0; i < s.paletteEntries; ++i) {
        b[paletteOffset + 4 * i + 0] = uint8_t(i);
        b[paletteOffset + 4 * i + 1] = uint8_t(255 - i);
        b[paletteOffset + 4 * i + 2] = uint8_t(i / 2);
    }
    // Values wrap at 256, so row 16 starts with the same byte as row 0; tests that identify rows
    // by these bytes alone use pictures of at most 6 rows. Row 3 of such a picture starts with 48.
    for (int64_t r = 0; r < rows; ++r)
        for (int64_t k = 0; k < stride; ++k) b[rowsOffset + size_t(r * stride + k)] = uint8_t(r * 16 + k);
    return b;
}

// The two BMP readers behind one signature: a file written from the bytes, or the bytes.
enum class BmpReader { kFile, kMemory };
int ReadBmpWith(BmpReader reader, const std::vector<uint8_t>& bytes, BITMAPPTR* rec) {
    if (reader == BmpReader::kMemory) return ReadBmpMemory(bytes.data(), bytes.size(), rec);
    const std::string path = TempPath("reader.bmp");
    WriteAll(path, bytes);
    const int status = ReadBmpFile(path.c_str(), rec);
    // Removed whether or not the read succeeded, so the next malformed case writes its bytes to a
    // fresh file under the same name.
    std::remove(path.c_str());
    return status;
}

double MeanAbsoluteError(const ts::GreyImage& a, const ts::GreyImage& b) {
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    // Pictures of different size, or with no pixels, give a value far above the largest possible
    // mean of 255. The callers' upper limits then fail, and neither an out-of-range read nor a
    // division by zero can happen.
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) return 1e9;
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    return sum / double(a.pixels.size());
}

// An independent libjpeg encoder for fixtures: components 1 (grey), 3 (RGB) or
// 4 (CMYK), rows top-down, at the given quality.
std::vector<uint8_t> EncodeJpegFixture(int width, int height, int components, const std::vector<uint8_t>& pixels,
                                       int quality) {
    jpeg_compress_struct cinfo;
    // The standard libjpeg error handler ends the process on a fatal error. That is acceptable for
    // a fixture encoder fed with valid sizes and pixels; damaged streams go to the engine's
    // readers instead.
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // With a null buffer and size 0, libjpeg allocates the output itself and enlarges it as
    // needed. Pointer and length are final only after jpeg_finish_compress, and the block then
    // belongs to the caller, who releases it with free.
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    // The order matters: the defaults are derived from in_color_space, so that is set before, and
    // they include the quantisation tables, so the quality is set after or it would be
    // overwritten.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // Input rows are packed with no padding, width x components bytes apart, unlike DIB rows.
        // The cast is needed because libjpeg's row type is not const, although the encoder only
        // reads from it.
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + size_t(cinfo.next_scanline) * width * components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> bytes(out, out + outSize);
    std::free(out);
    return bytes;
}

// Reads the top-down grey value at (x, y) of an 8-bit record.
uint8_t Grey8At(const BITMAPPTR& rec, int x, int y) {
    const int64_t stride = DibRowStride(rec.header->width, 8);
    // Records keep the bottom row first, so y is turned round: in a 16-row picture y = 8 is stored
    // row 7. The stride must be the padded one, or rows would drift whenever the width is not a
    // multiple of 4.
    return rec.bits[(rec.header->height - 1 - y) * stride + x];
}

// The (b, g, r) bytes at top-down (x, y) of a 24-bit record.
struct Bgr {
    int b, g, r;
};
Bgr Bgr24At(const BITMAPPTR& rec, int x, int y) {
    const int64_t stride = DibRowStride(rec.header->width, 24);
    // The same turn as for grey, with 3 bytes a pixel. For (28, 8) in a 32 x 16 picture this is
    // stored row 7 at 96 bytes a row plus 84, byte 756.
    const uint8_t* p = rec.bits + (rec.header->height - 1 - y) * stride + 3 * x;
    return {p[0], p[1], p[2]};
}

bool HasGreyRamp(const BITMAPPTR& rec) {
    // Checked before the palette is touched: a 24-bit record has a count of 0 and its palette
    // pointer leads to the pixel rows, so the loop would compare pixels as if they were colours.
    if (rec.header->coloursUsed != 256) return false;
    for (int i = 0; i < 256; ++i) {
        const RgbQuad q = rec.palette[i];
        if (q.blue != i || q.green != i || q.red != i) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// BMP reading and writing
// ---------------------------------------------------------------------------

class BmpRoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(BmpRoundTrip, TextImageComesBackByteIdentical) {
    const ts::GreyImage hello = HelloImage();
    const int bpp = GetParam();
    DibImage src{bpp == 1 ? ts::GreyToDib1(hello) : bpp == 8 ? ts::GreyToDib8(hello) : ts::GreyToDib24(hello)};
    const std::string path = TempPath("roundtrip.bmp");
    ASSERT_EQ(WriteBmpFile(path.c_str(), src.Record()), kBmpWriteOk);

    DibImage back;
    ASSERT_EQ(ReadBmpFile(path.c_str(), back.Mutable()), kBmpReadOk);
    const DibHeader& h = *src.Record().header;
    // The header is compared whole, so resolution, image size and colour count must survive the
    // file as well as the dimensions.
    EXPECT_EQ(0, std::memcmp(back.Record().header, src.Record().header, sizeof(DibHeader)));
    const size_t paletteBytes = 4 * size_t(DibPaletteEntries(bpp));
    EXPECT_EQ(0, std::memcmp(back.Record().palette, src.Record().palette, paletteBytes));
    // Compared over the full stride, so the padding at the end of the rows has to come back
    // unchanged too, not just the visible pixels.
    EXPECT_EQ(0, std::memcmp(back.Record().bits, src.Record().bits, size_t(DibRowStride(h.width, bpp) * h.height)));

    // Written again, the file is the same byte for byte.
    const std::string again = TempPath("roundtrip2.bmp");
    ASSERT_EQ(WriteBmpFile(again.c_str(), back.Record()), kBmpWriteOk);
    EXPECT_EQ(ReadAll(path), ReadAll(again));
    std::remove(path.c_str());
    std::remove(again.c_str());
}

INSTANTIATE_TEST_SUITE_P(Depths, BmpRoundTrip, ::testing::Values(1, 8, 24));

class BmpTopDown : public ::testing::TestWithParam<uint16_t> {};

TEST_P(BmpTopDown, RowsAreStoredBottomUp) {
    // Three pixels leave padding at 24 bits (9 bytes in a 12-byte row) and none at 32 bits (12
    // bytes), so the two depths cover both row layouts.
    BmpFields fields;
    fields.width = 3;
    fields.height = -4;
    fields.bpp = GetParam();
    const std::vector<uint8_t> file = MakeBmp(fields);
    const int64_t stride = DibRowStride(fields.width, fields.bpp);

    DibImage rec;
    ASSERT_EQ(ReadBmpMemory(file.data(), file.size(), rec.Mutable()), kBmpReadOk);
    // The reader turns a top-down file into the one order records use and drops the sign with it.
    // Stored row 0 then holds file row 3, whose first byte is 48, and stored row 3 holds file row
    // 0.
    EXPECT_EQ(rec.Record().header->height, 4);
    EXPECT_EQ(rec.Record().header->imageSize, uint32_t(stride * 4));
    // The file's first row (the top) is the last stored row.
    for (int k = 0; k < 4; ++k)
        for (int64_t i = 0; i < stride; ++i)
            ASSERT_EQ(rec.Record().bits[k * stride + i], uint8_t((3 - k) * 16 + i)) << "stored row " << k;

    // Written back it is a bottom-up file holding the same picture.
    const std::string path = TempPath("topdown.bmp");
    ASSERT_EQ(WriteBmpFile(path.c_str(), rec.Record()), kBmpWriteOk);
    const std::vector<uint8_t> written = ReadAll(path);
    std::remove(path.c_str());
    // 14 bytes of file header and 40 of info header with no palette, then four padded rows: 54 +
    // 48 = 102 bytes for this width at either depth.
    ASSERT_EQ(written.size(), size_t(54 + stride * 4));
    // The height is put together from its four little-endian bytes. It must be plus 4: a kept
    // minus sign over rows that are already turned would show the picture upside down.
    EXPECT_EQ(int32_t(written[22] | written[23] << 8 | written[24] << 16 | written[25] << 24), 4);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(written[54 + k * stride], uint8_t((3 - k) * 16)) << "file row " << k;
}

INSTANTIATE_TEST_SUITE_P(Depths, BmpTopDown, ::testing::Values(uint16_t(24), uint16_t(32)));

// Reading a span of rows: 24- and 32-bit pictures get only the picked rows
// (the rest stay zero), other depths are read whole; both row orders.
struct RowSpanCase {
    int32_t height;  // negative: top-down file
    uint16_t bpp;
    // True where the reader leaves unpicked rows zero, false where the depth is read whole and the
    // picked span makes no difference to the result.
    bool partial;
};

// Writes the case's picture, `width` pixels wide (an 8-bit one with its
// palette), under name; gives its path.
std::string WriteRowSpanPicture(const char* name, int32_t width, const RowSpanCase& c, BmpFields& fields) {
    fields.width = width;
    fields.height = c.height;
    fields.bpp = c.bpp;
    if (c.bpp == 8) {
        // A claimed count of 0 stands for the full palette of an 8-bit file, so all 256 entries
        // are written to match it.
        fields.coloursUsed = 0;
        fields.paletteEntries = 256;
    }
    const std::string path = TempPath(name);
    // The caller's fields are left filled in, since the test needs the same width and depth to
    // compute the row stride. Removing the file is also the caller's job.
    WriteAll(path, MakeBmp(fields));
    return path;
}

class RecordRowSpanRead : public ::testing::TestWithParam<RowSpanCase> {};

TEST_P(RecordRowSpanRead, OnlyThePickedRowsAreRead) {
    const RowSpanCase c = GetParam();
    BmpFields fields;
    const std::string path = WriteRowSpanPicture("rows.bmp", 3, c, fields);
    struct Asked {
        int32_t width = 0, height = 0;
    } asked;
    // The reader asks this callback for the span once it knows the picture's size, and passes the
    // context through as a const pointer. Casting the const away is allowed because the asked
    // object itself is not const.
    auto pick = [](int32_t width, int32_t height, const void* context) {
        auto* a = static_cast<Asked*>(const_cast<void*>(context));
        a->width = width;
        a->height = height;
        // Both ends count, and rows are numbered as stored, from the bottom: rows 2 and 3 of 6 are
        // the two middle ones.
        return RecordRowSpan{2, 3};
    };
    int status = 1;
    DibImage image = ReadBmpImageRows(path.c_str(), pick, &asked, &status);
    std::remove(path.c_str());
    ASSERT_EQ(status, kBmpReadOk);
    ASSERT_TRUE(image);
    const int rows = c.height < 0 ? -c.height : c.height;
    EXPECT_EQ(image.Height(), rows);
    // The dimensions passed to the callback are checked just for the depths that honour the span.
    // The height must arrive positive even for a top-down file.
    if (c.partial) {
        EXPECT_EQ(asked.width, 3);
        EXPECT_EQ(asked.height, rows);
    }
    const int64_t stride = DibRowStride(fields.width, fields.bpp);
    for (int k = 0; k < rows; ++k) {
        // Maps a stored row back to the file row whose pattern it must hold. In a top-down file of
        // 6 rows, stored row 2 is file row 3 and starts with 48; in a bottom-up file it is file
        // row 2 and starts with 32.
        const int fileRow = c.height < 0 ? rows - 1 - k : k;
        const bool read = !c.partial || (k >= 2 && k <= 3);
        for (int64_t i = 0; i < stride; ++i)
            ASSERT_EQ(image.Record().bits[k * stride + i], read ? uint8_t(fileRow * 16 + i) : 0)
                << "stored row " << k << " byte " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, RecordRowSpanRead,
                         ::testing::Values(RowSpanCase{6, 24, true}, RowSpanCase{-6, 24, true},
                                           RowSpanCase{6, 32, true}, RowSpanCase{-6, 32, true},
                                           RowSpanCase{6, 8, false}, RowSpanCase{-6, 8, false}));

// A colour picture read as grey: the picked rows hold the grey CropDibToGrey
// makes of the same rows read in colour, the others stay zero; the record is
// 8-bit with the grey ramp. Forty rows and a span of 36 cross the reader's
// few-row buffer. An 8-bit picture is read as ReadBmpImageRows reads it.
class GreyRowSpanRead : public ::testing::TestWithParam<RowSpanCase> {};

TEST_P(GreyRowSpanRead, PickedRowsAreTheGreyOfTheColourRows) {
    const RowSpanCase c = GetParam();
    BmpFields fields;
    const std::string path = WriteRowSpanPicture("grey_rows.bmp", 5, c, fields);
    auto pick = [](int32_t, int32_t, const void*) { return RecordRowSpan{2, 37}; };
    int status = 1;
    // Three reads of one file: the picked rows as grey, the whole picture in its own depth as the
    // source of the expected values, and the picked rows without grey conversion, which the 8-bit
    // case is held against. The file can go once they are done.
    DibImage grey = ReadBmpImageRowsAsGrey(path.c_str(), pick, nullptr, &status);
    DibImage colour = ReadBmpImage(path.c_str());
    DibImage plain = ReadBmpImageRows(path.c_str(), pick, nullptr);
    std::remove(path.c_str());
    ASSERT_EQ(status, kBmpReadOk);
    ASSERT_TRUE(grey);
    ASSERT_TRUE(colour);
    const int rows = c.height < 0 ? -c.height : c.height;
    ASSERT_EQ(grey.Height(), rows);
    ASSERT_EQ(grey.Width(), 5);
    if (!c.partial) {
        ASSERT_EQ(grey.Record().header->bitsPerPixel, 8);
        // Five pixels take an 8-byte row, so this comparison includes three padding bytes a row.
        const int64_t bytes = DibRowStride(5, 8) * rows;
        EXPECT_TRUE(std::equal(grey.Record().bits, grey.Record().bits + bytes, plain.Record().bits));
        return;
    }
    ASSERT_EQ(grey.Record().header->bitsPerPixel, 8);
    for (int i : {0, 1, 128, 255}) {
        EXPECT_EQ(grey.Record().palette[i].red, i);
        EXPECT_EQ(grey.Record().palette[i].blue, i);
    }
    DibImage expected;
    BITMAPPTR source = colour.Record();
    // Columns 0 to 4 and rows 0 to 39, both ends counted, are the whole picture, so row k of the
    // crop can be held directly against row k of the grey read.
    ASSERT_EQ(CropDibToGrey(&source, expected.Mutable(), Rect16{0, int16_t(rows - 1), 4, 0}, 0, 1), 1);
    const int64_t stride = DibRowStride(5, 8);
    for (int k = 0; k < rows; ++k) {
        // Rows 0, 1, 38 and 39 lie outside the span and must be zero. A conversion that ran one
        // buffer too far would write into them.
        const bool read = k >= 2 && k <= 37;
        for (int x = 0; x < 5; ++x)
            ASSERT_EQ(grey.Record().bits[k * stride + x], read ? expected.Record().bits[k * stride + x] : 0)
                << "stored row " << k << " pixel " << x;
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, GreyRowSpanRead,
                         ::testing::Values(RowSpanCase{40, 24, true}, RowSpanCase{-40, 24, true},
                                           RowSpanCase{40, 32, true}, RowSpanCase{-40, 32, true},
                                           RowSpanCase{40, 8, false}));

TEST(BmpRead, GreyRowReadOfAMissingFileSaysItCannotOpen) {
    int status = 0;
    auto pick = [](int32_t, int32_t, const void*) { return RecordRowSpan{0, 0}; };
    EXPECT_FALSE(ReadBmpImageRowsAsGrey("/nonexistent/grey.bmp", pick, nullptr, &status));
    EXPECT_EQ(status, kBmpCannotOpen);
}

TEST(BmpRead, EightBitWithColoursUsedZeroReadsAllEntries) {
    BmpFields fields;
    fields.width = 5;
    fields.height = 3;
    fields.bpp = 8;
    fields.coloursUsed = 0;
    fields.paletteEntries = 256;
    const std::vector<uint8_t> file = MakeBmp(fields);
    DibImage rec;
    ASSERT_EQ(ReadBmpMemory(file.data(), file.size(), rec.Mutable()), kBmpReadOk);
    // The record keeps the file's 0 even though 256 entries were read, so code that needs the
    // palette size cannot take it from this field alone.
    EXPECT_EQ(rec.Record().header->coloursUsed, 0u);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(rec.Record().palette), reinterpret_cast<uint8_t*>(rec.Record().header) + 40);
    // Header, palette and rows lie in one run: 40 bytes, then 256 entries of 4 bytes, then the
    // rows.
    EXPECT_EQ(rec.Record().bits, reinterpret_cast<uint8_t*>(rec.Record().palette) + 1024);
    for (int i : {0, 1, 128, 255}) {
        EXPECT_EQ(rec.Record().palette[i].blue, i);
        EXPECT_EQ(rec.Record().palette[i].green, 255 - i);
        EXPECT_EQ(rec.Record().palette[i].red, i / 2);
    }
    EXPECT_EQ(rec.Record().bits[0], 0);
    // Five pixels are padded to 8 bytes, so index 9 is the second byte of file row 1, with the
    // value 17.
    EXPECT_EQ(rec.Record().bits[8 + 1], 16 + 1);
}

TEST(BmpRead, ShortenedPaletteEndsAtTheRowsAndTheRestIsZero) {
    BmpFields fields;
    fields.width = 4;
    fields.height = 2;
    fields.bpp = 8;
    fields.coloursUsed = 16;
    fields.paletteEntries = 16;
    const std::vector<uint8_t> file = MakeBmp(fields);
    DibImage rec;
    ASSERT_EQ(ReadBmpMemory(file.data(), file.size(), rec.Mutable()), kBmpReadOk);
    EXPECT_EQ(rec.Record().header->coloursUsed, 16u);
    EXPECT_EQ(rec.Record().palette[15].green, 255 - 15);
    // The file's rows follow directly after its 16 entries. A reader that went on to fill 256
    // entries from the file would take the first row (0, 1, 2, 3) as entry 16 and give green 1
    // here instead of 0.
    EXPECT_EQ(rec.Record().palette[16].green, 0);
    // The rows still start 1024 bytes after the palette: an 8-bit record has room for 256 entries
    // however few the file holds.
    EXPECT_EQ(rec.Record().bits, reinterpret_cast<uint8_t*>(rec.Record().palette) + 1024);
    EXPECT_EQ(rec.Record().bits[4 + 2], 16 + 2);
}

TEST(BmpRead, LargerHeaderAndRowOffsetAreHonoured) {
    BmpFields fields;
    fields.width = 2;
    fields.height = 2;
    fields.bpp = 32;
    fields.compression = 3;  // bit fields: masks sit between header and rows
    fields.headerSize = 124;
    fields.gap = 12;
    const std::vector<uint8_t> file = MakeBmp(fields);
    DibImage rec;
    ASSERT_EQ(ReadBmpMemory(file.data(), file.size(), rec.Mutable()), kBmpReadOk);
    // The file's rows start at 14 + 124 + 12 = 150, but the record gets the plain 40-byte header.
    // The other 84 header bytes and the 12-byte gap are dropped, so the rows follow the header
    // directly.
    EXPECT_EQ(rec.Record().header->headerSize, 40u);
    EXPECT_EQ(rec.Record().header->xPixelsPerMetre, 1234);
    EXPECT_EQ(rec.Record().bits, reinterpret_cast<uint8_t*>(rec.Record().header) + 40);
    EXPECT_EQ(rec.Record().bits[0], 0);
    EXPECT_EQ(rec.Record().bits[8 + 3], 16 + 3);
}

// One malformed file and the status it must give. The change runs before MakeBmp and so shapes the
// bytes as well as the header; the patch runs afterwards and makes the header claim something the
// bytes do not bear out; the cut comes last.
struct MalformedBmp {
    const char* name;
    std::function<void(BmpFields&)> change;            // on an 8-bit 6 x 5 file with a full palette
    int64_t cutTo;                                   // file length after cutting; -1 keeps it whole
    std::function<void(std::vector<uint8_t>&)> patch; // header fields set after building
    int expected;
};

// Rewrites just the two dimension words of a finished file. The rows stay as built, so a file of
// about 1 KB can claim 10000 x 10000 pixels.
void SetSize(std::vector<uint8_t>& file, uint32_t width, uint32_t height) {
    PutU32(file, 18, width);
    PutU32(file, 22, height);
}

std::vector<MalformedBmp> MalformedBmps() {
    // The base file has 8-byte rows (6 pixels and 2 padding bytes), so it is 54 + 1024 + 40 = 1118
    // bytes long. Cut to 1117 it lacks nothing but the last padding byte, and that still counts as
    // short rows.
    const int64_t paletteStart = 54, rowsStart = 54 + 1024;
    auto none = [](BmpFields&) {};
    auto keep = [](std::vector<uint8_t>&) {};
    // The codes also fix the order of the checks. 20000 x 10000 is over the pixel limit and gives
    // kBmpNoMemory although the rows are missing too; 10000 x 10000 is exactly 100 million, passes
    // the limit and gives kBmpRowsShort.
    return {
        {"cut_in_file_header", none, 10, keep, kBmpNotBmp},
        {"cut_in_info_header", none, 40, keep, kBmpNotBmp},
        {"cut_in_palette", none, paletteStart + 100, keep, kBmpPaletteMissing},
        {"cut_in_rows", none, rowsStart + 8 * 3 + 1, keep, kBmpRowsShort},
        {"cut_before_last_byte", none, rowsStart + 8 * 5 - 1, keep, kBmpRowsShort},
        {"top_down_cut_in_rows", [](BmpFields& s) { s.height = -5; }, rowsStart + 8, keep, kBmpRowsShort},
        {"core_header", [](BmpFields& s) { s.headerSize = 12; }, -1, keep, kBmpNotBmp},
        {"zero_width", [](BmpFields& s) { s.width = 0; }, -1, keep, kBmpNotBmp},
        {"negative_width", none, -1, [](std::vector<uint8_t>& f) { SetSize(f, uint32_t(-6), 5); }, kBmpNotBmp},
        {"zero_height", none, -1, [](std::vector<uint8_t>& f) { SetSize(f, 6, 0); }, kBmpNotBmp},
        {"depth_2", [](BmpFields& s) { s.bpp = 2; s.paletteEntries = 4; }, -1, keep, kBmpNotBmp},
        {"depth_64", [](BmpFields& s) { s.bpp = 64; s.paletteEntries = 0; }, -1, keep, kBmpNotBmp},
        {"run_length_8", [](BmpFields& s) { s.compression = 1; }, -1, keep, kBmpNotBmp},
        {"bit_fields_at_24", [](BmpFields& s) { s.bpp = 24; s.paletteEntries = 0; s.compression = 3; }, -1, keep,
         kBmpNotBmp},
        {"row_offset_into_palette", [](BmpFields& s) { s.rowsOffsetOverride = 100; }, -1, keep, kBmpNotBmp},
        {"row_offset_past_end", [](BmpFields& s) { s.rowsOffsetOverride = 0x7FFFFFFF; }, -1, keep, kBmpRowsShort},
        {"over_100m_pixels", none, -1, [](std::vector<uint8_t>& f) { SetSize(f, 20000, 10000); }, kBmpNoMemory},
        {"int_min_height", none, -1, [](std::vector<uint8_t>& f) { SetSize(f, 1, 0x80000000u); }, kBmpNoMemory},
        {"claims_100m_pixels_short_file", none, -1, [](std::vector<uint8_t>& f) { SetSize(f, 10000, 10000); },
         kBmpRowsShort},
    };
}

class BmpMalformed : public ::testing::TestWithParam<BmpReader> {};

TEST_P(BmpMalformed, FailsWithItsCodeAndLeavesNothingAllocated) {
    for (const MalformedBmp& c : MalformedBmps()) {
        BmpFields fields;
        fields.width = 6;
        fields.height = 5;
        fields.bpp = 8;
        fields.paletteEntries = 256;
        fields.coloursUsed = 256;
        c.change(fields);
        std::vector<uint8_t> file = MakeBmp(fields);
        c.patch(file);
        // Cut after patching, so the lengths in the table count from the start of the finished
        // file. The size test keeps resize from lengthening a file, which would pad it with zeros.
        if (c.cutTo >= 0 && size_t(c.cutTo) < file.size()) file.resize(size_t(c.cutTo));

        // A record still pointing at the caller's earlier image: cleared on the
        // palette and row failures, left alone on the others, never freed.
        DibHeader earlier{};
        BITMAPPTR rec;
        // This header lives on the stack, so a reader that released the caller's old image would
        // be handing the allocator a pointer it never gave out.
        rec.header = &earlier;
        const int status = ReadBmpWith(GetParam(), file, &rec);
        EXPECT_EQ(status, c.expected) << c.name;
        if (status == kBmpReadOk) {
            // Reached when a file that should fail is accepted: the mismatch is already recorded
            // above, and the record is released so that the loop can carry on with the next case.
            FreeDib(&rec);
            continue;
        }
        if (status == kBmpPaletteMissing || status == kBmpRowsShort) {
            EXPECT_EQ(rec.header, nullptr) << c.name;
            EXPECT_EQ(rec.palette, nullptr) << c.name;
            EXPECT_EQ(rec.bits, nullptr) << c.name;
        } else {
            EXPECT_EQ(rec.header, &earlier) << c.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, BmpMalformed, ::testing::Values(BmpReader::kFile, BmpReader::kMemory));

TEST(BmpRead, MissingFileAndNotBmp) {
    BITMAPPTR rec;
    EXPECT_EQ(ReadBmpFile(TempPath("does_not_exist.bmp").c_str(), &rec), kBmpCannotOpen);
    EXPECT_EQ(ReadBmpMemory(nullptr, 10, &rec), kBmpCannotOpen);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // Lengthened well past the 54 header bytes, so the refusal comes from the contents and not
    // from the file being too short.
    png.resize(200, 0);
    EXPECT_EQ(ReadBmpMemory(png.data(), png.size(), &rec), kBmpNotBmp);
    EXPECT_EQ(rec.header, nullptr);
}

TEST(BmpWrite, RefusesMissingImageAndReportsFailedWrites) {
    const ts::GreyImage hello = HelloImage();
    DibImage src{ts::GreyToDib8(hello)};
    // Copies the record's pointers, not the image. Clearing one in the copy leaves src intact, and
    // src still releases the block.
    BITMAPPTR noBits = src.Record();
    noBits.bits = nullptr;
    const std::string path = TempPath("refused.bmp");
    EXPECT_EQ(WriteBmpFile(path.c_str(), noBits), kBmpWriteNoImage);
    BITMAPPTR noPalette = src.Record();
    noPalette.palette = nullptr;
    EXPECT_EQ(WriteBmpFile(path.c_str(), noPalette), kBmpWriteNoImage);
    // Neither refusal may leave an empty file behind, so the record has to be checked before the
    // output is created.
    EXPECT_FALSE(FileExists(path));

    EXPECT_EQ(WriteBmpFile(TempPath("no_such_dir/x.bmp").c_str(), src.Record()), kBmpWriteCannotCreate);
    // A device that accepts the open but no data: the write failure is reported
    // (and the device itself is left alone).
    if (FileExists("/dev/full")) {
        EXPECT_EQ(WriteBmpFile("/dev/full", src.Record()), kBmpWriteCannotCreate);
        EXPECT_TRUE(FileExists("/dev/full"));
    }
}

// ---------------------------------------------------------------------------
// JPEG reading
// ---------------------------------------------------------------------------

std::vector<uint8_t> HelloJpeg(int quality) {
    const ts::GreyImage hello = HelloImage();
    return EncodeJpegFixture(hello.width, hello.height, 1, hello.pixels, quality);
}

// Left half pure red, right half pure blue, 32 x 16, rows top-down RGB.
std::vector<uint8_t> RedBlueRgb(int width, int height) {
    std::vector<uint8_t> rgb(size_t(width) * height * 3, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
            // At 32 columns, 0 to 15 are red and 16 to 31 blue; an odd width gives the middle
            // column to blue. Green stays 0 from the zero fill.
            if (x < width / 2) p[0] = 255;
            else p[2] = 255;
        }
    return rgb;
}

TEST(JpegRead, QualityNinetyTextReadAsGreyFromFileAndMemory) {
    const ts::GreyImage hello = HelloImage();
    const std::vector<uint8_t> jpeg = HelloJpeg(90);
    const std::string path = TempPath("hello.jpg");
    WriteAll(path, jpeg);

    JpegOwner fromFile{ReadJpegFile(path.c_str(), 1, 1)};
    JpegOwner fromMemory{ReadJpegMemory(jpeg.data(), jpeg.size(), 1, 1)};
    std::remove(path.c_str());
    for (const JpegOwner* img : {&fromFile, &fromMemory}) {
        ASSERT_NE(img->rec, nullptr);
        const DibHeader& h = *img->rec->header;
        EXPECT_EQ(h.width, hello.width);
        EXPECT_EQ(h.height, hello.height);
        EXPECT_EQ(h.bitsPerPixel, 8);
        EXPECT_EQ(h.xPixelsPerMetre, kJpegPixelsPerMetre);
        EXPECT_EQ(h.yPixelsPerMetre, kJpegPixelsPerMetre);
        EXPECT_TRUE(HasGreyRamp(*img->rec));
        // The rows start after the 40-byte header and the 1024-byte palette, the same layout the
        // BMP reader gives an 8-bit record.
        EXPECT_EQ(img->rec->bits, reinterpret_cast<uint8_t*>(img->rec->header) + 40 + 1024);
        // JPEG loses detail, so the picture is compared by its mean error, here under 3 grey
        // levels, and not byte for byte.
        EXPECT_LT(MeanAbsoluteError(ts::DibToGrey(*img->rec), hello), 3.0);
    }
    // The two decodes do have to match exactly: both read the same stream, so a difference could
    // come only from the way the bytes were supplied.
    EXPECT_EQ(0, std::memcmp(fromFile.rec->bits, fromMemory.rec->bits, fromFile.rec->header->imageSize));
}

TEST(JpegRead, RgbWithoutGreyFlagIsBgrAndWithItIsGrey) {
    const int w = 32, h = 16;
    const std::vector<uint8_t> jpeg = EncodeJpegFixture(w, h, 3, RedBlueRgb(w, h), 95);
    JpegOwner colour{ReadJpegMemory(jpeg.data(), jpeg.size(), 1, 0)};
    ASSERT_NE(colour.rec, nullptr);
    EXPECT_EQ(colour.rec->header->bitsPerPixel, 24);
    EXPECT_EQ(colour.rec->header->coloursUsed, 0u);
    // With no palette the palette pointer falls on the first pixel row, which is why the colour
    // count has to be read before the palette is.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(colour.rec->palette), colour.rec->bits);
    // Columns 4 and 28 are well away from the red and blue border at column 16, where lossy coding
    // could mix the two colours.
    const Bgr red = Bgr24At(*colour.rec, 4, 8), blue = Bgr24At(*colour.rec, 28, 8);
    EXPECT_LT(red.b, 20);
    EXPECT_GT(red.r, 235);
    EXPECT_GT(blue.b, 235);
    EXPECT_LT(blue.r, 20);

    JpegOwner grey{ReadJpegMemory(jpeg.data(), jpeg.size(), 1, 1)};
    ASSERT_NE(grey.rec, nullptr);
    EXPECT_EQ(grey.rec->header->bitsPerPixel, 8);
    EXPECT_TRUE(HasGreyRamp(*grey.rec));
    // Luma of pure red is 0.299 x 255, of pure blue 0.114 x 255.
    EXPECT_NEAR(Grey8At(*grey.rec, 4, 8), 76, 6);
    EXPECT_NEAR(Grey8At(*grey.rec, 28, 8), 29, 6);
}

TEST(JpegRead, GreyJpegWithoutGreyFlagIsEightBit) {
    JpegOwner img{nullptr};
    const std::vector<uint8_t> jpeg = HelloJpeg(90);
    // A grey flag of 0 asks for the file's own colours and does not force 24 bits: a one-component
    // file still comes out with 8 bits and the grey ramp.
    img.rec = ReadJpegMemory(jpeg.data(), jpeg.size(), 1, 0);
    ASSERT_NE(img.rec, nullptr);
    EXPECT_EQ(img.rec->header->bitsPerPixel, 8);
    EXPECT_TRUE(HasGreyRamp(*img.rec));
}

TEST(JpegRead, CmykIsScaledToBgrAndTurnedGrey) {
    const int w = 16, h = 8;
    // C, M, Y, K = (0, 255, 255, 200): red scaled by K/255 in the samples as stored.
    std::vector<uint8_t> cmyk;
    for (int i = 0; i < w * h; ++i) cmyk.insert(cmyk.end(), {0, 255, 255, 200});
    const std::vector<uint8_t> jpeg = EncodeJpegFixture(w, h, 4, cmyk, 95);
    JpegOwner img{ReadJpegMemory(jpeg.data(), jpeg.size(), 1, 0)};
    ASSERT_NE(img.rec, nullptr);
    EXPECT_EQ(img.rec->header->bitsPerPixel, 24);
    const Bgr p = Bgr24At(*img.rec, 8, 4);
    // The samples go in reverse order into blue, green and red, scaled by K: the third and second
    // give 255 x 200 / 255 = 200, and the first gives 0.
    EXPECT_NEAR(p.b, 255 * 200 / 255, 4);  // third sample x K / 255
    EXPECT_NEAR(p.g, 255 * 200 / 255, 4);
    EXPECT_NEAR(p.r, 0, 4);
    // Asked for grey, the same picture comes out grey: red 0, green and blue
    // 200 weighed 5:9:2, (9 x 200 + 2 x 200) / 16 = 137.
    JpegOwner grey{ReadJpegMemory(jpeg.data(), jpeg.size(), 1, 1)};
    ASSERT_NE(grey.rec, nullptr);
    ASSERT_EQ(grey.rec->header->bitsPerPixel, 8);
    // The picture is one flat colour, so a pixel in the middle can stand for it without turning
    // the row number round.
    EXPECT_NEAR(grey.rec->bits[4 * DibRowStride(w, 8) + 8], 137, 4);
}

TEST(JpegRead, ScaleDenominatorShrinksTheImage) {
    const std::vector<uint8_t> jpeg = HelloJpeg(90);
    JpegOwner half{ReadJpegMemory(jpeg.data(), jpeg.size(), 2, 1)};
    ASSERT_NE(half.rec, nullptr);
    EXPECT_EQ(half.rec->header->width, 36);
    EXPECT_EQ(half.rec->header->height, 16);
    // A denominator of 0 is refused with null, so it is not a way to ask for full size; that is 1.
    EXPECT_EQ(ReadJpegMemory(jpeg.data(), jpeg.size(), 0, 1), nullptr);
}

TEST(JpegRead, DamagedInputGivesNullAndShortInputIsCompleted) {
    const std::vector<uint8_t> jpeg = HelloJpeg(90);
    EXPECT_EQ(ReadJpegMemory(jpeg.data(), 0, 1, 1), nullptr);
    EXPECT_EQ(ReadJpegMemory(nullptr, 100, 1, 1), nullptr);
    EXPECT_EQ(ReadJpegFile(TempPath("missing.jpg").c_str(), 1, 1), nullptr);

    std::vector<uint8_t> garbage(500, 0x5A);
    EXPECT_EQ(ReadJpegMemory(garbage.data(), garbage.size(), 1, 1), nullptr);
    // Only the start-of-image marker and part of a header.
    EXPECT_EQ(ReadJpegMemory(jpeg.data(), 20, 1, 1), nullptr);

    // Cut inside the entropy-coded data: decoded to full size all the same.
    JpegOwner cut{ReadJpegMemory(jpeg.data(), jpeg.size() * 3 / 4, 1, 1)};
    ASSERT_NE(cut.rec, nullptr);
    EXPECT_EQ(cut.rec->header->width, 72);
    EXPECT_EQ(cut.rec->header->height, 32);
}

// Decoding a span of rows: the picked rows (and the last scanline, the bottom
// row) come out as a whole decode gives them, the others stay zero, and a file
// cut after the span is still told as cut. Spans in the bottom, middle and top
// of a 64 x 160 grey and a 64 x 160 colour picture.
struct JpegSpanCase {
    int components;
    RecordRowSpan span;
};

class JpegRowSpanRead : public ::testing::TestWithParam<JpegSpanCase> {};

TEST_P(JpegRowSpanRead, PickedRowsMatchTheWholeDecode) {
    const JpegSpanCase c = GetParam();
    const int w = 64, h = 160;
    std::vector<uint8_t> pixels(size_t(w) * h * c.components);
    // A checker pattern 4 columns by 3 rows, with an offset per component and a small term that
    // varies with x and y. The largest value is 210 + 14 + 12 = 236, so nothing wraps, and the
    // changing rows make a misplaced one show up.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < c.components; ++k)
                pixels[(size_t(y) * w + x) * c.components + k] =
                    uint8_t(((x / 4 + y / 3) % 2 ? 40 : 210) + 7 * k + (x * y) % 13);
    const std::vector<uint8_t> jpeg = EncodeJpegFixture(w, h, c.components, pixels, 90);
    const std::string path = TempPath("span.jpg");
    WriteAll(path, jpeg);
    auto pick = [](int32_t, int32_t, const void* context) { return *static_cast<const RecordRowSpan*>(context); };

    // Both start at a failure value, so a reader that returned a picture without setting its
    // status would be caught by the kNone checks.
    JpegProblem wholeProblem = JpegProblem::kUnreadable, spanProblem = JpegProblem::kUnreadable;
    DibImage whole = ReadJpegImage(path.c_str(), &wholeProblem);
    DibImage span = ReadJpegImageRows(path.c_str(), pick, &c.span, &spanProblem);
    ASSERT_TRUE(whole);
    ASSERT_TRUE(span);
    EXPECT_EQ(wholeProblem, JpegProblem::kNone);
    EXPECT_EQ(spanProblem, JpegProblem::kNone);
    ASSERT_EQ(span.Height(), h);
    // One byte a pixel for the three-component cases too: these readers return colour files as
    // 8-bit grey.
    const int64_t stride = DibRowStride(w, 8);
    for (int k = 0; k < h; ++k) {
        const uint8_t* a = whole.Record().bits + k * stride;
        const uint8_t* b = span.Record().bits + k * stride;
        // Both ends count, and the last row may lie past the picture: the span 150 to 400 is held
        // against stored rows 150 to 159 of the 160.
        if ((k >= c.span.first && k <= c.span.last) || k == 0)
            ASSERT_EQ(std::memcmp(a, b, size_t(stride)), 0) << "stored row " << k;
        else
            ASSERT_EQ(std::count(b, b + stride, 0), stride) << "stored row " << k;
    }

    // Cut in the lower part of the picture, below a span near the top.
    WriteAll(path, std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + ptrdiff_t(jpeg.size() * 3 / 4)));
    // Stored rows 140 to 159 are the first 20 scanlines of the file, so they come before the cut
    // and the picture is still returned. The status has to say kEndedEarly even though the rows
    // asked for were complete.
    const RecordRowSpan top{h - 20, h - 1};
    DibImage cut = ReadJpegImageRows(path.c_str(), pick, &top, &spanProblem);
    std::remove(path.c_str());
    EXPECT_TRUE(cut);
    EXPECT_EQ(spanProblem, JpegProblem::kEndedEarly);
}

INSTANTIATE_TEST_SUITE_P(Spans, JpegRowSpanRead,
                         ::testing::Values(JpegSpanCase{1, {0, 30}}, JpegSpanCase{1, {57, 101}},
                                           JpegSpanCase{1, {140, 159}}, JpegSpanCase{3, {57, 101}},
                                           JpegSpanCase{3, {150, 400}}));

// Grey pictures, and colour pictures read as grey, come out as libjpeg's own
// grey decode gives them, sample for sample, in rows padded with zeros (61
// columns: three padding bytes a row), whole and for a span of rows.
TEST(JpegRead, GreyRowsAreLibjpegsGreySamples) {
    const int w = 61, h = 40;
    for (int components : {1, 3}) {
        SCOPED_TRACE(testing::Message() << components << " components");
        std::vector<uint8_t> pixels(size_t(w) * h * components);
        // An uneven pattern that stays below 251. Neighbouring samples differ strongly, so a
        // shifted column or a swapped row would not match by chance.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i * 37 + i / 7) % 251);
        const std::vector<uint8_t> jpeg = EncodeJpegFixture(w, h, components, pixels, 85);

        // The reference: libjpeg asked for grey, top-down rows.
        std::vector<uint8_t> reference(size_t(w) * h);
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr jerr;
        cinfo.err = jpeg_std_error(&jerr);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
        ASSERT_EQ(jpeg_read_header(&cinfo, TRUE), JPEG_HEADER_OK);
        // Has to stand between these two calls: jpeg_read_header fills in a default output colour
        // space, and jpeg_start_decompress fixes the one in force.
        cinfo.out_color_space = JCS_GRAYSCALE;
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = reference.data() + size_t(cinfo.output_scanline) * w;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);

        const std::string path = TempPath("grey_rows.jpg");
        WriteAll(path, jpeg);
        const RecordRowSpan middle{10, 29};
        auto pick = [](int32_t, int32_t, const void* context) { return *static_cast<const RecordRowSpan*>(context); };
        JpegProblem problem = JpegProblem::kUnreadable;
        DibImage whole = ReadJpegImage(path.c_str(), &problem);
        EXPECT_EQ(problem, JpegProblem::kNone);
        DibImage span = ReadJpegImageRows(path.c_str(), pick, &middle, &problem);
        EXPECT_EQ(problem, JpegProblem::kNone);
        std::remove(path.c_str());
        ASSERT_TRUE(whole);
        ASSERT_TRUE(span);
        const int64_t stride = DibRowStride(w, 8);
        // 61 columns are rounded up to 64, which gives the padding checks below three bytes a row
        // to look at.
        ASSERT_EQ(stride, 64);
        for (int k = 0; k < h; ++k) {
            const uint8_t* expected = reference.data() + size_t(h - 1 - k) * w;  // stored rows are bottom-up
            const uint8_t* a = whole.Record().bits + k * stride;
            EXPECT_EQ(std::memcmp(a, expected, size_t(w)), 0) << "stored row " << k;
            EXPECT_EQ(std::count(a + w, a + stride, 0), stride - w) << "stored row " << k;
            // Row 0 is compared although it lies outside the span, because it is the last scanline
            // and comes out decoded as well. The other rows outside 10 to 29 are not looked at
            // here.
            if ((k >= middle.first && k <= middle.last) || k == 0) {
                const uint8_t* b = span.Record().bits + k * stride;
                EXPECT_EQ(std::memcmp(b, expected, size_t(w)), 0) << "span, stored row " << k;
                EXPECT_EQ(std::count(b + w, b + stride, 0), stride - w) << "span, stored row " << k;
            }
        }
    }
}

// Sets the frame's height and width in the first start-of-frame marker.
void PatchFrameSize(std::vector<uint8_t>& jpeg, uint16_t width, uint16_t height) {
    // Starts behind the two-byte start-of-image marker. The bound keeps i + 8, the last byte
    // patched, inside the vector.
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            // Counted from the marker's FF, two marker bytes, two length bytes and one precision
            // byte come first, then height before width, high byte first: 20000 is stored as 4E
            // 20.
            jpeg[i + 5] = uint8_t(height >> 8);
            jpeg[i + 6] = uint8_t(height);
            jpeg[i + 7] = uint8_t(width >> 8);
            jpeg[i + 8] = uint8_t(width);
            return;
        }
    FAIL() << "no start-of-frame marker";
}

TEST(JpegRead, OversizedFrameIsRefusedBeforeAllocation) {
    std::vector<uint8_t> jpeg = HelloJpeg(90);
    PatchFrameSize(jpeg, 20000, 20000);  // 400 million pixels
    EXPECT_EQ(ReadJpegMemory(jpeg.data(), jpeg.size(), 1, 1), nullptr);
    EXPECT_EQ(ReadJpegMemory(jpeg.data(), jpeg.size(), 1, 0), nullptr);
    // Scaled down to within the limit, the header alone is still refused.
    EXPECT_EQ(ReadJpegMemory(jpeg.data(), jpeg.size(), 8, 1), nullptr);
}

// A progressive file is refused before decoding when its bytes cannot give
// every 8 x 8 block the one bit its DC code needs; real pictures, even blank
// ones, carry several bits per block.
TEST(JpegRead, ProgressiveFileTooShortForItsBlocksIsRefusedAsEndedEarly) {
    const ts::GreyImage blank(4000, 4000, 255);  // 250,000 blocks
    const ts::GreyImage word = ts::TightWord("translate", 32, 12);
    ASSERT_GT(word.width, 0) << "DejaVuSans.ttf is not installed";
    const ts::Bytes progressive = ts::ProgressiveJpeg(word);
    struct Case {
        const char* name;
        ts::Bytes bytes;
        int width;  // 0: refused
        JpegProblem problem;
    };
    // One bit a block sets the least size. 10000 x 10000 is 1250 x 1250 blocks, which need about
    // 195 KB, far more than 42 KB however many scans repeat. 3000 x 3000 needs about 17.6 KB. The
    // blank 4000 x 4000 picture must still pass, so the rule may not turn away large plain pages.
    const std::vector<Case> cases = {
        {"blank progressive", ts::ProgressiveJpeg(blank), 4000, JpegProblem::kNone},
        {"word progressive", progressive, word.width, JpegProblem::kNone},
        // 80 scans in about 42 KB claiming 1,562,500 blocks.
        {"claims 10000", ts::WithClaimedSize(ts::WithLastScanRepeated(progressive, 80), 10000, 10000), 0,
         JpegProblem::kEndedEarly},
        // The word's own bytes claiming 3000 x 3000 (140,625 blocks).
        {"claims 3000", ts::WithClaimedSize(progressive, 3000, 3000), 0, JpegProblem::kEndedEarly},
    };
    for (const Case& c : cases) {
        const std::string path = TempPath("progressive.jpg");
        ASSERT_TRUE(ts::WriteFileBytes(path, c.bytes));
        // The memory and file readers must agree on the picture and on the reported problem for
        // the same bytes.
        for (bool fromFile : {false, true}) {
            JpegProblem problem = JpegProblem::kNone;
            const DibImage img = fromFile ? ReadJpegImage(path.c_str(), &problem)
                                          : ReadJpegImageMemory(c.bytes.data(), c.bytes.size(), &problem);
            EXPECT_EQ(bool(img), c.width > 0) << c.name << (fromFile ? " (file)" : " (memory)");
            if (img) {
                EXPECT_EQ(img.Width(), c.width) << c.name;
            }
            EXPECT_EQ(problem, c.problem) << c.name << (fromFile ? " (file)" : " (memory)");
        }
        std::remove(path.c_str());
    }
}

TEST(JpegRead, IntoCallersRecord) {
    const std::vector<uint8_t> jpeg = HelloJpeg(90);
    DibImage rec;
    void* block = ReadJpegMemoryInto(rec.Mutable(), jpeg.data(), jpeg.size(), 1, 1);
    ASSERT_NE(block, nullptr);
    // The returned block is the address of the header, and the record's pointers lead into it. It
    // is released through the DibImage that owns the record and must not be freed separately.
    EXPECT_EQ(block, rec.Record().header);
    EXPECT_EQ(rec.Record().header->bitsPerPixel, 8);
    // A refused decode leaves the caller's record as it was, here with a null header, so there is
    // nothing to release afterwards.
    BITMAPPTR untouched;
    EXPECT_EQ(ReadJpegMemoryInto(&untouched, jpeg.data(), 10, 1, 1), nullptr);
    EXPECT_EQ(untouched.header, nullptr);
}

// ---------------------------------------------------------------------------
// JPEG writing
// ---------------------------------------------------------------------------

TEST(JpegWrite, GreyAndColourRoundTripThroughFileAndMemory) {
    const ts::GreyImage hello = HelloImage();
    for (int bpp : {8, 24}) {
        DibImage src{bpp == 8 ? ts::GreyToDib8(hello) : ts::GreyToDib24(hello)};
        const std::string path = TempPath("written.jpg");
        ASSERT_EQ(WriteJpegFile(src.Record().header, path.c_str()), 1) << bpp;
        std::vector<uint8_t> buffer(64 * 1024);
        const size_t n = WriteJpegMemory(src.Record().header, buffer.data(), buffer.size());
        ASSERT_GT(n, 0u) << bpp;
        buffer.resize(n);
        // The file writer and the memory writer must produce the same stream, byte for byte.
        EXPECT_EQ(ReadAll(path), buffer) << bpp;
        std::remove(path.c_str());

        JpegOwner back{ReadJpegMemory(buffer.data(), buffer.size(), 1, 0)};
        ASSERT_NE(back.rec, nullptr);
        // Read back without the grey flag, the depth shows what was stored: an 8-bit image is
        // written with one component and a 24-bit one in colour.
        EXPECT_EQ(back.rec->header->bitsPerPixel, bpp);
        JpegOwner grey{ReadJpegMemory(buffer.data(), buffer.size(), 1, 1)};
        ASSERT_NE(grey.rec, nullptr);
        // The limit is wider than the 3 levels in the reading test, because here the writer sets
        // its own quality and the 24-bit image also passes through a colour conversion.
        EXPECT_LT(MeanAbsoluteError(ts::DibToGrey(*grey.rec), hello), 6.0) << bpp;
    }
}

TEST(JpegWrite, ColourChannelsKeepTheirOrder) {
    const int w = 32, h = 16;
    const std::vector<uint8_t> rgb = RedBlueRgb(w, h);
    BITMAPPTR rec;
    ASSERT_TRUE(CreateDib(&rec, w, h, 24, 300, 300));
    // Takes over the block, so it is released when the test ends. The plain rec stays in use below
    // as a view of the same memory and must not be freed itself.
    DibImage owner{rec};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The source is top-down RGB without padding, the record bottom-up BGR with padded
            // rows, so both the row number and the order of the three bytes are turned round.
            uint8_t* p = rec.bits + (h - 1 - y) * DibRowStride(w, 24) + 3 * x;
            const uint8_t* s = &rgb[(size_t(y) * w + x) * 3];
            p[0] = s[2];
            p[1] = s[1];
            p[2] = s[0];
        }
    std::vector<uint8_t> buffer(16 * 1024);
    const size_t n = WriteJpegMemory(rec.header, buffer.data(), buffer.size());
    ASSERT_GT(n, 0u);
    JpegOwner back{ReadJpegMemory(buffer.data(), n, 1, 0)};
    ASSERT_NE(back.rec, nullptr);
    // Left must still be red and right blue. If the writer passed BGR on as RGB, the two halves
    // would change places and these checks would fail.
    EXPECT_GT(Bgr24At(*back.rec, 4, 8).r, 200);
    EXPECT_LT(Bgr24At(*back.rec, 4, 8).b, 60);
    EXPECT_GT(Bgr24At(*back.rec, 28, 8).b, 200);
}

TEST(JpegWrite, MemoryWriterNeverPassesItsCapacity) {
    // Noise makes the stream span several of the writer's 4 KiB blocks.
    ts::GreyImage noisy = ts::RenderTextImage("hello", ts::FindFont("DejaVuSans.ttf"), 24, 160, 96, 8, 30);
    ts::AddNoise(noisy, 40.0);
    DibImage src{ts::GreyToDib8(noisy)};
    std::vector<uint8_t> roomy(256 * 1024);
    const size_t needed = WriteJpegMemory(src.Record().header, roomy.data(), roomy.size());
    // The stream has to be longer than one 4096-byte block, otherwise the capacities 4095 and 4096
    // below would not test a buffer that runs out part way.
    ASSERT_GT(needed, 4096u);

    constexpr size_t kGuard = 64;
    for (size_t capacity : {size_t(0), size_t(10), size_t(4095), size_t(4096), size_t(8192), needed - 1, needed,
                            needed + 1}) {
        // The 64 extra bytes hold a known pattern and are not included in the capacity passed on.
        // They also give capacity 0 a real buffer, so that case is refused for its size and not
        // for a null pointer.
        std::vector<uint8_t> buffer(capacity + kGuard, 0xA5);
        const size_t n = WriteJpegMemory(src.Record().header, buffer.data(), capacity);
        // All or nothing: one byte short gives 0 and not a cut length, and an exact fit succeeds.
        // What lies below the capacity after a refusal is not checked, so callers must go by the
        // count.
        EXPECT_EQ(n, capacity >= needed ? needed : 0u) << capacity;
        for (size_t i = capacity; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xA5) << capacity;
        if (n) {
            EXPECT_EQ(0, std::memcmp(buffer.data(), roomy.data(), n));
        }
    }
    EXPECT_EQ(WriteJpegMemory(src.Record().header, nullptr, 100), 0u);
    EXPECT_EQ(WriteJpegMemory(nullptr, roomy.data(), roomy.size()), 0u);
}

TEST(JpegWrite, RefusesImagesItCannotEncode) {
    const ts::GreyImage hello = HelloImage();
    DibImage oneBit{ts::GreyToDib1(hello)};
    DibImage tinted{ts::GreyToDib8(hello)};
    // One entry off the ramp (red 200, green and blue 7) is enough: the pixel values would no
    // longer be the grey levels they stand for, so the image is refused although it has 8 bits.
    tinted.Record().palette[7].red = 200;
    DibImage sixteen;
    ASSERT_TRUE(CreateDib(sixteen.Mutable(), 20, 10, 16, 300, 300));
    DibImage thirtyTwo;
    ASSERT_TRUE(CreateDib(thirtyTwo.Mutable(), 20, 10, 32, 300, 300));
    const std::string path = TempPath("refused.jpg");
    std::vector<uint8_t> buffer(64 * 1024);
    for (const DibImage* img : {&oneBit, &tinted, &sixteen, &thirtyTwo}) {
        EXPECT_EQ(WriteJpegFile(img->Record().header, path.c_str()), 0) << img->Record().header->bitsPerPixel;
        // A refusal must come before the output file is created, so no empty file is left under
        // that name.
        EXPECT_FALSE(FileExists(path));
        EXPECT_EQ(WriteJpegMemory(img->Record().header, buffer.data(), buffer.size()), 0u);
    }
    EXPECT_EQ(WriteJpegFile(nullptr, path.c_str()), 0);
    DibImage grey{ts::GreyToDib8(hello)};
    EXPECT_EQ(WriteJpegFile(grey.Record().header, TempPath("no_such_dir/x.jpg").c_str()), 0);
    if (FileExists("/dev/full")) {
        EXPECT_EQ(WriteJpegFile(grey.Record().header, "/dev/full"), 0);
        EXPECT_TRUE(FileExists("/dev/full"));
    }
}

// ---------------------------------------------------------------------------
// Small helpers
// ---------------------------------------------------------------------------

TEST(ImageFileHelpers, IdentityGreyPaletteAndRedBlueSwap) {
    const ts::GreyImage hello = HelloImage();
    DibImage grey{ts::GreyToDib8(hello)};
    EXPECT_EQ(IsIdentityGreyPalette(grey.Record().header, grey.Record().header), 1);
    DibImage oneBit{ts::GreyToDib1(hello)};
    EXPECT_EQ(IsIdentityGreyPalette(oneBit.Record().header, oneBit.Record().header), 0);
    DibHeader noPalette = *grey.Record().header;
    noPalette.coloursUsed = 0;
    // The palette is untouched and the first header still counts 256 colours, so this result shows
    // that the colour count is taken from the second argument.
    EXPECT_EQ(IsIdentityGreyPalette(grey.Record().header, &noPalette), 0);
    EXPECT_EQ(IsIdentityGreyPalette(nullptr, grey.Record().header), 0);

    // A zeroed header claims no palette colours, so the row is treated as pixel triples and
    // swapped.
    DibHeader rgb{};
    uint8_t row[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The pixels start at bytes 0 and 3. A third would start at byte 6 and run past the limit, so
    // bytes 6 and 7 keep their values 7 and 8.
    SwapRedBlueInRow(row, 8, &rgb, 7);  // two whole pixels within the 7-byte limit
    EXPECT_EQ(std::vector<uint8_t>(row, row + 8), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4, 7, 8}));
    SwapRedBlueInRow(row, 8, grey.Record().header, 8);  // a palette image is left alone
    // Still 3 from the first swap; a second swap would have turned it back to 1.
    EXPECT_EQ(row[0], 3);
    // Null must be accepted and do nothing, so callers need no test of their own before releasing.
    FreeIfAny(nullptr);
}

}  // namespace
