// Loose marks: on small text read at double size, and on blurred stills, the
// dot of an i, the hook of an f or an accent may come apart from its letter
// (the grouping and the broken-glyph merge, bound by their limits, leave it
// alone). The classifier reads such a piece as a mark (" ' = - *), and a mark
// inside a word cuts it in two for the word at the point ("o1"lcloth",
// "lit"ted", "spe'cifier"). This pass joins the mark to the letter below it
// when the joined glyph reads a letter that makes the word one the word list
// knows (glyphs -> classes; English runs it after the first context pass,
// the other Latin, Greek and Cyrillic readers after the low-confidence split
// and the ligature cut, whose pieces the word needs).
//
//   IsLooseMarkOver   whether a glyph is a small mark over a neighbour's columns
//   JoinLooseMarks    the pass over one line
//   ReadLetterPiecesInKnownWords  the late pass for letters in pieces: a
//                    symbol inside a word read as a letter, dropped as a
//                    stray mark or joined with the piece beside it, an r's
//                    broken-off arm and two bars joined, where the word is
//                    then known
//   JoinWordPiecesIntoKnownWords  the late pass for a word read in two
//                    pieces: a space read inside a known word removed
//   RestoreLoneGlyphSpaces  a single glyph the word-space pass joined to
//                    the word before it stands alone again unless it
//                    completes that word
//
// Notes:
//  1. A loose mark is at most a third of the typical height tall and at most
//     the typical width wide, its bottom lies above the middle of the letter
//     it shares columns with, and that letter is at least half the typical
//     height tall; the mark reads as neither a letter nor a digit.
//  2. The letters tried are the mark's neighbours, then the two letters of
//     its word before the one in front of it: a split of touching letters
//     inserts its pieces before the mark that stood over them ("spéc" read
//     as one glyph leaves the accent after the c).
//  3. The joined glyph is classified and placed by the merge passes' own
//     primitives (MakeMergeTrial, ApplyPairMerge). It is kept only when it
//     reads a small letter of the instance's code page (marked or not)
//     within the merge passes' word limit (2100) and the word through the
//     mark, with the joined letter in place of the two pieces, is one the
//     word list knows, while the word read without the mark is not. A mark
//     inside a word over an i or j that the joined glyph reads as that same
//     letter is its dot: it joins when the word is known either way.
//  4. A letter's piece read apart as a symbol cuts its word in two for the word
//     at the point ("zá?ornou", "wy)ściowy", "mér.etekhez"). The late symbol
//     pass reads such a symbol, with letters on both sides, as the first letter
//     among its candidates that makes the word (three letters or more) one the
//     list knows; so is a symbol at a word's start or end that stands beside no
//     written word ("©oft": @ # % * + = < > | _ ~ ^ $, backslash, © ® ™ • § ¶),
//     and a closing bracket at a word's start or an opening one at its end
//     (")est"). Else a small mark inside the word (. , : ; ` ^ ~ *, at most a
//     third of the typical height tall and the typical width wide) whose word
//     is known without it is dropped, and so is a speck read as an apostrophe
//     there (no taller or wider than a third of the typical height: an
//     apostrophe stands about half of it; "Ce'tte" on a specked still) where
//     the list does not know the word with the apostrophe ("it's" stays). A
//     symbol still left with a letter beside
//     it is joined with its next piece, else its previous one (a letter or
//     another symbol, not a digit), when the union, classified by the merge
//     primitives, reads a letter among its candidates that makes the word known
//     ("bei?n" -> "beim", "kodowan')e" -> "kodowanie"). Symbols that stand
//     inside written words (- ' " / &) are never the symbol tried, though an
//     apostrophe may be the piece joined. The join is not tried when the word
//     through the letter beside the symbol is known without the symbol (a stop
//     after a word), and it must read another letter than that one (a mark is
//     not taken into its neighbour unchanged). Last, in a word the list does
//     not know, two narrow letters side by side that are bars (the word-check
//     tables' barLetters: i l I j and the code page's marked ones), or a
//     letter of barLeaders (the Cyrillic ь, ъ) and what follows, are joined
//     when the union reads a letter that makes the word known ("nélkiil" ->
//     "nélkül", "базъL" -> "базы"); narrow means under two thirds of the
//     typical width, the pair no wider than one and a half. Before them, an
//     r whose arm broke off at a hairline join (a bar at the x-height, then a
//     piece above its middle, no letter, at most half the typical height
//     tall, its top level with the bar's and starting at most a sixth of the
//     typical height right of it) is joined again, each union read as one of
//     its first three small letters within the ligature cut's piece cap
//     (2500): every such r of the word together, else one alone, where the
//     word is then known ("l'egulál'ní" -> "regulární").
//  5. A word space may be read inside a word (wide letter gaps of a
//     monospaced face, a gap doubled with small text: "KA TALOGU",
//     "spec ifica"), and the word at the point is then cut short. Two words
//     are joined when the list knows their union and does not know one of
//     them of two letters or more, or one of them is a single letter that is
//     no word of the language ("bei n", "lo s"; a one-letter word, a, i, v,
//     stands beside words and is seldom listed: the word-check tables name
//     each language's), and the space between them is no wider than the
//     line's narrow word spaces (the width a quarter of the way up their
//     order: one tight space between two italic words would otherwise hold
//     back every join of its line, "λίστ ας").
//  6. The word-space passes join a single glyph between two word spaces to
//     the word before it when the first space was a doubtful one: a broken
//     piece of a letter stands that way. So does a one-letter word (a, i, v,
//     w, в) where the space after it is the wider, and the word it joins is
//     then misread as one ("chybyv", "alternatyww", "fora"). Right after the
//     spaces are made, such a glyph gets its space back unless it completes
//     the word before it: that word is unknown without the glyph and known
//     with it ("nagy a" stays apart though "nagya" is a word too).
//     A single glyph at a word's start is never given a space by a doubtful
//     gap (one glyph is no word yet), so a one-letter word joins the word
//     after it ("ovarios" for "o varios", "awersji"): such a glyph gets the
//     space when it reads as a one-letter word of the language before a word
//     of three letters or more, unless the list knows the joined word and
//     not the word after the glyph.
//  7. Integer arithmetic throughout; scores are raw classifier distances
//     (lower is better).
#pragma once

