// DibImage: the one owning holder of an engine image record. Every image
// reader returns one (BMP and JPEG alike) and the roads pass them on by move;
// the block (header, palette and rows in one allocation) is released when the
// holder goes, so each early return releases what the call read.
#pragma once

#include <utility>

#include "engine/base/bitmap.h"
#include "engine/base/dib.h"

namespace lexiscope::base {

class DibImage {
public:
    DibImage() = default;
    // Takes over a record whose block was allocated with malloc (FreeDib releases it).
    explicit DibImage(BITMAPPTR adopted) : record_(adopted) {}
    DibImage(const DibImage&) = delete;
    DibImage& operator=(const DibImage&) = delete;
    DibImage(DibImage&& other) noexcept : record_(other.Release()) {}
    DibImage& operator=(DibImage&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    ~DibImage() { FreeDib(&record_); }

    explicit operator bool() const { return record_.header != nullptr; }
    const BITMAPPTR& Record() const { return record_; }
    BITMAPPTR* Mutable() { return &record_; }
    int Width() const { return record_.header ? record_.header->width : 0; }
    int Height() const { return record_.header ? record_.header->height : 0; }
    int BitsPerPixel() const { return record_.header ? record_.header->bitsPerPixel : 0; }

    // Frees the image held and takes over adopted.
    void Reset(BITMAPPTR adopted = BITMAPPTR{}) {
        FreeDib(&record_);
        record_ = adopted;
    }
    // Hands the record to the caller, who then frees it with FreeDib.
    BITMAPPTR Release() { return std::exchange(record_, BITMAPPTR{}); }

private:
    BITMAPPTR record_{};
};

}  // namespace lexiscope::base

namespace lexiscope::base {

// Brings an image read from a file to what the point road reads, in place:
// 4- and 16-bit pixels and 8-bit palettes other than the grey ramp become 8-bit
// grey through the palette (16 bits: 5-5-5, or 5-6-5 with bit fields); a 1-bit
// image gets a black-then-white palette with the darker colour as clear bits
// (one colour twice: all paper). False when the depth is not read or memory
// runs out (the image is then left as it was).
bool NormaliseForPointRoad(DibImage& image);

}  // namespace lexiscope::base
