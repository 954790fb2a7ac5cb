// The bridge's word services: the base form of a word and the prediction of
// words from a prefix, each one engine call under the bridge lock.
//
// Notes
//  1. Both outputs are cleared before the call and read only inside their
//     size, whatever the engine wrote: the base form up to its first 0 unit
//     (or the end of the 1,024 units), the predictions record by record
//     while a whole record fits.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <mutex>
#include <vector>

#include "app/ocr/kd_ocr_controller.h"
#include "engine/api/word_entries.h"

namespace lexiscope::ocr {
namespace {

// Bytes the bridge gives the engine per asked prediction.
constexpr int64_t kPredictionBytes = 60;
constexpr int64_t kPredictionUnits = kPredictionBytes / 2;
// The engine takes the count as a signed 16-bit value.
constexpr int64_t kMaxPredictionCount = std::numeric_limits<int16_t>::max();

}  // namespace

std::optional<std::string> KDOCRController::prototypeWordFromString(const std::string& word, ModeMask mask) {
    const std::optional<std::vector<uint16_t>> units = Utf8ToEngineUnits(word);
    if (!units) return std::nullopt;
    std::vector<uint16_t> out(api::kPrototypeWordUnits, 0);
    int32_t status;
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        status = api::GetPrototypeWordForMode(mask, units->data(), out.data());
    }
    if (status < 1) return std::nullopt;
    const size_t length = size_t(std::find(out.begin(), out.end(), uint16_t(0)) - out.begin());
    return Utf16UnitsToUtf8(out.data(), length);
}

std::optional<std::vector<std::string>> KDOCRController::prefixStringWithString(const std::string& prefix,
                                                                                ModeMask mask,
                                                                                int64_t maxPredictionCount) {
    if (maxPredictionCount < 1) return std::nullopt;
    const int64_t count = std::min(maxPredictionCount, kMaxPredictionCount);
    const std::optional<std::vector<uint16_t>> units = Utf8ToEngineUnits(prefix);
    if (!units) return std::nullopt;
    std::vector<uint16_t> out(size_t(count * kPredictionUnits), 0);
    int32_t status;
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        status = api::PredictWordPrefix(mask, units->data(), out.data(), int16_t(count));
    }
    if (status < 0) return std::nullopt;
    std::vector<std::string> words;
    size_t pos = 0;
    while (pos < out.size() && words.size() < size_t(count)) {
        const size_t n = out[pos];
        if (n == 0 || n > out.size() - pos - 1) break;
        words.push_back(Utf16UnitsToUtf8(&out[pos + 1], n));
        pos += 1 + n;
    }
    return words;
}

}  // namespace lexiscope::ocr
