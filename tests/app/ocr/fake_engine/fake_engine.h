// A fake OCR engine for the bridge's tests: it defines the engine entries the
// bridge calls, records what each call was given, and answers with a
// PhraseBuffer the test scripts (or one computed from the image file it was
// handed). Linked in place of the real engine.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace lexiscope::fakeengine {

// What the last phrase-from-file call saw.
struct FileCall {
    std::string path;
    int angle = 0, x = 0, y = 0, x2 = 0, reserved = 0;
    uint32_t mode = 0;
    int32_t capacity = 0;
    bool rectGiven = false;
    std::vector<uint8_t> fileBytes;  // the file as it was when the call began
};

struct Script {
    // Units written at the start of the buffer and the result returned.
    std::vector<uint16_t> units;
    int status = 0;
    // When set, computes the units from the file bytes instead (threads test).
    std::function<std::vector<uint16_t>(const std::vector<uint8_t>& fileBytes)> fromFile;
    // How long each call stays inside the engine.
    int holdMilliseconds = 0;
};

// What the last pixel-based call saw, and what it answers.
struct PixelCall {
    std::string entry;  // the entry's name
    int32_t width = 0, height = 0;
    int bitsPerPixel = 0;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int64_t corner1 = 0, corner2 = 0;
    int interpolation = 0;
    uint32_t mode = 0;
    int32_t capacity = 0;
    int orientation = 0;
    std::string clientTag;
};
struct PixelScript {
    int status = -2;
    std::vector<uint16_t> units;        // written at the start of the output buffer
    int32_t firstWord[4] = {0, 0, 0, 0};  // left, top, right, bottom of the out-record
    std::vector<std::vector<int16_t>> progress;  // events sent to the progress receiver
};

// The word services: base forms by word, and the prediction answer.
struct WordScript {
    // Word -> base form (UTF-16 units without the 0); a word not listed has none.
    std::vector<std::pair<std::u16string, std::u16string>> baseForms;
    int baseFormStatus = 1;        // answered for a listed word (0 for an unlisted one)
    std::vector<uint16_t> predictionUnits;  // written at the start of the output
    int predictionStatus = 0;
    // What the last calls saw.
    std::vector<std::u16string> baseFormWords;
    uint32_t lastMode = 0;
    std::u16string lastPrefix;
    int lastMaxCount = 0;
    bool outputWasCleared = false;  // every unit the engine could write was 0 on entry
};

// The script and the record of calls; guarded by mutex().
WordScript& wordScript();
Script& script();
FileCall& lastFileCall();
PixelScript& pixelScript();
PixelCall& lastPixelCall();
std::vector<FileCall>& fileCalls();
std::mutex& mutex();
// Calls that were inside the engine at the same time as another one.
extern std::atomic<int> overlappingCalls;
// The data folder last handed over.
std::string dataDirectory();
// Resets the script and the records.
void Reset();

}  // namespace lexiscope::fakeengine
