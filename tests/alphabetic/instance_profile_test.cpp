// Instance profiles: every one of the ten names its own instance, and each
// pass an instance does not run is an explicit null (no fallback on another
// instance's tables); an id outside the ten reads no instance.
#include "engine/alphabetic/instance_profile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

#include "engine/alphabetic/context_pass.h"
#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/glyph_merge.h"
#include "engine/alphabetic/glyph_split.h"
#include "engine/alphabetic/word_check.h"
#include "engine/alphabetic/word_services.h"

namespace lexiscope::alphabetic {
namespace {

// Checks ProfileOf against hand-written tables: each row states what one id's profile has to hold,
// and a loop looks the profile up by id and compares it with its row. One table covers the name,
// the pass tables and the url and lookalike settings, another the on/off steps, and a last test
// looks up an id past the valid range. Pass tables are compared by address, so a profile that
// pointed at an equal copy would still fail.
struct ProfileCase {
    InstanceId id;
    const char* name;
    const ContextTraits* context;
    const MergeTraits* merge;
    const SplitTraits* split;
    const WordCheckTables* wordCheck;
    // True where readingStages must hold at least one stage. In the table it is false in just the
    // rows whose four pass pointers are null: kAr, kTh and kVi.
    bool pipeline;
    AtTrigger at;
    SpaceRule spaces;
    bool lookalikes;
};

TEST(InstanceProfile, EveryInstanceHasItsOwnProfile) {
    // The rows are filled by position. The four pointers have different types, so two of them
    // swapped would not compile. Tables need not share a prefix within a row: kRu pairs three
    // Cyrillic tables with kRussianWordCheckTables.
    const ProfileCase cases[] = {
        {InstanceId::kEng, "AlphabeticEngineEng", &kEnglishContextTraits, &kEnglishMergeTraits, &kEnglishSplitTraits,
         &kEnglishWordCheckTables, true, AtTrigger::kAny, SpaceRule::kNextToDotOrAt, true},
        {InstanceId::kAr, "AlphabeticEngineAr", nullptr, nullptr, nullptr, nullptr, false, AtTrigger::kAny,
         SpaceRule::kNextToDotOrAt, false},
        {InstanceId::kEeu, "AlphabeticEngineEeu", &kCentralEuropeanContextTraits, &kCentralEuropeanMergeTraits, &kCentralEuropeanSplitTraits,
         &kCentralEuropeanWordCheckTables, true, AtTrigger::kWithPrevious, SpaceRule::kNextToDotOrAt, true},
        {InstanceId::kGr, "AlphabeticEngineGr", &kGreekContextTraits, &kGreekMergeTraits, &kGreekSplitTraits, &kGreekWordCheckTables, true, AtTrigger::kWithPrevious,
         SpaceRule::kNextToDotOrAt, true},
        {InstanceId::kWeu, "AlphabeticEngineWeu", &kWesternEuropeanContextTraits, &kWesternEuropeanMergeTraits, &kWesternEuropeanSplitTraits,
         &kWesternEuropeanWordCheckTables, true, AtTrigger::kAny,
         SpaceRule::kNextToDotOrAt, true},
        {InstanceId::kAlnum, "AlphabeticEngineAlnum", &kAlnumContextTraits, &kLettersDigitsMergeTraits, &kLettersDigitsSplitTraits,
         &kLettersDigitsWordCheckTables, true,
         AtTrigger::kNone, SpaceRule::kAnyNarrow, true},
        {InstanceId::kRu, "AlphabeticEngineRu", &kCyrillicContextTraits, &kCyrillicMergeTraits, &kCyrillicSplitTraits, &kRussianWordCheckTables, true, AtTrigger::kWithPrevious,
         SpaceRule::kNextToDotOrAt, true},
        {InstanceId::kTh, "AlphabeticEngineTh", nullptr, nullptr, nullptr, nullptr, false, AtTrigger::kAny,
         SpaceRule::kNextToDotOrAt, true},
        {InstanceId::kTr, "AlphabeticEngineTr", &kTurkishContextTraits, &kTurkishMergeTraits, &kTurkishSplitTraits, &kTurkishWordCheckTables, true, AtTrigger::kWithPrevious,
         SpaceRule::kNextToDotOrAt, true},
        {InstanceId::kVi, "AlphabeticEngineVi", nullptr, nullptr, nullptr, nullptr, false, AtTrigger::kNarrowBetween,
         SpaceRule::kNextToDotOrAt, true},
    };
    // A new instance without a row stops the build here. Only the number of rows is checked, so a
    // repeated id would still compile and leave another instance untested.
    static_assert(std::size(cases) == kInstanceCount);
    for (const ProfileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const InstanceProfile& p = ProfileOf(c.id);
        EXPECT_EQ(p.id, c.id);
        EXPECT_STREQ(p.name, c.name);
        // Address checks: both accessors must hand out the members inside this very profile, not a
        // second table with the same contents.
        EXPECT_EQ(&TraitsOf(c.id), &p.traits);
        EXPECT_EQ(&EngineConfigOf(c.id), &p.engine);
        // Two separate fields hold this count, so a change to one has to be made in the other.
        EXPECT_EQ(p.traits.primary.classCount, p.traits.classCount);
        EXPECT_GT(p.engine.listCount, 0);
        EXPECT_EQ(p.context, c.context);
        EXPECT_EQ(p.merge, c.merge);
        EXPECT_EQ(p.split, c.split);
        EXPECT_EQ(p.wordCheck, c.wordCheck);
        EXPECT_EQ(!p.readingStages.empty(), c.pipeline);
        EXPECT_EQ(p.url.at, c.at);
        EXPECT_EQ(p.url.spaces, c.spaces);
        EXPECT_EQ(p.lookalike.enabled, c.lookalikes);
        // Strictly below: the largest maxLetters that passes is kWordTextCapacity - 1.
        EXPECT_LT(p.words.maxLetters, kWordTextCapacity);
    }
}

TEST(InstanceProfile, SmallerStepsRunWhereTheProfileSaysSo) {
    struct StepCase {
        InstanceId id;
        // All six have the same type and are filled by position, so a swapped pair in a row
        // compiles and shows up only as a failed expectation.
        bool bonus, movePi, strokes, wideFlag, plainEnglish, thaiCleanup;
    };
    const StepCase cases[] = {
        {InstanceId::kEng, true, false, true, true, true, false},
        {InstanceId::kAr, true, false, false, true, true, false},
        {InstanceId::kEeu, true, false, false, false, false, false},
        {InstanceId::kGr, true, true, false, false, false, false},
        {InstanceId::kWeu, false, false, false, false, false, false},
        {InstanceId::kAlnum, true, false, false, true, false, false},
        {InstanceId::kRu, true, false, false, false, false, false},
        {InstanceId::kTh, false, false, false, false, false, true},
        {InstanceId::kTr, true, false, false, false, false, false},
        {InstanceId::kVi, false, false, false, false, false, false},
    };
    static_assert(std::size(cases) == kInstanceCount);
    for (const StepCase& c : cases) {
        // Fetched before the trace because the rows carry no name; the profile's own name labels
        // the failures.
        const InstanceProfile& p = ProfileOf(c.id);
        SCOPED_TRACE(p.name);
        EXPECT_EQ(p.closePromotionBonus, c.bonus);
        EXPECT_EQ(p.movePiSecond, c.movePi);
        EXPECT_EQ(p.rebuildsStrokeGlyphs, c.strokes);
        EXPECT_EQ(p.reportsWideFlag, c.wideFlag);
        EXPECT_EQ(p.plainEnglishSlot, c.plainEnglish);
        EXPECT_EQ(p.cleanup.thai, c.thaiCleanup);
        // Steps that belong to one instance each.
        EXPECT_EQ(p.stackedClusters, c.id == InstanceId::kTh);
        // Comparing with the id test checks both directions: the flag must be set on its one owner
        // and clear on the other nine.
        EXPECT_EQ(p.lettersDigitsMasks, c.id == InstanceId::kAlnum);
        EXPECT_EQ(p.italianMask, c.id == InstanceId::kWeu);
        EXPECT_EQ(p.arabicShapes, c.id == InstanceId::kAr);
        EXPECT_EQ(p.joiningRecords, c.id == InstanceId::kAr);
        EXPECT_EQ(p.linesIgnoreMode, c.id == InstanceId::kAlnum);
    }
}

TEST(InstanceProfile, AnIdOutsideTheTenReadsNoInstance) {
    const InstanceProfile& p = ProfileOf(static_cast<InstanceId>(kInstanceCount));
    // ProfileOf returns a reference, so an unknown id cannot be reported as null. It yields a
    // profile named "none" whose tables are null and whose counts are zero.
    EXPECT_STREQ(p.name, "none");
    EXPECT_EQ(p.context, nullptr);
    EXPECT_EQ(p.merge, nullptr);
    EXPECT_EQ(p.split, nullptr);
    EXPECT_EQ(p.wordCheck, nullptr);
    EXPECT_TRUE(p.readingStages.empty());
    EXPECT_FALSE(p.lookalike.enabled);
    EXPECT_EQ(p.traits.classCount, 0);
    EXPECT_EQ(p.engine.listCount, 0);
    EXPECT_EQ(p.engine.glyphEntry, GlyphEntryForm::kNone);
    // The addresses must differ, so the lookup may not fall back on the kEng profile.
    EXPECT_NE(&p, &ProfileOf(InstanceId::kEng));
}

}  // namespace
}  // namespace lexiscope::alphabetic
