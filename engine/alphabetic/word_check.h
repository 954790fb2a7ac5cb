// Word passes of the alphabetic recogniser: recognised words are checked and
// corrected against the instance's word list, their letter case unified and
// run-together words split (words -> line result).
//
//   CorrectWordsByDictionary, UnifyWordCase          work on classes
//   CorrectWordSpelling, SplitWordAtCaseChange,
//   SplitRunTogetherWords, FixBracketsAndDigits      work on output codes
//   TryGlyphAlternatives                             one glyph's candidates against the list
//   IsWordBreak, AddSpellingCandidate,
//   SearchSpellingCandidates, SuggestWordCorrections  OCR-aware spelling candidates (8-bit
//                                                    words, and UTF-16 words of the
//                                                    instances that read UTF-16)
//   SpellingOf, SpellingOf16                         an instance's spelling tables (profile)
//
// Notes:
//  1. The class-level passes change only candidate lists (PromoteCandidate),
//     never boxes or links, and allocate nothing. A missing word list knows no
//     word: candidates are tried but none is ever taken.
//  2. What is English about them (which classes have a loose shape, look
//     alike in both cases, or may join two words) is a per-instance table;
//     instances without one leave their words as recognised.
//  3. The spelling correction works on output codes (or on classes, where
//     the instance's tables say so): it looks for a listed word the same ink
//     could have produced through the instance's table of OCR confusion
//     patterns (look-alike letters, touching and broken letters) and writes
//     the cheapest into the glyphs, merging, splitting and relabelling them.
//     An instance without spelling tables leaves its words as read. The
//     search and the line pass are one frame over letters of either width:
//     code-page bytes (char) or UTF-16 units (char16_t); an instance has
//     tables of one width.
//  4. The two splits (word_split.cpp) insert word spaces the space pass
//     missed, judged by the gap against the instance's word-space width; a
//     run-together word is cut only into words the list knows.
//     FixBracketsAndDigits (word_brackets.cpp) repairs brackets, digits and
//     double quotes token by token.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/glyph_merge.h"
#include "engine/alphabetic/glyph_pool.h"
#include "engine/alphabetic/instances.h"

