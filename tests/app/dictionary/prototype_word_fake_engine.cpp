// Base forms of a text against the fake engine: each blank-separated piece
// goes to the engine in the language's mask, a piece without a base form
// stays, empty pieces keep their blanks.
#include <gtest/gtest.h>

#include "app/dictionary/prototype_word_controller.h"
#include "app/ocr/kd_ocr_controller.h"
#include "tests/app/ocr/fake_engine/fake_engine.h"

namespace {

using lexiscope::dictionary::PrototypeWordController;
using lexiscope::ocr::KDOCRController;
namespace fake = lexiscope::fakeengine;

// Each test loads the fake engine's script with base forms, calls the controller, then reads back
// what the engine was asked, so both the returned text and the split into pieces are checked. The
// script outlives a single call, so SetUp resets it before each test and the tests hold
// fake::mutex() while they touch it.
class PrototypeWordFakeEngine : public testing::Test {
protected:
    void SetUp() override {
        fake::Reset();
        std::lock_guard<std::mutex> hold(fake::mutex());
        fake::wordScript().baseForms = {{u"running", u"run"}, {u"dogs", u"dog"}, {u"Häuser", u"Haus"}};
    }
    std::vector<std::u16string> Words() {
        // The list is copied while the lock is held, so the caller compares its own copy.
        std::lock_guard<std::mutex> hold(fake::mutex());
        return fake::wordScript().baseFormWords;
    }
};

TEST_F(PrototypeWordFakeEngine, EveryPieceInOrder) {
    struct Case {
        const char* text;
        const char* result;
        std::vector<std::u16string> asked;
    } cases[] = {
        {"running dogs", "run dog", {u"running", u"dogs"}},
        {"running  fast", "run  fast", {u"running", u"", u"fast"}},
        {"Häuser", "Haus", {u"Häuser"}},
        {"dogs ", "dog ", {u"dogs", u""}},
    };
    for (const Case& c : cases) {
        // Drops the words asked in the case before, which Words() would otherwise return as well;
        // the base forms are scripted again afterwards.
        fake::Reset();
        {
            std::lock_guard<std::mutex> hold(fake::mutex());
            fake::wordScript().baseForms = {{u"running", u"run"}, {u"dogs", u"dog"}, {u"Häuser", u"Haus"}};
        }
        EXPECT_EQ(PrototypeWordController::prototypeStringFromString(std::string(c.text), "MLS_English", nullptr),
                  c.result);
        // The two blanks in "running  fast" enclose an empty piece, which is asked too and comes
        // back empty.
        EXPECT_EQ(Words(), c.asked) << c.text;
    }
}

TEST_F(PrototypeWordFakeEngine, OneWordGoesInItsLanguagesMask) {
    EXPECT_EQ(PrototypeWordController::prototypeWordFromString("Häuser", "MLS_German"), "Haus");
    std::lock_guard<std::mutex> hold(fake::mutex());
    EXPECT_EQ(fake::wordScript().lastMode, KDOCRController::modeMaskFromString(std::string("MLS_German")));
    // Pins the low bits with a literal, because the line above takes its expectation from
    // modeMaskFromString itself.
    EXPECT_EQ(fake::wordScript().lastMode & 0x7F, 7u);
}

}  // namespace
