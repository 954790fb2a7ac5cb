// OCR result models: what the OCR bridge hands the application. WordModel
// is one word (or one character of a line); LineModel, BlockModel and
// ContextModel form the page tree (a page holds blocks, a block lines, a line
// words); KDPhraseInfo is one recognised phrase or character with its box.
// Frames are in image pixels with the origin at the top left.
//
//   WordModel, LineModel, BlockModel, ContextModel   page tree; archivable (model_archive.h)
//   descriptions, lineString / blockString / contextString, isVertical
//   hit tests and nearest-word / nearest-line searches
//   KDPhraseInfo                                     phrase and its property-list form
//
// The containers own their children through shared references; a model is
// made per call by the bridge and then belongs to the caller.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/kd_image.h"
#include "platform/property_list.h"

namespace lexiscope::ocr {

using foundation::KDPoint;
using foundation::KDRect;
using foundation::KDSize;

// Archive keys.
inline constexpr const char* kWordModelKey_Word = "WordModelKey_Word";
inline constexpr const char* kWordModelKey_FrameOriginX = "WordModelKey_FrameOriginX";
inline constexpr const char* kWordModelKey_FrameOriginY = "WordModelKey_FrameOriginY";
inline constexpr const char* kWordModelKey_FrameSizeWidth = "WordModelKey_FrameSizeWidth";
inline constexpr const char* kWordModelKey_FrameSizeHeight = "WordModelKey_FrameSizeHeight";
inline constexpr const char* kLineModelKey_Index = "LineModelKey_Index";
inline constexpr const char* kLineModelKey_FrameOriginX = "LineModelKey_FrameOriginX";
inline constexpr const char* kLineModelKey_FrameOriginY = "LineModelKey_FrameOriginY";
inline constexpr const char* kLineModelKey_FrameSizeWidth = "LineModelKey_FrameSizeWidth";
inline constexpr const char* kLineModelKey_FrameSizeHeight = "LineModelKey_FrameSizeHeight";
inline constexpr const char* kLineModelKey_Vertical = "LineModelKey_Vertical";
inline constexpr const char* kLineModelKey_WordModels = "LineModelKey_WordModels";
inline constexpr const char* kBlockModelKey_Index = "BlockModelKey_Index";
inline constexpr const char* kBlockModelKey_FrameOriginX = "BlockModelKey_FrameOriginX";
inline constexpr const char* kBlockModelKey_FrameOriginY = "BlockModelKey_FrameOriginY";
inline constexpr const char* kBlockModelKey_FrameSizeWidth = "BlockModelKey_FrameSizeWidth";
inline constexpr const char* kBlockModelKey_FrameSizeHeight = "BlockModelKey_FrameSizeHeight";
inline constexpr const char* kBlockModelKey_LineModels = "BlockModelKey_LineModels";
inline constexpr const char* kContextModelKey_ImageSizeWidth = "ContextModelKey_ImageSizeWidth";
inline constexpr const char* kContextModelKey_ImageSizeHeight = "ContextModelKey_ImageSizeHeight";
inline constexpr const char* kContextModelKey_BlockModels = "ContextModelKey_BlockModels";

class WordModel;
class LineModel;
class BlockModel;
class ContextModel;
using WordModelRef = std::shared_ptr<WordModel>;
using LineModelRef = std::shared_ptr<LineModel>;
using BlockModelRef = std::shared_ptr<BlockModel>;
using ContextModelRef = std::shared_ptr<ContextModel>;

// Conditions of LineModel::findWordModelWithPoint: which edge of a word is
// compared with the point (any other value counts as the centre).
enum KDFindCondition : int64_t { kFindCentre = 0, kFindLeadingEdge = 1, kFindTrailingEdge = 2 };

class WordModel {
public:
    std::optional<std::string> word;  // UTF-8; none when nothing was found
    KDRect frame;

    // "WordModel:<word> Frame(x:%f y:%f w:%f h:%f)\n" ("(null)" for no word).
    std::string description() const;
};

class LineModel {
public:
    int64_t index = -1;  // archived as 32 bits
    KDRect frame;
    bool vertical = false;
    std::vector<WordModelRef> wordModels;

    // "LineModel Index:%d Frame(...)\n" and the words' descriptions.
    std::string description() const;
    // The words' texts joined.
    std::string lineString() const;
    // The first word whose frame contains the point.
    WordModelRef hitWordModelWithPoint(KDPoint point) const;
    // The nearest word along the line's axis (of equally near words the last); null without words.
    WordModelRef findWordModelWithPoint(KDPoint point, int64_t condition) const;
    WordModelRef findWordModelWithPoint(KDPoint point) const { return findWordModelWithPoint(point, kFindCentre); }
};

class BlockModel {
public:
    int64_t index = -1;  // archived as 32 bits
    KDRect frame;
    std::vector<LineModelRef> lineModels;

    // "BlockModel Index:%d  Frame(...)\n" and the lines' descriptions.
    std::string description() const;
    // Each line's text followed by "\n".
    std::string blockString() const;
    // The first line's `vertical`; false without lines.
    bool isVertical() const;
    LineModelRef hitLineModelWithPoint(KDPoint point) const;
    // The nearest line, the axis chosen by each later line; null without lines.
    LineModelRef findLineModelWithPoint(KDPoint point) const;
};

class ContextModel {
public:
    KDSize imageSize;
    std::vector<BlockModelRef> blockModels;

    // "ContextModel ImageSize(w:%f h:%f)\n" and the blocks' descriptions.
    std::string description() const;
    std::string contextString() const;
    bool isVertical() const;
    BlockModelRef hitBlockModelWithPoint(KDPoint point) const;
    LineModelRef hitLineModelWithPoint(KDPoint point) const;
    WordModelRef hitWordModelWithPoint(KDPoint point) const;
};

// Property-list keys of KDPhraseInfo.
inline constexpr const char* kPhraseInfoKey_String = "phraseString";
inline constexpr const char* kPhraseInfoKey_Rect = "phraseRect";

class KDPhraseInfo {
public:
    KDPhraseInfo() = default;
    KDPhraseInfo(std::optional<std::string> phraseString, KDRect phraseRect)
        : phraseString(std::move(phraseString)), phraseRect(phraseRect) {}

    std::optional<std::string> phraseString;
    KDRect phraseRect;  // left, top, right - left, bottom - top of the engine's box

    // From {"phraseString": text, "phraseRect": "{{x, y}, {w, h}}"}; none for no dictionary.
    static std::optional<KDPhraseInfo> initWithSerialization(const std::optional<platform::PlistDict>& dictionary);
    // The dictionary form; a phrase without text has no "phraseString" entry.
    platform::PlistDict serialize() const;
    // True when both rectangles and both texts are equal (two missing texts are not equal).
    bool isEqualToKDPhraseInfo(const KDPhraseInfo* other) const;
    // "x:%.1f y:%.1f w:%.1f h:%.1f (Phrase:%@)".
    std::string description() const;
    std::string debugDescription() const { return description(); }
};

// The platform's rectangle text "{{x, y}, {w, h}}" and its reading (numbers
// read in order, missing ones 0).
std::string StringFromRect(KDRect rect);
KDRect RectFromString(const std::string& text);

}  // namespace lexiscope::ocr
