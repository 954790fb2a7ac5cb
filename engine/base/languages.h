// Language numbers of the recognition mode word (bits 0-6) and the questions
// the stages ask about a language: one list instead of a copy per stage.
//
//   Language                      the numbers, by name
//   IsCjkLanguage                 Chinese, Japanese, Korean (1-4): double-byte code pages
//   IsWesternEuropean             6-15: Windows-1252 languages but English
//   IsCentralEuropean             18-24: Windows-1250
//   IsEuropeanCodePageLanguage    6-25: one-byte European code pages
//   UsesEnglishInstance           the languages that load the English instance
//   ConvertsResultCodes           alphabetic result codes need a code-page conversion
//   HasWideAlphabeticResults      alphabetic results carry UTF-16 codes, not code-page bytes
//   HasWideWordList               word lists of two-byte units
//   IsRightToLeftReading          Arabic and the further right-to-left reading
#pragma once

namespace lexiscope::base {

enum Language : int {
    kLanguageNone = 0,
    kLanguageTraditionalChinese = 1,
    kLanguageSimplifiedChinese = 2,
    kLanguageJapanese = 3,
    kLanguageKorean = 4,
    kLanguageEnglish = 5,
    kLanguageFrench = 6,
    kLanguageGerman = 7,
    kLanguageDutch = 8,
    kLanguageItalian = 9,
    kLanguageSpanish = 10,
    kLanguageSwedish = 11,
    kLanguagePortuguese = 12,
    kLanguageNorwegian = 13,
    kLanguageDanish = 14,
    kLanguageFinnish = 15,
    kLanguageTurkish = 16,
    kLanguageRussian = 17,
    kLanguagePolish = 18,
    kLanguageHungarian = 19,
    kLanguageSlovenian = 20,
    kLanguageRomanian = 21,
    kLanguageCzech = 22,
    kLanguageSlovak = 23,
    kLanguageCroatian = 24,
    kLanguageGreek = 25,
    kLanguageLettersDigits = 26,     // letters and digits only
    kLanguageIndonesian = 27,
    kLanguageArabic = 28,
    kLanguageLettersDigitsAlt = 29,  // letters and digits, second reading
    kLanguageVietnamese = 30,
    kLanguageMalay = 31,
    kLanguageThai = 32,
    kLanguageNoPenMark = 33,         // a further right-to-left reading without pen-mark removal
};

// The highest language number a caller may name.
constexpr int kHighestNamedLanguage = kLanguageThai;

// Chinese, Japanese and Korean (1-4): double-byte code pages, CJK recognisers.
constexpr bool IsCjkLanguage(int language) {
    return language >= kLanguageTraditionalChinese && language <= kLanguageKorean;
}

// French to Finnish (6-15): Windows-1252 like English.
constexpr bool IsWesternEuropean(int language) { return language >= kLanguageFrench && language <= kLanguageFinnish; }

// Polish to Croatian (18-24): Windows-1250.
constexpr bool IsCentralEuropean(int language) { return language >= kLanguagePolish && language <= kLanguageCroatian; }

// French to Greek (6-25): the one-byte European code pages.
constexpr bool IsEuropeanCodePageLanguage(int language) {
    return language >= kLanguageFrench && language <= kLanguageGreek;
}

// The CJK languages and English (1-5): read with the English instance, whose
// word list carries attributes.
constexpr bool IsEnglishOrCjk(int language) {
    return language >= kLanguageTraditionalChinese && language <= kLanguageEnglish;
}

// Languages that load the English instance: CJK and English (their Latin
// words), Indonesian, Malay, and Arabic (its Latin words).
constexpr bool UsesEnglishInstance(int language) {
    return IsEnglishOrCjk(language) || language == kLanguageIndonesian || language == kLanguageArabic ||
           language == kLanguageMalay;
}

// Languages whose word lists hold two-byte units.
constexpr bool HasWideWordList(int language) {
    return language == kLanguageArabic || language == kLanguageVietnamese || language == kLanguageThai;
}

// Languages whose alphabetic results carry UTF-16 codes.
constexpr bool HasWideAlphabeticResults(int language) {
    return HasWideWordList(language) || language == kLanguageNoPenMark;
}

// Languages 16 and above: alphabetic results are codes of a page other than
// Windows-1252 (or UTF-16) and are converted to Unicode.
constexpr bool ConvertsResultCodes(int language) { return language > kLanguageFinnish; }

// Arabic and the further right-to-left reading: the line nearest the point is
// read, and pen marks are left in place.
constexpr bool IsRightToLeftReading(int language) {
    return language == kLanguageArabic || language == kLanguageNoPenMark;
}

}  // namespace lexiscope::base
