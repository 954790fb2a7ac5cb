// lexiscope speak: a word read aloud by the system speech engine on the
// default audio device, or written to a WAV file, with the voice the engine
// resolves for the language.
#pragma once

#include <string>

namespace lexiscope::cli {

// lexiscope speak WORD [--lang NAME] [--wav FILE]
int RunSpeak(int argc, char** argv);

// The language id of a --lang value: an id of the speech engine's list or
// else of the OCR language table, matched without regard to case, with or
// without its "MLS_" prefix ("english", "Japanese(Portrait)"); otherwise the
// value with "MLS_" put in front when it lacks it.
std::string SpeechLanguageId(const std::string& name);

}  // namespace lexiscope::cli
