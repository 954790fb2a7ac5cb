// Worse pictures of rendered text, the same on every machine: a further blur,
// a small rotation, salt-and-pepper specks and a low JPEG quality, as the
// degraded point sets and the degraded line tests use them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/render/render.h"

namespace lexiscope::testsupport {

// SplitMix64: a small generator whose sequence is the same on every machine.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Integer in [lo, hi].
    int Between(int lo, int hi) { return lo + int(Next() % uint64_t(hi - lo + 1)); }
    // Real in [lo, hi).
    double Real(double lo, double hi) { return lo + (hi - lo) * double(Next() >> 11) / double(1ULL << 53); }

private:
    uint64_t state_;
};

constexpr double kDegradeMaxDegrees = 2.0;
constexpr int kDegradeBlurRadius = 1;
constexpr int kSpeckPerThousand = 5;  // pixels turned white or black, per thousand
constexpr int kDegradedJpegQuality = 60;

// Seed of one picture's degradation, from its name (FNV-1a).
uint64_t NameSeed(const std::string& name);

// Degrades a grey image in place: a box blur of kDegradeBlurRadius, a
// rotation about the centre by a seeded angle within +-kDegradeMaxDegrees
// (corners filled with fill), then kSpeckPerThousand per thousand pixels
// turned black or white. (x, y), when given, follows the rotation.
void Degrade(GreyImage& image, uint8_t fill, uint64_t seed, int* x = nullptr, int* y = nullptr);

// JPEG bytes of rows top-down with 1 (grey) or 3 (RGB) components per pixel
// at the given quality; false when libjpeg fails.
bool EncodeJpeg(const std::vector<uint8_t>& pixels, int width, int height, int components, int quality,
                std::vector<uint8_t>& out);

// The same written to a file; false when it cannot be written.
bool WriteJpegQuality(const std::vector<uint8_t>& pixels, int width, int height, int components, int quality,
                      const std::string& path);

}  // namespace lexiscope::testsupport