#include <cstdint>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/glyph_pool.h"
#include "engine/alphabetic/word_spaces.h"

namespace lexiscope::alphabetic {

struct AlphabeticLineContext;

// True when `mark` is a loose mark over `letter` (note 1): th and tw are the
// line's typical height and width.
bool IsLooseMarkOver(InstanceId id, const GlyphRecord& mark, const GlyphRecord& letter, uint16_t tw, uint16_t th);

// The pass: each loose mark of the line is tried joined with the letters of
// note 2 in turn, and the first join that note 3 accepts replaces the two
// records by one (the letter's record keeps the joined glyph). `mode` is the word-list mode of
// IsDictionaryWord. Returns true when a mark was joined; false also when the
// line is null or a trial cannot be classified (joins made stay).
bool JoinLooseMarks(AlphabeticLineContext& context, GlyphRecord* line, GlyphList& list, uint16_t tw, uint16_t th,
                    uint8_t italic, const ClassMask& mask, int16_t mode);

// The late pass of note 4 over one line: th and tw are the line's typical
// height and width, `mode` the word-list mode of IsDictionaryWord. Returns
// true when a symbol was read as a letter, dropped or joined, or two pieces
// were joined (a trial that cannot be classified ends the joins; changes made
// stay).
bool ReadLetterPiecesInKnownWords(AlphabeticLineContext& context, GlyphRecord* line, GlyphList& list, uint16_t tw,
                                 uint16_t th, uint8_t italic, const ClassMask& mask, int16_t mode);

// The late pass of note 5 over one line: `mode` is the word-list mode of
// IsDictionaryWord. True when a space was removed.
bool JoinWordPiecesIntoKnownWords(InstanceId id, GlyphRecord* line, GlyphList& list, int16_t mode);

// The pass of note 6 over the joins and held spaces a word-space insertion of
// `line` just made (no record changed since): `mode` is the word-list mode of
// IsDictionaryWord. Returns the number of spaces given back; it stops when
// the record pool is exhausted or a separator's bitmap cannot be allocated.
int RestoreLoneGlyphSpaces(InstanceId id, GlyphRecord* line, GlyphList& list, int16_t mode,
                           const LoneGlyphJoins& joins);

}  // namespace lexiscope::alphabetic
