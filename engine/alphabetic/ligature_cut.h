// Ligature cut of the English, Western and Central European and Turkish
// instances (the readers of Latin text): fonts draw fi, fl, ff, ft, ffi, ffl
// (and in some faces tt and Th) as one glyph, which the classifier reads as
// one wrong letter or a symbol (f, m, M, h, i, #, &, @) and the split passes,
// bound by their limits, leave whole. This pass tries such a glyph as two to
// four pieces cut where its letters meet and keeps the cut only when the
// pieces read those letters (glyphs -> classes, after the split and merge
// passes). The Greek and Cyrillic readers run the same pass for its cut of
// touching small letters (notes 4, 9, 13); their pieces never spell a Latin
// ligature.
//
//   LigatureCutColumns     columns where a ligature's letters may meet
//   IsLigatureLetters      whether piece letters spell a ligature the faces draw
//   IsLigatureSuspect      whether a glyph is worth trying
//   CutLigatureGlyphs      the pass over one line
//   LigatureTrials         suspects a pass left whole (note 16)
//
// Notes:
//  1. A letter boundary is searched as the model trainer cuts ligatures: at
//     the column of least ink within a few columns of each place a letter may
//     start, so the candidates are the columns holding the least ink of the
//     window around them.
//  2. Pieces are cropped, classified and placed by the split passes' own
//     primitives (ScoreGlyphPiece, InsertSplitPieces); a word the word list
//     knows lowers the pieces' scores to 5/6, as the word-guided split does.
//  3. Integer arithmetic throughout; scores are fitting distances (lower is
//     better).
//  4. Two letters of small or tight text may touch and read as one glyph
//     (a symbol & # along an italic slant, which the line's noise trimming
//     drops at a line start; a wider letter upright: m for rn, h for th).
//     The Latin readers try a suspect glyph as two lower-case letters
//     (accented ones of the instance's code page too: Turkish ın read as m),
//     taken only for a word the word list knows, when the word as read is
//     one the list does not know or the glyph fits its letter poorly.
//  5. A glyph whose word as read the word list knows is cut only into
//     another word it knows: a heavy or blurred h in "the" may read t t.
//  6. A capital read right after a small letter of its word (ff as E, ft as
//     V) is tried too, and cut only into a word the word list knows.
//  7. Two touching letters are also read with the second piece stripped of
//     the loose ink the cut severed from the first letter's stroke over it
//     (an f's hook), with the first piece stripped of the end of the second
//     letter's stroke reaching back over it, and, ending in y, j or g, with
//     the first piece stripped of the end of the tail that reaches back
//     under it ("dy" read as one symbol: the tail made the d's piece reach
//     below the line).
//  8. An f read as well as a cut's pieces must read, in a word the list
//     knows, is left whole: an italic f's tail and hook are no ligature.
//  9. Where the instance's split traits ask for it (the Latin readers), two
//     touching small letters read as one small letter (rn as m, ve as w:
//     small screen text read at double size) are cut only into a known
//     word. Where the list holds the word as read as it stands ("modem" for
//     "modern"), the pieces must also read better than the glyph, both words
//     taking the known-word 5/6; a word known only through a stem rule
//     ("moming" through "mom") counts as not held.
// 10. Two touching letters read poorly as one glyph may make a known word
//     on their own ("by" read as one symbol at a line start).
// 11. An italic f's tail reaches below the line, so the f piece of a
//     ligature or of two touching letters may read j or J: it is taken for
//     the f only in a word the list knows ("shift", "official", "flask" in
//     italic serif faces).
// 12. A symbol narrower than the line's typical letter may be two narrow
//     letters joined (fl read as # in a wide sans, whose round letters set
//     the typical width): it is cut only into a word the list knows.
// 13. Three or four small letters may touch as well ("pos" read as one
//     symbol in small italic screen text): when no ligature reading fits,
//     the glyph is tried as three or four pieces under the same terms as a
//     touching pair, each piece by one of its first candidates (five for
//     three pieces, or as many as note 17 allows; three for four), and cut
//     only into a word the list knows.
// 14. A small letter (n, u, v, w) read on a glyph as tall as the line's
//     typical height is two tall letters touching more often than not (ll
//     as n: "fen" for "fell"): in a word the list knows as read it is tried
//     as a touching pair too, on the same equal terms as in note 9.
// 15. A glyph read as m whose word as read the list does not know is cut
//     into a pair its split traits draw as m (mShapedPairs: rn, and the
//     Turkish ın and nı), and one read as n into a pair they draw as n
//     (nShapedPairs: the Turkish rı), when that makes a word it knows, even
//     when the pieces read no better than the glyph (within the known word's
//     caps and limits): only the word tells them apart ("altematifi",
//     "kalıbmı", "dosyalan").
//     Other pairs an m may be cut into ("tw" of "tweeting") must still read
//     better than it. A piece read as an upright bar (l I 1 | i) reads the
//     pairs' stem letter (mShapedStemLetter: the Turkish ı, a bare stem the
//     classifier never names on a piece) and takes its class.
// 16. Where the pass runs, a word's other letters may still be misread (ı
//     read as 1 in "kullamc1lar", a loose accent), so the word that tells a
//     cut's letters apart is not known yet: every reader that runs the pass
//     runs it whole once more after its word passes. A suspect that
//     pass finds exactly as the first pass left it (its box, candidates,
//     position flags, the record after it, its word as read and the line's
//     typical size) would be tried on the same terms and left whole again:
//     it is skipped.
// 17. Where the instance's split traits ask for it (every reader but the
//     English one) and the word as read is one the list does not know, a
//     piece may read its letter by any of its candidates, not only its first
//     five ("différents", "Schiffe", "difficile" on italic pen stills). The
//     cut must still make a known word within the known word's caps; pieces
//     that cannot reach those caps are refused before the word is looked up.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/glyph_pool.h"
#include "engine/base/rect16.h"

