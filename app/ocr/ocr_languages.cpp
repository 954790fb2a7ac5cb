// The OCR language table and mode masks of the bridge: the 36 languages the
// application offers, and the conversion of a language identifier (or its
// localised name) into the mode mask every recognition starts from. The
// recognition controller then adds the Hong Kong, hand and direction bits and
// the bridge the image-path bit. No engine call, so no bridge lock.
#include <algorithm>
#include <iterator>

#include "app/foundation/kd_string.h"
#include "app/ocr/kd_ocr_controller.h"
#include "platform/bundle.h"

namespace lexiscope::ocr {
namespace {

struct LanguageMask {
    const char* key;
    uint32_t mask;
};

// The offered languages: plain values carry no direction bit; the Chinese and
// Japanese "(Landscape)" / "(Portrait)" forms carry 0x1000 / 0x2000.
constexpr LanguageMask kAvailableLanguages[] = {
    {"MLS_ChineseTraditional", 1},       {"MLS_ChineseTraditional(Landscape)", 0x1001},
    {"MLS_ChineseTraditional(Portrait)", 0x2001},
    {"MLS_ChineseSimplified", 2},        {"MLS_ChineseSimplified(Landscape)", 0x1002},
    {"MLS_ChineseSimplified(Portrait)", 0x2002},
    {"MLS_Japanese", 0x10003},           {"MLS_Japanese(Landscape)", 0x11003},
    {"MLS_Japanese(Portrait)", 0x12003},
    {"MLS_Korean", 4},                   {"MLS_English", 5},     {"MLS_French", 6},
    {"MLS_German", 7},                   {"MLS_Dutch", 8},       {"MLS_Italian", 9},
    {"MLS_Spanish", 10},                 {"MLS_Swedish", 11},    {"MLS_Portuguese", 12},
    {"MLS_Norwegian", 13},               {"MLS_Danish", 14},     {"MLS_Finnish", 15},
    {"MLS_Turkish", 16},                 {"MLS_Russian", 17},    {"MLS_Polish", 18},
    {"MLS_Hungarian", 19},               {"MLS_Slovenian", 20},  {"MLS_Romanian", 21},
    {"MLS_Czech", 22},                   {"MLS_Slovak", 23},     {"MLS_Croatian", 24},
    {"MLS_Greek", 25},                   {"MLS_Indonesian", 27}, {"MLS_Arabic", 28},
    {"MLS_Vietnamese", 30},              {"MLS_Malay", 31},      {"MLS_Thai", 32},
};
static_assert(std::size(kAvailableLanguages) == 36);

// The conversion of a name into a mask, in the order the keys are tried:
// every alphabetic language and Korean carry the horizontal bit here.
constexpr LanguageMask kConversion[] = {
    {"MLS_ChineseHongKong", 0x30001},
    {"MLS_ChineseHongKong(Landscape)", 0x31001},
    {"MLS_ChineseHongKong(Portrait)", 0x32001},
    {"MLS_ChineseTraditional", 0x1},
    {"MLS_ChineseTraditional(Landscape)", 0x1001},
    {"MLS_ChineseTraditional(Portrait)", 0x2001},
    {"MLS_ChineseSimplified", 0x2},
    {"MLS_ChineseSimplified(Landscape)", 0x1002},
    {"MLS_ChineseSimplified(Portrait)", 0x2002},
    {"MLS_Czech", 0x1016},
    {"MLS_Danish", 0x100E},
    {"MLS_Dutch", 0x1008},
    {"MLS_English", 0x1005},
    {"MLS_Finnish", 0x100F},
    {"MLS_French", 0x1006},
    {"MLS_German", 0x1007},
    {"MLS_Greek", 0x1019},
    {"MLS_Hungarian", 0x1013},
    {"MLS_Indonesian", 0x101B},
    {"MLS_Italian", 0x1009},
    {"MLS_Japanese", 0x10003},
    {"MLS_Japanese(Landscape)", 0x11003},
    {"MLS_Japanese(Portrait)", 0x12003},
    {"MLS_Korean", 0x1004},
    {"MLS_Korean+Hanja", 0x21004},
    {"MLS_Norwegian", 0x100D},
    {"MLS_Polish", 0x1012},
    {"MLS_Portuguese", 0x100C},
    {"MLS_Romanian", 0x1015},
    {"MLS_Russian", 0x1011},
    {"MLS_Slovak", 0x1017},
    {"MLS_Spanish", 0x100A},
    {"MLS_Swedish", 0x100B},
    {"MLS_Thai", 0x1020},
    {"MLS_Vietnamese", 0x101E},
    {"MLS_Arabic", 0x101C},
    {"MLS_Croatian", 0x1018},
    {"MLS_Slovenian", 0x1014},
    {"MLS_Turkish", 0x1010},
    {"MLS_Malay", 0x101F},
};
static_assert(std::size(kConversion) == 40);

// The language English stands for when an identifier is not in the table.
constexpr uint32_t kEnglishMask = 5;
// Masks whose low byte is below this are Chinese, Japanese or Korean (or 0).
constexpr uint32_t kFirstAlphabeticLanguage = 5;
constexpr uint16_t kDocumentClassCjk = 2;
constexpr uint16_t kDocumentClassAlphabetic = 1;

}  // namespace

const std::map<std::string, uint32_t>& KDOCRController::dictionaryOfAvailableOCRLanguages() {
    static const std::map<std::string, uint32_t> table = [] {
        std::map<std::string, uint32_t> t;
        for (const LanguageMask& l : kAvailableLanguages) t.emplace(l.key, l.mask);
        return t;
    }();
    return table;
}

const std::vector<std::string>& KDOCRController::arrayOfAvailableOCRLanguages() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        for (const auto& [key, mask] : dictionaryOfAvailableOCRLanguages()) k.push_back(key);
        std::sort(k.begin(), k.end());  // plain byte comparison
        return k;
    }();
    return keys;
}

base::ModeMask KDOCRController::modeMaskFromString(const std::optional<std::string>& name, const platform::Bundle& bundle) {
    if (!name) return 0;
    const std::string wanted = bundle.LocalizedString(*name, "");
    for (const LanguageMask& l : kConversion)
        if (wanted == bundle.LocalizedString(l.key, "")) return l.mask;
    return 0;
}

base::ModeMask KDOCRController::modeMaskFromString(const std::optional<std::string>& name) {
    return modeMaskFromString(name, platform::Bundle::Main());
}

base::ModeMask KDOCRController::modeMaskFromLanguageID(const std::string& identifier) {
    const auto& table = dictionaryOfAvailableOCRLanguages();
    const auto it = table.find(identifier);
    return it == table.end() ? kEnglishMask : it->second;
}

std::optional<std::string> KDOCRController::stringFromModeMask(base::ModeMask mask) {
    for (const LanguageMask& l : kConversion)
        if (l.mask == mask) return std::string(l.key);
    for (const LanguageMask& l : kConversion)
        if (base::ModeLanguage(l.mask) == base::ModeLanguage(mask)) return std::string(l.key);
    return std::nullopt;
}

uint16_t KDOCRController::documentAnalysisLanguageByModeMask(base::ModeMask mask) {
    return (mask & 0xFF) < kFirstAlphabeticLanguage ? kDocumentClassCjk : kDocumentClassAlphabetic;
}

}  // namespace lexiscope::ocr
