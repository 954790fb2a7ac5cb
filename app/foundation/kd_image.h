// KDImage: the application's image. A picture held as 8-bit RGBA pixels with
// premultiplied alpha, rows top-down, plus a size in points (equal to the
// pixel size for every image made from pixels here). The operations give the
// application its pixel size, crops in pixel coordinates, turns by degrees
// with optional scaling to a longest side, the raw bottom-up RGBA bytes the
// OCR engine reads, PNG and JPEG encodings (libpng, libjpeg-turbo), a
// brightness and contrast table, and images decoded from data (PNG, JPEG,
// uncompressed BMP) or made from a colour.
//
//   KDImage::imageWithData, imageWithPixels, imageWithColor        making images
//   actualSize, size, pixel access                                  sizes
//   sizeRotatedByDegrees, imageRotatedByDegrees, imageRotatedByRadians,
//   imageScalingMaxLength, imageByAdjustOrientationWithMaxLength    turns and scales
//   imageCroppedByRect, imageInRect                                 crops
//   dataOfRGBA, pngRepresentation, jpegRepresentationWithCompressQuality  encodings
//   imageAdjustWithBrightness                                       colour table
//   bytesPerRowWithWidth                                            row length of a bitmap
//
// Notes
//  1. Drawing resamples bilinearly at pixel centres in premultiplied space, so
//     a quarter turn or a crop copies pixels exactly.
//  2. Decoders distrust their input: sizes are checked against the bytes
//     given, computed in 64 bits and capped at kMaxImagePixels; every codec's
//     state is released on every path.
//  3. An operation that "returns the receiver" hands back the same shared
//     object, so callers can compare pointers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lexiscope::platform {
class Bundle;
}

namespace lexiscope::foundation {

struct KDSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const KDSize&, const KDSize&) = default;
};

struct KDPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const KDPoint&, const KDPoint&) = default;
};

struct KDRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const KDRect&, const KDRect&) = default;
    bool isEmpty() const { return !(width > 0) || !(height > 0); }
    // Left and top edges inside, right and bottom edges outside.
    bool containsPoint(KDPoint p) const {
        return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height;
    }
};

// Edge insets of a stretchable image, in points.
struct KDEdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    friend bool operator==(const KDEdgeInsets&, const KDEdgeInsets&) = default;
};

// Largest image (width x height) any decoder or canvas accepts.
inline constexpr int64_t kMaxImagePixels = int64_t(1) << 28;

class KDImage;
using KDImageRef = std::shared_ptr<const KDImage>;

class KDImage : public std::enable_shared_from_this<KDImage> {
public:
    // One pixel as stored: premultiplied R, G, B, A.
    struct Pixel {
        uint8_t r, g, b, a;
    };

    // An image over `rgba` (width x height x 4 bytes, rows top-down,
    // premultiplied), its point size equal to its pixel size; null for a bad
    // size or a byte count that does not match.
    static KDImageRef imageWithPixels(int width, int height, std::vector<uint8_t> rgba);
    // The same with a point size of its own (a picture drawn at a scale factor).
    static KDImageRef imageWithPixels(int width, int height, std::vector<uint8_t> rgba, KDSize pointSize);
    // A picture decoded from PNG, JPEG or uncompressed BMP bytes (any
    // orientation tag ignored); null when the bytes are none of them or damaged.
    static KDImageRef imageWithData(const std::vector<uint8_t>& data);
    // A 1 x 1 image of an opaque-or-not colour (components 0..1).
    static KDImageRef imageWithColor(double red, double green, double blue, double alpha);

    // The 1 x 1 colour image stretched to `size` (imageExpandedWithFixedCornerCap with cap 0).
    static KDImageRef imageWithColor(double red, double green, double blue, double alpha, KDSize size);
    // A picture from the bundle's resources: "name" is "name.png", "name.type"
    // that resource; null for more dots, no such resource or a damaged file.
    static KDImageRef imageWithName(const std::string& name, const platform::Bundle& bundle);
    static KDImageRef imageWithName(const std::string& name);
    // "CapInsetsTop", "CapInsetsLeft", "CapInsetsBottom", "CapInsetsRight" of
    // the property-list resource `name` (each as a 32-bit float); all 0 when
    // the name, the file or any key is missing.
    static KDEdgeInsets capInsetsForImageName(const std::optional<std::string>& name, const platform::Bundle& bundle);
    static KDEdgeInsets capInsetsForImageName(const std::optional<std::string>& name);