namespace lexiscope::alphabetic {

struct AlphabeticLineContext;

// Most boundary columns LigatureCutColumns reports.
constexpr int kMaxLigatureColumns = 12;

// Candidate boundary columns of a glyph `width` columns wide with column ink
// counts `ink`: each column in [margin, width - 1 - margin] that holds the
// least ink of the columns within `reach` of it (inside that range), one per
// run of equal columns (its middle). Written ascending into out (room for
// kMaxLigatureColumns; when there are more, those with least ink are kept).
// Returns the count; 0 for a missing array or a range too narrow.
int LigatureCutColumns(const uint16_t* ink, int width, int margin, int reach, uint16_t* out);

// True when the n piece codes (left to right) spell one of the ligatures the
// faces draw: f + f, i, l or t; f + f + i or l; t + t; T + h. An l may read
// as I, 1 or |; an accented letter is never a piece. (The pass also takes such
// a bar for the i of fi or ffi, whose dot some faces draw as part of the f,
// when the word list knows the word.)
bool IsLigatureLetters(const uint16_t* codes, int n);

// True when the glyph may be a ligature or two touching letters: at least as
// tall as the line's typical height th and as wide as its typical width tw,
// and read as a letter a ligature is misread as (f, h, m, M, or i: an fi left
// alone once the split passes cut a following letter off it) or two touching
// letters are (k for ic, d for cl, w for vv, U, n or u for ll, v), as an
// accented small letter of the code page (the hook of fi read as its mark), as
// a symbol, as a capital right after a small letter of its word, or with a
// score above the classifier's usual acceptance. A glyph read as a symbol
// needs only two thirds of tw (two narrow letters joined: fl read as #).
// Where the split traits ask for it (the Latin readers), a glyph lower than
// th but at least two thirds of it, read as m or w (or n, where they draw a
// pair as n), is a suspect too. Where they look for touching letters only
// (Greek, Cyrillic), the letters a ligature is misread as and the accented
// small letters make no suspect.
bool IsLigatureSuspect(InstanceId id, const GlyphRecord& glyph, uint16_t tw, uint16_t th);

// A suspect glyph a pass tried and left whole, as the pass saw it.
struct LigatureTrial {
    base::Rect16 box{};
    CandidateList candidates{};
    uint16_t positionFlags = 0;
    base::Rect16 nextBox{};     // the record after it (all 0 when none)
    uint8_t nextSeparator = 0;
    std::array<char, 40> word{};  // its word as read (empty for a lone glyph)
    uint16_t tw = 0, th = 0;      // the line's typical glyph size the pass was given
};
using LigatureTrials = std::vector<LigatureTrial>;

// The pass: each suspect glyph of the line is tried as two, three and four
// pieces at its candidate columns (on an italic line, also at the columns of
// a copy sheared upright, the pieces cut from that copy or taking the glyph's
// own pixels along the slant; a glyph whose i's dot the grouping left apart
// is cut together with that dot, whose record goes when a cut is taken). The
// cut whose pieces spell a ligature (or, in a word the word list knows, a
// ligature touching one further letter or a second ligature: f i x, fi ft;
// or whose pieces read the ligature's letters by one of their next four
// candidates where the first is another letter, such a candidate then put
// first and scored by its own distance; for an instance whose split traits
// ask for it, two to four touching lower-case letters: th, ch read as & or
// #, rn read as m, tried when the word as read is one the list does not know
// or the glyph's own score is above the classifier's usual acceptance) with
// the best mean score, every piece within the split passes' piece cap and the
// mean within their pair limit (when the word list knows the word, the scores
// lowered to 5/6, each piece and the mean within 2,800), the mean below the
// glyph's own score, replaces the glyph: pieces inserted to its left, the
// glyph keeps the last one, each re-ranked by position. A glyph whose word as
// read the list knows is cut only into a word it knows; a glyph read well as
// one of the touching-pair letters with its top at the x-height is tried as a
// pair only (a ligature's f is tall). italic: 1 on an italic line. When
// trials is given, a suspect found in it as it stands is skipped and each
// suspect tried and left whole is added to it (note 16). True when a glyph
// was cut.
bool CutLigatureGlyphs(AlphabeticLineContext& context, GlyphRecord* line, GlyphList& list, uint16_t tw, uint16_t th,
                       uint8_t italic, const ClassMask& mask, int16_t mode, LigatureTrials* trials = nullptr);

}  // namespace lexiscope::alphabetic
