// libFuzzer target for the classifier's model-set reader. The input is laid
// over a valid four-class model file (so header, counts and tables are all
// reachable without a large seed), parsed, and an accepted set is used for a
// full match so any offset it got wrong shows up under AddressSanitizer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/alphabetic/classifier.h"
#include "engine/alphabetic/model_set.h"

using namespace lexiscope::alphabetic;

namespace {

std::vector<uint8_t> TemplateFile() {
    ModelSet m;
    ShapeModelSet(m, 7, {1, 2, 3, 4});
    for (int i = 0; i < kDequantLevels; ++i) m.dequant[i] = static_cast<int16_t>((i - 128) * 50);
    for (size_t i = 0; i < m.prototypes.size(); ++i) m.prototypes[i] = static_cast<uint8_t>(i * 37);
    return SerializeModelSet(m);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> base = TemplateFile();
    std::vector<uint8_t> bytes = base;
    for (size_t i = 0; i < size; ++i) {
        if (i < bytes.size()) {
            bytes[i] = data[i];
        } else {
            bytes.push_back(data[i]);
        }
    }
    // Inputs starting with 0xFF are taken as they are (short files, truncation).
    if (size > 0 && data[0] == 0xFF) bytes.assign(data + 1, data + size);
    ModelSet model;
    if (ParseModelSet(bytes.data(), bytes.size(), model) != ModelError::kOk) return 0;
    ClassifierParams params = MakeClassifierParams(model);
    uint8_t features[kFeatureLength];
    for (int i = 0; i < kFeatureLength; ++i) features[i] = static_cast<uint8_t>(i);
    std::vector<uint16_t> classes(static_cast<size_t>(model.classCount));
    for (size_t c = 0; c < classes.size(); ++c) classes[c] = static_cast<uint16_t>(c);
    MatchPrototypes(params, features, classes.data(), static_cast<int16_t>(classes.size() > 32767 ? 32767 : classes.size()));
    MatchAllClasses(params, features);
    return 0;
}
