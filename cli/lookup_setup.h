// The lookup controller made ready for a command: the application's
// repository and OCR languages handed over as at start-up, and the
// dictionary preference pointed (in memory only) at the engine or imported
// dictionary the command line chose. Shared by lookup and translate.
#pragma once

#include <string>

#include "app/dictionary/kd_dictionary_translation_controller.h"

namespace lexiscope::cli {

// Hands the controller the application's repository (LexiscopeRepository)
// and the OCR languages without their orientation variants.
void PrepareLookupController(dictionary::KDDictionaryTranslationController& controller);

// Points the controller's dictionary preference at one engine:
//   dictName not empty: the imported StarDict (else Lingoes) dictionary of
//                       that display name, made the one in use;
//   else engineType:    that engine (0: the stored preference's engine, else
//                       the StarDict or Lingoes dictionary in use, else the
//                       default online engine);
// with the languages given (MLS_ ids; empty: the stored ones for that engine,
// else defaultLanguage). Nothing is saved. False with a one-line `*problem`
// when the dictionary is not imported, none is in use, or the engine is not
// built into this program.
bool ChooseLookupEngine(dictionary::KDDictionaryTranslationController& controller, const std::string& dictName,
                        dictionary::DictionaryEngineType engineType, const std::string& fromLanguage,
                        const std::string& toLanguage, const std::string& defaultLanguage, std::string* problem);

// One lookup's answer as the commands report it.
struct LookupAnswer {
    int status = 1;        // kLookupStatus... (lookup_command.h)
    bool found = false;    // a dictionary or translation result came back
    std::string html;      // the styled page ("" when none)
    std::string text;      // the entry as terminal text
    std::string problem;   // why nothing was found, when the lookup said so
};

// Looks `word` up with the controller's dictionary preference; the terminal
// text is made only when `withText` (a JSON answer does not show it).
LookupAnswer LookUpWord(dictionary::KDDictionaryTranslationController& controller, const std::string& word,
                        bool withText = true);

}  // namespace lexiscope::cli
