// Scripted model sets for the classifier's users under test (suites and fuzz
// targets alike): every glyph projects to the origin, so each class lies at a
// distance the caller chooses whatever the glyph. Free of the test framework.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/alphabetic/classifier.h"
#include "engine/alphabetic/instances.h"
#include "engine/alphabetic/model_set.h"

namespace lexiscope::alphabetic::testing {

// Step of the scripted models' dequantisation table: a class whose prototype
// bytes all hold level p lies at distance p x kScriptedStep from every glyph.
constexpr int kScriptedStep = 10;

// A model set of `classes` classes whose projection is zero, so that every
// glyph projects to the origin and class c lies at distance level(c) x 10.
inline std::vector<uint8_t> ScriptedModelBytes(int classes, uint8_t shift, const std::function<int(int)>& level) {
    ModelSet m;
    ShapeModelSet(m, shift, std::vector<uint8_t>(static_cast<size_t>(classes), 1));
    for (int c = 0; c < classes; ++c) {
        std::memset(m.prototypes.data() + m.prototypeOffsets[c], level(c), kProjectedDimensions);
    }
    for (int i = 0; i < kDequantLevels; ++i) m.dequant[i] = static_cast<int16_t>(kScriptedStep * i);
    return SerializeModelSet(m);
}

// Loads scripted model sets into an instance (both sets where it has two);
// returns what the loader answered.
inline ModelError LoadScriptedModels(InstanceId id, const std::function<int(int)>& level,
                                     const std::function<int(int)>& secondLevel) {
    const InstanceTraits& t = TraitsOf(id);
    const std::vector<uint8_t> first = ScriptedModelBytes(t.primary.classCount, t.primary.projectionShift, level);
    std::vector<uint8_t> second;
    if (t.second.classCount > 0) second = ScriptedModelBytes(t.second.classCount, t.second.projectionShift, secondLevel);
    return LoadInstanceModelSets(id, first.data(), first.size(), second.empty() ? nullptr : second.data(),
                                 second.size());
}

}  // namespace lexiscope::alphabetic::testing