    // ((width x bitCount + 31) >> 5) x 4: a row padded to a multiple of 4 bytes.
    static uint64_t bytesPerRowWithWidth(uint64_t width, uint64_t bitCount);

    int pixelsWide() const { return width_; }
    int pixelsHigh() const { return height_; }
    // The point size.
    KDSize size() const { return pointSize_; }
    // The pixel size (every image here has its pixels).
    KDSize actualSize() const { return KDSize{double(width_), double(height_)}; }
    // Top-down premultiplied RGBA rows, width x 4 bytes each.
    const std::vector<uint8_t>& pixels() const { return rgba_; }
    Pixel pixelAt(int x, int y) const;  // (0, 0) is the top-left pixel

    // Size of the picture turned by `degrees` and fitted into `box`
    // ((0, 0): the larger side squared); both sides floored.
    KDSize sizeRotatedByDegrees(double degrees, KDSize box) const;
    // The same with a square box of side `maxLength` (0: the natural size).
    KDSize sizeRotatedByDegrees(double degrees, double maxLength) const;

    // The picture turned about its centre (positive degrees clockwise as
    // displayed) into a canvas of sizeRotatedByDegrees(degrees, maxLength);
    // the receiver itself when the size is unchanged and the whole degrees are
    // a multiple of 360; null when no canvas can be made.
    KDImageRef imageRotatedByDegrees(double degrees, double maxLength) const;
    KDImageRef imageRotatedByDegrees(double degrees) const { return imageRotatedByDegrees(degrees, 0); }
    KDImageRef imageRotatedByRadians(double radians) const;
    KDImageRef imageScalingMaxLength(double maxLength) const { return imageRotatedByDegrees(0, maxLength); }
    // Redrawn so that its longer side is at most maxLength (0 keeps the size;
    // the shorter side scaled and truncated); the receiver when no canvas can be made.
    KDImageRef imageByAdjustOrientationWithMaxLength(int64_t maxLength) const;

    // The whole picture redrawn into a canvas of width x height pixels; null
    // for a size of 0 or beyond kMaxImagePixels.
    KDImageRef imageDrawnAtPixelSize(int width, int height) const { return drawTurned(width, height, 0); }

    // The part inside `rect` (pixels, origin top left; made integral and
    // clipped to the picture), after re-rendering at the whole pixel size;
    // null when the cut is empty.
    KDImageRef imageCroppedByRect(KDRect rect) const;
    // The same cut without re-rendering.
    KDImageRef imageInRect(KDRect rect) const;

    // The engine's pixel bytes: R, G, B, A premultiplied, rows of width x 4
    // bytes, bottom row first; nullopt for an empty image.
    std::optional<std::vector<uint8_t>> dataOfRGBA() const;
    // PNG bytes (8-bit RGBA, not interlaced, alpha not premultiplied); nullopt on failure.
    std::optional<std::vector<uint8_t>> pngRepresentation() const;
    // JPEG bytes at quality factor 0..1 (the colour as stored, alpha dropped); nullopt on failure.
    std::optional<std::vector<uint8_t>> jpegRepresentationWithCompressQuality(double quality) const;

    // Three-part horizontal stretch to `newWidth`: the caps keep their width,
    // the middle stretches. Null for caps wider than either picture.
    KDImageRef imageHorzExpandedWithLeftCap(int64_t leftCap, int64_t rightCap, int64_t newWidth) const;
    // Nine-part stretch to `newSize`: corners of cap x cap keep their size,
    // edges stretch along their length, the centre both ways. Null for a cap
    // larger than half of either picture.
    KDImageRef imageExpandedWithFixedCornerCap(int64_t cap, KDSize newSize) const;

    // Every colour byte mapped through the brightness / contrast table (see
    // the source); the picture travels through a 24-bit engine image record.
    // Null when the record cannot be made.
    KDImageRef imageAdjustWithBrightness(int brightness, int contrast) const;

    // Private: use the factories.
    KDImage(int width, int height, std::vector<uint8_t> rgba, KDSize pointSize);

private:
    KDImageRef drawTurned(int canvasWidth, int canvasHeight, double degrees) const;

    int width_;
    int height_;
    std::vector<uint8_t> rgba_;
    KDSize pointSize_;
};

}  // namespace lexiscope::foundation
