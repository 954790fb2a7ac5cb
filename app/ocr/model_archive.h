// The archive of the OCR result models: a keyed, versioned binary format of
// our own, and a reader that refuses damaged data.
//
//   ArchiveModel                         a model (and everything below it) -> bytes
//   UnarchiveWordModel, UnarchiveLineModel,
//   UnarchiveBlockModel, UnarchiveContextModel   bytes -> model, or null
//
// Format, version 1 (all integers little-endian):
//
//   archive  := "LXMA" version:u16 length:u32 crc:u32 object
//               length is the byte count of `object`, which must end the data;
//               crc is the CRC-32 (zlib) of those bytes
//   object   := 'O' class:string count:u16 entry{count}
//   entry    := key:string value
//   value    := 'd' f64            a double (frames, sizes)
//             | 'i' i32            a 32-bit integer (indexes)
//             | 'b' u8             a boolean, 0 or 1
//             | 's' string         a text
//             | 'n'                no value (a word model without a word)
//             | 'a' count:u32 object{count}   an array of models
//   string   := length:u32 UTF-8 bytes (no NUL)
//
// Classes and keys are the model names and their archive keys
// ("WordModel", "WordModelKey_Word", ...; see ocr_models.h). A reader of
// version 1 refuses: another magic or version, a length that does not match,
// a wrong CRC, an unknown tag, a value cut short, invalid UTF-8, a string or
// array longer than the bytes left, nesting deeper than a page tree (page,
// block, line, word), a class other than the one expected at that place, a
// key given twice, and a missing key or one of the wrong type. Keys it does
// not know are skipped, so a later version may add fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/ocr/ocr_models.h"

namespace lexiscope::ocr {

inline constexpr char kModelArchiveMagic[4] = {'L', 'X', 'M', 'A'};
inline constexpr uint16_t kModelArchiveVersion = 1;
// Largest archive the reader accepts.
inline constexpr size_t kMaxModelArchiveBytes = size_t(64) << 20;

std::vector<uint8_t> ArchiveModel(const WordModel& model);
std::vector<uint8_t> ArchiveModel(const LineModel& model);
std::vector<uint8_t> ArchiveModel(const BlockModel& model);
std::vector<uint8_t> ArchiveModel(const ContextModel& model);

WordModelRef UnarchiveWordModel(const uint8_t* data, size_t size);
LineModelRef UnarchiveLineModel(const uint8_t* data, size_t size);
BlockModelRef UnarchiveBlockModel(const uint8_t* data, size_t size);
ContextModelRef UnarchiveContextModel(const uint8_t* data, size_t size);

}  // namespace lexiscope::ocr