namespace lexiscope::alphabetic {

struct AlphabeticLineContext;

// Candidates a spelling search keeps, the edits one may carry, and the room
// for its text (at most 31 letters and the terminator; a longer word is cut).
constexpr int kMaxSpellingCandidates = 20;
constexpr int kMaxSpellingEdits = 5;
constexpr int kSpellingTextSize = 32;
// Longest word any instance's spelling search takes (letters).
constexpr int kMaxSpelledLength = 40;
// Letters the line pass collects for one word at most (later ones are skipped).
constexpr int kSpellingWordCapacity = 253;

// One OCR confusion pattern: recognised letters -> listed letters (Unit:
// char for code-page bytes, char16_t for UTF-16 units).
template <typename Unit>
struct BasicConfusionPattern {
    const Unit* seen;
    const Unit* listed;
};
using ConfusionPattern = BasicConfusionPattern<char>;
using ConfusionPattern16 = BasicConfusionPattern<char16_t>;

// A group of patterns that consume and write the same numbers of glyphs and
// letters (edit type = 10 x written + consumed), in the search's order.
template <typename Unit>
struct BasicConfusionGroup {
    int16_t type;
    const BasicConfusionPattern<Unit>* patterns;
    int count;
};
using ConfusionGroup = BasicConfusionGroup<char>;
using ConfusionGroup16 = BasicConfusionGroup<char16_t>;

// The group of edit type `type` over a whole pattern table.
template <typename Unit, size_t N>
constexpr BasicConfusionGroup<Unit> ConfusionGroupOf(int16_t type, const BasicConfusionPattern<Unit> (&patterns)[N]) {
    return BasicConfusionGroup<Unit>{type, patterns, static_cast<int>(N)};
}

// True when an 8-bit code is one of the characters that end a word in an
// instance's spelling pass (`stops`; a separator reads as the space).
constexpr bool IsWordStopIn(std::string_view stops, uint16_t code) {
    return code <= 0xFF && stops.find(static_cast<char>(code)) != std::string_view::npos;
}

template <typename Unit>
struct BasicSpellingCandidate;
using SpellingCandidate = BasicSpellingCandidate<char>;
using SpellingCandidate16 = BasicSpellingCandidate<char16_t>;
struct SpellingEdit;

// What a glyph inserted by a split edit (one glyph read, two or three letters
// written) carries besides its letter.
enum class InsertedGlyph : uint8_t {
    kFixedDistance,       // one candidate at a fixed distance
    kSplitGlyphDistance,  // one candidate at the split glyph's best distance
    kPoolDefaults,        // the letter only; count and distance as the pool left them
};

// How the line pass asks for candidates of a word in a mixed-script instance.
enum class ScriptForms : uint8_t {
    kAsRead,          // the word as read
    kScriptThenLatin, // the script form; when it gets no correction, the Latin form
    kBothForms,       // both forms; a form known as it stands leaves the word alone
};

// The extra terms of a search: a packed attribute-and-suffix code (mask in
// the upper 16 bits, suffix code in the lower), a base cost and operations
// every candidate starts with.
struct SpellingSearchTerms {
    int32_t packed = static_cast<int32_t>(0xFFFF0000u);
    int32_t baseCost = 0;
    const SpellingEdit* start = nullptr;
    int startCount = 0;
};

// What the spelling search and its line pass do per instance (words of Unit).
template <typename Unit>
struct BasicSpellingRules {
    using Candidate = BasicSpellingCandidate<Unit>;
    int maxLength;         // longest word searched (a longer one has no candidate)
    int suggestMaxLength;  // longest word SuggestWordCorrections takes (a longer one answers tooLongAnswer)
    int maxSubstitutions;  // look-alike substitutions tried at once at most
    // Whole-word corrections: adds one candidate of cost 0 and answers 1 on a
    // match, else 0 (null: none). Tried before the word test, or after the
    // search when fixedAfterSearch.
    int (*fixedCorrection)(int16_t mode, const Unit* word, Candidate* list, int* count);
    // 1 when `code` continues a word between prev and next (null: IsWordBreak's rule).
    int (*continuesWord)(int16_t mode, uint16_t prev, uint16_t code, uint16_t next);
    int lastWordMinLetters;    // the line's last word is corrected from this many letters
    int firstWordDropLetters;  // the word before the line's first break is left alone up to this many letters (0: never)
    // True when a capital I before an apostrophe is read as l in this mode (null: never).
    bool (*capitalIBeforeApostrophe)(int16_t mode);
    // The search's word test with an attribute mask: 1 accepted (null: the
    // instance's word test through IsDictionaryWord, mask unused; 8-bit words only).
    int (*accepts)(int16_t mode, const Unit* word, uint16_t mask) = nullptr;
    // Answers of SuggestWordCorrections for a word too long and for no candidate.
    int tooLongAnswer = -1;
    int noCandidateAnswer = -1;
    bool fixedAfterSearch = false;
    // Readings are classes (letter: the class's code byte; a letter is written
    // back as its class), not output codes.
    bool readsClasses = false;
    // A hyphen as the line's last record keeps the word before it as read and ends the pass.
    bool hyphenAtLineEndKeepsWord = true;
    InsertedGlyph inserted = InsertedGlyph::kFixedDistance;
    // A split edit whose new glyph cannot be had stops the word's edits
    // (false: the split glyph keeps its letter and box, the next edit goes on).
    bool stopsAtFailedInsert = true;
    // Mixed-script instances: the word maps (same length, answer 0) and how
    // the forms are asked.
    ScriptForms scriptForms = ScriptForms::kAsRead;
    int (*toScript)(const Unit* word, Unit* out) = nullptr;
    int (*toLatin)(const Unit* word, Unit* out) = nullptr;
    // Re-inflects an accepted stem with the suffix code of a positive packed code (null: never).
    void (*appendSuffix)(Unit* word, int code) = nullptr;
    // The instance's own suggestion steps in place of the shared ones (null: shared).
    int (*suggest)(int16_t mode, const Unit* word, Candidate* list, int* count) = nullptr;
    // Letters the line pass collects for one word (at most kSpellingWordCapacity).
    int collectLetters = kSpellingWordCapacity;
};
using SpellingRules = BasicSpellingRules<char>;
using SpellingRules16 = BasicSpellingRules<char16_t>;

// One instance's spelling search: its confusion patterns and rules.
template <typename Unit>
struct BasicSpellingTables {
    const BasicConfusionGroup<Unit>* multiGlyphGroups;  // in the order the search scans them
    int multiGlyphGroupCount;
    const BasicConfusionGroup<Unit>* substitutions;     // type 11
    BasicSpellingRules<Unit> rules;
};
using SpellingTables = BasicSpellingTables<char>;
using SpellingTables16 = BasicSpellingTables<char16_t>;

// Spelling tables of the instances that correct spelling (their profiles
// point here).
extern const SpellingTables kEnglishSpelling;
extern const SpellingTables kWesternEuropeanSpelling;
extern const SpellingTables kCentralEuropeanSpelling;
extern const SpellingTables kGreekSpelling;
extern const SpellingTables kRussianSpelling;
extern const SpellingTables kLettersDigitsSpelling;
extern const SpellingTables16 kVietnameseSpelling;

// Code-page capitals capital .. capital + count - 1 whose small letters are
// small .. small + count - 1.
struct CasePairRange {
    uint8_t capital;
    uint8_t small;
    uint8_t count;
};

// The one-letter words of a sub-language, as the word list folds them.
struct OneLetterWords {
    int16_t mode;
    const char* letters;
};

// Classes whose characters the word passes treat specially, as characters,
// the instance's confusion patterns and its limits.
struct WordCheckTables {
    const char* looseShapes;  // shapes that vary much between fonts: wider distance limits
    const char* caseAlikes;   // letters whose two cases differ only in size
    const char* joiners;      // symbols that may be a misread letter between or after words
    int maxCorrectedLength;       // longest word the correction takes
    int maxJoinedLength;          // longest word that may take a joined symbol
    uint16_t caseAlikeBestLimit;  // a case look-alike is refused against a best at most this (0xFFFF: always)
    bool symbolBestPasses;        // a symbol read as best lets a non-fitting alternative pass
    const char* caseSkipWord;     // lower-cased word whose case is never unified (null: none)
    // Case partners among the code page's letters besides a..z and A..Z.
    const CasePairRange* casePairs;
    int casePairCount;
    // Capitals (code-page bytes) that the second case pass turns small between
    // small neighbours when their small partner is a close candidate (null: no
    // second pass).
    const char* sizeCaseCapitals;
    // At a word's start such a capital turns small too when the small letter
    // after it is about as high (Central European).
    bool sizeCaseAtWordStart;
    // The Turkish second case pass in place of the one above: its capitals and
    // small letters turn either way, each with its own partner and limits.
    bool turkishSizeCase;
    // Letters paired as capital and small by the language, not by the code
    // page's positions: code pairs, capital first (Turkish "I\xFD\xDDi": I with
    // ı and İ with i, where the code page pairs İ with ı; null: none).
    const char* ownCasePairs = nullptr;
    // The instance's own lookup for the correction's entry test: a word is
    // corrected only when it answers -1 (not found), so a word the list cannot
    // hold (-2) is left alone. Null: every word the word test refuses.
    int (*entryLookup)(const char* word);
    // Letters drawn as one upright bar, with a mark or none: the late
    // letter-piece pass joins two of them into one letter (null: none).
    const char* barLetters = nullptr;
    // Letters that with a bar after them are one letter (ь and ъ of ы; null:
    // none).
    const char* barLeaders = nullptr;
    // A capital whose small form is not its case pair in the code page's
    // table (the Turkish İ, which the code page pairs with ı; 0: none), and
    // that small form (the dotted i), which the short-capital case passes
    // lower it to.
    uint8_t ownSmallCapital = 0;
    uint8_t ownSmallForm = 0;
    // The one-letter words of each sub-language (null: none listed, and any
    // letter may stand as a word).
    const OneLetterWords* oneLetterWords = nullptr;
    int oneLetterWordCount = 0;
    // The small letters a capital I of a word of small letters may stand for
    // (ReadCapitalIAsSmallLetter; null: the pass leaves I alone).
    const char* capitalISmalls = nullptr;
};

// True when `letter` (folded as the word list stores it) may be a word of one
// letter in the sub-language: one the instance lists for it, or any letter
// where it lists none for that sub-language.
bool MayBeOneLetterWord(InstanceId instance, int16_t mode, uint8_t letter);

// Word-check tables of the instances that run the word check (their profiles
// point here).
extern const WordCheckTables kEnglishWordCheckTables;
extern const WordCheckTables kWesternEuropeanWordCheckTables;
extern const WordCheckTables kCentralEuropeanWordCheckTables;
extern const WordCheckTables kGreekWordCheckTables;
extern const WordCheckTables kRussianWordCheckTables;
extern const WordCheckTables kTurkishWordCheckTables;
extern const WordCheckTables kLettersDigitsWordCheckTables;

// One edit of a spelling candidate: at glyph `position` of the recognised
// word, type = 10 x letters written + glyphs consumed (11, 12, 13, 21, 22,
// 23, 31, 32, 33).
struct SpellingEdit {
    int16_t position;
    int16_t type;
};

// One spelling candidate: the word (bytes, or UTF-16 units), its cost (0 for
// the word itself or one multi-glyph pattern, 3 per substituted glyph
// otherwise) and its edits in ascending position.
template <typename Unit>
struct BasicSpellingCandidate {
    Unit text[kSpellingTextSize];
    int32_t cost;
    SpellingEdit edits[kMaxSpellingEdits];
    uint16_t editCount;
};

// 0 when `code` continues a word between prev and next (letters, digits,
// '(', '/', '\', and an apostrophe between two letters), 1 when it breaks it.
int IsWordBreak(uint16_t prev, uint16_t code, uint16_t next);

// Inserts a candidate into list (room for kMaxSpellingCandidates, *count
// held) after every candidate of equal or lower cost; a candidate pushed past
// the last place is dropped. At most kMaxSpellingEdits edits are kept, sorted
// by position.
void AddSpellingCandidate(SpellingCandidate* list, int* count, const char* text, int32_t cost,
                          const SpellingEdit* edits, int editCount);
void AddSpellingCandidate(SpellingCandidate16* list, int* count, const char16_t* text, int32_t cost,
                          const SpellingEdit* edits, int editCount);

// Searches listed words the ink of `word` could have produced (lengths and
// substitutions as the instance's rules say): first one multi-glyph pattern
// alone, then one to three substitutions (one more per four letters), each
// also with one multi-glyph pattern on top. Returns 1 when a pattern alone
// made a known word (the list then holds just it), else 0 with whatever was
// found in list / *count. The terms' mask goes to the word test, their base
// cost and starting operations to every candidate, and a positive packed code
// re-inflects each accepted word with its suffix.
int SearchSpellingCandidates(InstanceId instance, int16_t mode, const char* word, SpellingCandidate* list,
                             int* count, const SpellingSearchTerms& terms = {});
// The same over UTF-16 units, with the instance's UTF-16 tables.
int SearchSpellingCandidates(InstanceId instance, int16_t mode, const char16_t* word, SpellingCandidate16* list,
                             int* count, const SpellingSearchTerms& terms = {});

// Candidates for a recognised word: 0 when the word is known (it is the only
// candidate), 1 one candidate of cost 0 (or a whole-word correction), 2
// candidates found; else negative: -1 no word list, and the instance's
// answers for a word too long and for no candidate.
int SuggestWordCorrections(InstanceId instance, int16_t mode, const char* word, SpellingCandidate* list,
                           int* count);
int SuggestWordCorrections(InstanceId instance, int16_t mode, const char16_t* word, SpellingCandidate16* list,
                           int* count);

// The spelling tables of an instance over 8-bit words, and over UTF-16
// words; null when it has no spelling search of that width.
const SpellingTables* SpellingOf(InstanceId instance);
const SpellingTables16* SpellingOf16(InstanceId instance);

// Tries another candidate of `glyph` at word[position] (word: the
// zero-terminated lower-case word the glyph belongs to; it is copied, not
// changed). A letter candidate within the distance limit that makes the word
// known to the instance's word test (mode: word-list mode) is promoted.
// Returns 1 when a candidate was promoted, else 0.
int TryGlyphAlternatives(InstanceId instance, GlyphRecord& glyph, const char* word, int position, uint8_t italic,
                         int16_t mode);

// For each word of `line` missing from the word list (from 2 characters to
// the instance's longest corrected word, at most one digit) tries the candidates of its doubtful glyphs, then of a
// symbol that may stand for a letter right after it (joining the next word
// when one follows). list and context are not used.
void CorrectWordsByDictionary(InstanceId instance, GlyphRecord* line, GlyphList& list,
                              AlphabeticLineContext& context, uint8_t italic, int16_t mode);
// In every known word of at least four characters, turns the glyphs of the
// minority letter case (counted without the first glyph) to the majority
// case; a first capital is made small only when it stands no higher than the
// word's x-height letters (LowerShortCapitalsAtWordStart).
void UnifyWordCase(InstanceId instance, GlyphRecord* line, GlyphList& list, uint8_t italic, int16_t mode);
// Letters some faces draw unlike most, read by shape and the word list, in
// each word of an upright line (one word-list look-up per word):
//  - the tailed l: glyphs as tall as the line's ascenders with no bar left of
//    their stem, read t in a word the list does not know (or in any word on
//    a line whose t-read glyphs include one lower than the ascenders with a
//    bar left of its stem), or read L or I after a small letter of any word,
//    or read L at a word's start with the size (to a column and a row) of a
//    glyph the line reads l, are read l when the word then is known;
//  - the single-storey a: in a word still unknown, with no upright stroke
//    unsettled (I 1 |), glyphs read o, O or Q whose right side is a straight
//    stem are read a when the word then is known.
void ReadDrawnLetterVariants(InstanceId instance, GlyphRecord* line, uint8_t italic, int16_t mode);

// A join the word passes weigh: the pair's first piece and its place in the
// word, one reading of the pair's union (its candidate, its letter as the
// list stores it, its distance) and the union, which the pair's readings
// share.
struct PieceJoin {
    GlyphRecord* first = nullptr;
    int place = 0;
    int candidate = 0;
    char letter = 0;
    int distance = 0;
    std::shared_ptr<TrialGlyph> trial;
};

// The joins of a word (`length` glyphs from `start`) that JoinPiecesForKnownWords
// weighs: each pair of neighbouring pieces at most h / 4 columns apart,
// together at most 2w wide, read as one glyph by each of the union's first
// three candidates that is a letter within 2,800 and at most a tenth worse
// than the worse piece; in word order, each pair's readings best first.
std::vector<PieceJoin> WeighPieceJoins(AlphabeticLineContext& context, GlyphRecord* start, int length, uint16_t w,
                                       uint16_t h, uint8_t italic, const ClassMask& mask);

// Two neighbouring pieces of a word the list does not know (at most h / 4
// columns apart, together at most 2w wide) are joined into one glyph where
// the union, read by one of its first three candidates within 2,800 and at
// most a tenth worse than the worse piece, makes the word known (an h whose arch
// blurred text breaks, read as l and 1), as it stands or with one other letter
// read by its second or third candidate within a tenth of its first
// (OtherLetterMakesKnown); of several such joins the best read is taken, one
// per word. w x h is the line's typical glyph size.
void JoinPiecesForKnownWords(AlphabeticLineContext& context, GlyphRecord* line, GlyphList& list, uint16_t w,
                             uint16_t h, uint8_t italic, const ClassMask& mask, int16_t mode);

// One glyph of a word (of `length` glyphs from `start`), not one of the glyphs
// first..last a pass changes, whose second or third candidate, within a tenth
// of its first, makes `text` (the word as that pass reads it) known: the first
// found in reading order. A glyph after the changed ones stands `shift` places
// later in text (a glyph cut in two: 1; two joined: -1). Writes its letter
// into text, the glyph and the candidate's place; false, text unchanged, when
// none does.
bool OtherLetterMakesKnown(InstanceId id, int16_t mode, GlyphRecord* start, int length, int first, int last,
                           int shift, char* text, GlyphRecord** glyph, int* index);

// Two touching pieces of a word the list does not know, cut apart at the
// wrong column (an и's stem taken with the left end of a т's bar: "ит" read
// "шп"), are cut again: their union, at most four typical widths wide, is
// tried at each column two or more from the old boundary that leaves each
// piece w / 4 columns, and where the two new pieces, each by one of its
// first three candidates (a letter within 3,100), together at most a tenth
// worse than the pair, read it otherwise and make the word known (as they
// stand, or with one other letter read by its second or third candidate
// within a tenth of its first), they replace the pair; of several such
// cuts the best read is taken, one per word. Every column is tried, not only
// those of least ink: touching letters overlap where the boundary lies (a
// c's end under an h). A pair whose pieces both read below 1,400 is left.
// Where no recut makes the word known, a union at least 2 w wide is tried as
// three letters ("všedmy" for "všechny"), as SplitGlyphsForKnownWords cuts a
// glyph in three, the three pieces together within one and a half times the
// pair's distances; the pair's records take the outer pieces and the middle
// one is inserted between them (from `list`).
void RecutPiecesForKnownWords(AlphabeticLineContext& context, GlyphRecord* line, GlyphList& list, uint16_t w,
                              uint16_t h, uint8_t italic, const ClassMask& mask, int16_t mode);

// A poorly read letter of an unknown word whose letter the word needs lies
// outside its candidates (a small italic л read "а" in "тоаько") is read as
// that letter when the glyph measured against it alone comes within 13/10 of
// its own reading, and no other letter would make a word. A symbol at least
// half the typical height h beside a letter (not after a word the list
// knows) is read so as the letter that makes the word through it known.
void ReadPoorLettersAsWordsNeed(AlphabeticLineContext& context, GlyphRecord* line, uint16_t h, uint8_t italic,
                                const ClassMask& mask, int16_t mode);

// Glyphs of one line drawn alike (one face at one size) are one letter: where
// a group of them read as one letter makes words of the line known read as
// another, all of the group take it ("foiled ... loter" for "failed ...
// later": a geometric a read o; "filled" for "fitted": t read l). Glyphs are
// alike when their boxes differ by at most an eighth of a side (one pixel at
// least) and their bitmaps, laid over each other at the lower left corner
// shifted by up to a pixel each way, differ in at most 8 % of the larger
// one's ink; a group is formed around each glyph not yet in one. The letter
// is one of the members' candidates, each member measured against it alone
// (in the case it is read in) within twice its own distance, and it must
// turn two distinct unknown words known, or one where the group holds three
// glyphs or more, no word of the group is left unknown and no more known
// words change than became known; no known word may become unknown, and of
// two letters that pass, neither is taken. Words of one letter are not
// weighed.
void ReadAlikeGlyphsAsWordsNeed(AlphabeticLineContext& context, GlyphRecord* line, uint8_t italic,
                                const ClassMask& mask, int16_t mode);

// An i right after an f of its word that reaches the f's top (within an
// eighth of the f's height) with no blank row in it (no dot standing apart)
// is the l of an fl drawn as one and cut apart, read i ("fiat" for "flat"),
// where the word with an l is known: it takes the l, at its own distance.
void ReadUndottedIAfterFAsL(InstanceId id, GlyphRecord* line, uint8_t italic, int16_t mode);

// Puts cls at the head of the list at the given distance: promoted where it
// is listed, else written in place of the last candidate (or after them
// where there is room).
void TakeClass(CandidateList& list, uint16_t cls, uint16_t distance);

// A letter as the word test reads it (folded, a Latin look-alike as the
// script's letter) with the classes of both cases that read as it.
struct WordLetterClasses {
    char letter;
    std::vector<uint16_t> classes;
};
// The letter a class reads as in the word test (WordLetterClasses).
char WordLetterOfClass(InstanceId id, uint16_t cls);
// The letters the mask lets be read, in class order of their first class.
std::vector<WordLetterClasses> MaskedWordLetters(InstanceId id, const ClassMask& mask);

// A glyph of a word the list does not know that holds two letters ("df" for
// "off", "carácto" for "carácter": an o and f, an e and r read as one glyph)
// is cut in two: each column that leaves both pieces w / 4 columns of
// a glyph at least w / 2 wide is tried, and where the two pieces, each by
// one of its first three candidates (a letter within 3,100), together no
// worse than twice the glyph's distance, make the word known (as they stand,
// or with one other letter read as the pair recut reads it), the glyph is
// replaced by them (the left piece inserted before it); of several such cuts
// the best read is taken, one per word. A glyph read below 1,300 is left,
// but for one read m (rn touching at the feet reads as m as surely), whose
// pieces may read within three times its distance.
// Where no cut in two makes the word known, a glyph 2 to 4 w wide is tried as
// three letters ("modyfikqi" for "modyfikacji"): the outer pieces are read
// at every column that leaves each piece w / 4, the middle piece between the
// three best-read left and right cuts, the three together no worse than
// three times the glyph's distance, the word known as cut or with one other
// letter read as the pair recut reads it. Where neither does, two glyphs of
// the word are each cut in two ("Konfiymtion": "gu" read as y, "ra" as m):
// each glyph's twelve cheapest readings of a letter pair, read as the cut in
// two reads them, and of the pairs of readings on two glyphs that make the
// word known the cheapest together; where none does, one glyph is cut in two
// and two other pieces of the word are joined (WeighPieceJoins; "exclwetites":
// "uy" read as w, an n in two strokes read ti), the cheapest such pair of
// readings again. A symbol between letters, which
// ends the words of the word walk, is tried in the word of the letters on
// both sides (a Russian line read "фикации" for "модификации"); so is a run
// of two to four symbols there, whose union is read as one letter or cut in
// two or three (a λ in pieces read as ")" and ".": "πρωτοκό" for
// "πρωτοκόλλου"; as one or two letters the word may also be known with one
// other letter read by its close candidate: "speiche?'ndeu" for
// "speichernden"), and a symbol left between letters together with those two
// letters ("et'mitteln" for "ermitteln", "Funktionsnaw'wen"), the pieces no
// worse than the records they replace.
void SplitGlyphsForKnownWords(AlphabeticLineContext& context, GlyphRecord* line, GlyphList& list, uint16_t w,
                              uint16_t h, uint8_t italic, const ClassMask& mask, int16_t mode);

// Instances that read a second script among Latin look-alikes (Greek,
// Cyrillic): a word the list knows only with its Latin letters read as the
// script's (IsKnownAcrossScripts) takes the script's letters, small where
// the word holds a small letter, its first letter a capital where it was
// read as one.
void ReadWordsInTheirScript(InstanceId id, GlyphRecord* line, uint8_t italic, int16_t mode);

// A letter as small or blurred text reads it and the letter it stands for
// (code-page bytes): a vowel without its mark and with it, a t for an i.
struct MarkedLetter {
    uint8_t plain;
    uint8_t marked;
};
// A mark that small or blurred text loses, in scripts whose words carry one
// at most: a word the list does not know, holding no marked letter of the
// table, takes the mark on the one letter that then makes it a known word;
// when two letters or marks would, the word is left as read.
void RestoreDroppedMarks(InstanceId instance, GlyphRecord* line, uint8_t italic, int16_t mode,
                         const MarkedLetter* letters, int count);
// A small i read as t (its dot joined to the stem) or as l (its dot lost):
// a word the list does not know takes i for the one t or l that then makes
// it a known word; when two would, the word is left as read.
void RestoreLookalikeI(InstanceId instance, GlyphRecord* line, uint8_t italic, int16_t mode);
// Letters read as their near look-alikes: in a word the list does not know
// (of at least kMinAlternativeLetters letters, no digit), a glyph's other
// letter candidates (the second to the fifth) within kAlternativeTenths
// tenths of its best distance are its other readings. Sets of one, then two,
// then up to kMaxAlternativeChanges readings on distinct glyphs are tried; at
// the first size where a set makes a known word, the set whose distances
// rise least over their glyphs' best (summed in thousandths of each best) is
// taken; when another set of that size rises as little, the word is left as
// read. A word of more than kMaxAlternativeOptions readings is left as read,
// and a size whose sets number more than kMaxAlternativeTrials is not tried.
// Where no set makes a known word, the same search runs once more with the
// candidates within kWideAlternativeTenths (the wider tie alone would give
// a long misread word too many readings to weigh).
// The word is a run of letters beside no
// digit, with any symbol between two of its letters that has a close letter
// candidate (a letter's piece read as a colon; not - ' " / &, which words
// are written with); `codes` says the candidates hold output codes (after
// ConvertClassesToCodes). A small letter read takes the small form of the
// letter promoted.
constexpr int kMinAlternativeLetters = 3;
constexpr int kAlternativeTenths = 12;
constexpr int kWideAlternativeTenths = 15;
constexpr int kMaxAlternativeOptions = 48;
constexpr int kMaxAlternativeChanges = 3;
constexpr int64_t kMaxAlternativeTrials = 4096;
void PromoteCloseAlternativeForKnownWord(InstanceId instance, GlyphRecord* line, int16_t mode, bool codes);
// Two letters that differ only by a mark the context rules cannot see or
// small text loses (Turkish i and dotless i, Slovak l and l with caron): in
// a word the list does not know, the one set of those letters read as the
// other that makes a known word is taken; when none or several would, the
// word is left as read. Words of up to kMaxSwappedLetters such letters are
// tried.
constexpr int kMaxSwappedLetters = 6;
void SwapLetterPairForKnownWord(InstanceId instance, GlyphRecord* line, uint8_t italic, int16_t mode, uint8_t first,
                                uint8_t second);
// A capital I in a word whose other letters are small, where the word needs
// a small letter: sans faces draw I and l alike, and an i whose dot joins its
// stem stands as tall ("Ios", "Iistenin", "Izleyerek"). In a word the list
// does not know, the one small letter of the tables' capitalISmalls that
// makes it known is read; when none or several would, the word is left.
void ReadCapitalIAsSmallLetter(InstanceId instance, GlyphRecord* line, uint8_t italic, int16_t mode);
// Marks a language writes on a word's last letter only: in a word the list
// does not know, every marked letter of the table before the last takes its
// plain letter (a dot or a speck read as an accent over an inner vowel).
void ReadInnerMarkedLettersPlain(InstanceId instance, GlyphRecord* line, uint8_t italic, int16_t mode,
                                 const MarkedLetter* letters, int count);

// Spelling correction of each word of the line (on output codes, or classes
// where the instance reads classes): an unknown word takes the edits of its
// best candidate, merging, splitting and relabelling its glyphs (inserted
// pieces come from `list`). Where the instance's rules say so, a word ending
// in a hyphen at the line's end is left alone. An instance with UTF-16
// tables reads its records' codes as UTF-16 units.
void CorrectWordSpelling(InstanceId instance, GlyphRecord* line, GlyphList& list, int16_t mode);
// In every word of at least two characters, inserts a word space before a
// capital that follows a small letter when the gap before it is wide enough
// against the line's word-space width T: 3 x gap >= 2 x T on an italic line,
// else 10 x gap >= 8 x T + 5. The line's last glyph is never split off.
// mode: the word-list mode, for the instance's word breaks (French apostrophes).
// An instance whose profile has split rules of its own (wordSplits) runs the
// frame of word_split_rules.h instead, with those rules.
void SplitWordAtCaseChange(InstanceId instance, GlyphRecord* line, GlyphList& list, uint8_t italic,
                           int16_t mode = 0);
// Splits each word of 3..30 characters that the word list does not know (and
// each longer word): "if"/"of" run into a listed word; else two listed words
// at the widest gap (10 x gap > 8 x T); else, from 13 characters, a chain of
// listed pieces found from the word's end at gaps wider than the word's mean
// gap (at least two cuts, at most one piece under three letters). An instance
// with split rules of its own runs them in the frame of word_split_rules.h.
void SplitRunTogetherWords(InstanceId instance, GlyphRecord* line, GlyphList& list, int16_t mode, uint8_t italic);
// Splits each word of 4..30 characters that the word list does not know, all
// small letters after the first, into two listed words of at least two
// characters at its widest gap measured between the glyphs' ink (InkGap),
// where that gap is wider than the boxes' gap (an f's hook over the space)
// and 10 x gap > 8 x T; or, one half unknown, into three when that half is
// two listed words of two characters or more at its widest box gap, again
// with 10 x gap > 8 x T ("gameof chess").
void SplitRunTogetherAtInkGaps(InstanceId instance, GlyphRecord* line, GlyphList& list, int16_t mode);
// Three walks over the line: letters read for brackets become brackets (E..J
// around a listed word -> [..], ( and [ read for c and I), numbers read with
// look-alike letters get their digits (o O l I z s b -> 0 0 1 1 2 5 6 in a
// token with at least two of $ % , 0-9), and two high marks close together
// become one double quote. Returns 1, or 0 when the memory for a token's
// digit map cannot be had. An instance whose profile has word rules of its
// own (fixBracketsAndDigits) runs those instead.
int FixBracketsAndDigits(InstanceId instance, GlyphRecord* line, GlyphList& list, int16_t mode);
// 0 for a token character of the bracket rule (letters, digits, ( ) / [ \),
// 1 otherwise.
int IsBracketTokenChar(uint16_t code);
// 0 for a token character of the digit rule (letters, digits, $ % ,), 1
// otherwise.
int IsDigitTokenChar(uint16_t code);

}  // namespace lexiscope::alphabetic
