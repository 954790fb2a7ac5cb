// The dictionary engines as classes the lookup controller finds at run time:
// an engine type number names a class, and a class is looked up by name, so
// a type whose class is not built into this program has no engine.
//
//   EngineClass                    one engine class: its shared instance and the protocols it adopts
//   RegisterEngineClass,
//   UnregisterEngineClass          add or take out a class of the table (tests add fakes)
//   EngineClassNamed               the class of a name, or null
//   RegisteredEngineClassNames     the type -> class-name table (types 1-12)
//   TextToSpeechControllerDelegate what a speech engine reports to its caller
//
// Notes:
//  1. The protocol entry points are plain functions (class operations of the
//     engine): an empty function means the class does not adopt the protocol.
//  2. The class table is process-wide and guarded by a lock; a looked-up
//     class is a shared copy, so a class taken out while a lookup runs stays
//     alive for that lookup.
//  3. The built-in classes are entered the first time the table is used
//     (BuiltInEngineClasses, engine_classes.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dictionary/base_dictionary_translation_engine.h"
#include "app/dictionary/dictionary_models.h"
#include "app/foundation/kd_error.h"

namespace lexiscope::dictionary {

// Engine type numbers (DictionaryEngineType; 0: no engine).
inline constexpr DictionaryEngineType kEngineTypeUnknown = 0;
inline constexpr DictionaryEngineType kEngineTypeBing = 1;
inline constexpr DictionaryEngineType kEngineTypeGoogle = 2;
inline constexpr DictionaryEngineType kEngineTypeYahoo = 3;
inline constexpr DictionaryEngineType kEngineTypeBaidu = 4;
inline constexpr DictionaryEngineType kEngineTypeDrEye = 5;
inline constexpr DictionaryEngineType kEngineTypeKandrel = 6;
inline constexpr DictionaryEngineType kEngineTypeTranStar = 7;
inline constexpr DictionaryEngineType kEngineTypeCollins = 8;
inline constexpr DictionaryEngineType kEngineTypeDefaultOnline = 9;
inline constexpr DictionaryEngineType kEngineTypeStarDict = 10;
inline constexpr DictionaryEngineType kEngineTypeLingoes = 11;
inline constexpr DictionaryEngineType kEngineTypeAppleTextToSpeech = 12;

// What a speech engine reports while it speaks (actions of the speech engine).
class TextToSpeechControllerDelegate {
public:
    virtual ~TextToSpeechControllerDelegate() = default;
    virtual void textToSpeechController(BaseDictionaryTranslationEngine& engine, int64_t action) {
        (void)engine;
        (void)action;
    }
};

using OptionalText = std::optional<std::string>;

// One engine class. `sharedInstance` is required; each protocol function is
// empty when the class does not adopt that protocol.
struct EngineClass {
    std::string name;
    std::function<BaseDictionaryTranslationEngine&()> sharedInstance;

    // DictionaryProtocol: text, source id, target id, error slot -> HTML fragment or none.
    std::function<OptionalText(const OptionalText&, const OptionalText&, const OptionalText&, foundation::KDErrorRef*)>
        dictionary;
    // TranslationProtocol: the same arguments -> translated text or none.
    std::function<OptionalText(const OptionalText&, const OptionalText&, const OptionalText&, foundation::KDErrorRef*)>
        translation;
    // TextToSpeechProtocol: all three, or none of them.
    std::function<void(const OptionalText& text, const OptionalText& language, TextToSpeechControllerDelegate*)>
        textToSpeechWithString;
    std::function<void(const OptionalText& url)> textToSpeechWithURL;
    std::function<void()> textToSpeechStop;

    bool adoptsDictionaryProtocol() const { return bool(dictionary); }
    bool adoptsTranslationProtocol() const { return bool(translation); }
    bool adoptsTextToSpeechProtocol() const {
        return textToSpeechWithString && textToSpeechWithURL && textToSpeechStop;
    }
};
using EngineClassRef = std::shared_ptr<const EngineClass>;

// Adds `engineClass` under its name (replacing a class of the same name).
// A class without a name or without a shared instance is not added.
void RegisterEngineClass(EngineClass engineClass);
// Takes the class of `name` out of the table (nothing when there is none).
void UnregisterEngineClass(const std::string& name);
// The class of `name`, or null when no class of that name is in the program.
EngineClassRef EngineClassNamed(const std::string& name);

// The registry: engine types 1-12 and the class names they are registered under.
const std::map<DictionaryEngineType, std::string>& RegisteredEngineClassNames();

// Every engine class built into this program (engine_classes.cpp).
std::vector<EngineClass> BuiltInEngineClasses();

}  // namespace lexiscope::dictionary
