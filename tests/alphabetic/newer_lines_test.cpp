// The newer-generation instances (Central European, Greek, Cyrillic,
// Turkish) and the letters-and-digits instance read whole lines rendered in
// a face held out from their training, through EngineRecognize.
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/embedded_models.h"
#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/line_pipeline.h"
#include "engine/alphabetic/word_spaces.h"
#include "engine/api/engine_reset.h"
#include "engine/base/code_tables.h"
#include "engine/base/engine_state.h"
#include "engine/base/languages.h"
#include "tests/alphabetic/line_fixtures.h"
#include "tests/alphabetic/synthetic_line.h"
#include "tests/support/render.h"

namespace lexiscope::alphabetic {
namespace {

// Letters, digits and symbols requested.
constexpr uint16_t kAllClasses = 7;
constexpr const char* kSerif = "LiberationSerif-Regular.ttf";

// The code-page bytes of a UTF-8 text for a language (0x3F for a character
// the code page lacks).
std::string ToCodePage(const std::string& utf8, int language) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<uint8_t>(utf8[i]);
        uint32_t cp = c;
        int extra = 0;
        if (c >= 0xF0) cp = c & 0x07, extra = 3;
        else if (c >= 0xE0) cp = c & 0x0F, extra = 2;
        else if (c >= 0xC0) cp = c & 0x1F, extra = 1;
        ++i;
        for (int k = 0; k < extra && i < utf8.size(); ++k, ++i) cp = (cp << 6) | (static_cast<uint8_t>(utf8[i]) & 0x3F);
        if (cp < 0x80) {
            out += static_cast<char>(cp);
            continue;
        }
        const uint16_t code = base::UnicodeToCodePage(static_cast<uint16_t>(cp), language);
        out += static_cast<char>(code != 0 ? code & 0xFF : '?');
    }
    return out;
}

std::string Escaped(const std::string& s) {
    std::string out;
    char buf[8];
    for (char c : s) {
        if (static_cast<uint8_t>(c) < 0x80) out += c;
        else std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<uint8_t>(c)), out += buf;
    }
    return out;
}

struct Instance {
    InstanceId id;
    int16_t sub;
};

Instance InstanceOf(int language) {
    if (language == base::kLanguageRussian) return {InstanceId::kRu, 2};
    if (language == base::kLanguageGreek) return {InstanceId::kGr, 2};
    if (language == base::kLanguageTurkish) return {InstanceId::kTr, 2};
    if (base::IsCentralEuropean(language))
        return {InstanceId::kEeu, static_cast<int16_t>(language - base::kLanguagePolish + 2)};
    return {InstanceId::kAlnum, 0};
}

class NewerLines : public ::testing::Test {
protected:

    void SetUp() override {
        ResetEnginesForTests();
        ResetInstanceStatesForTests();
        api::ResetEngineStateForTests();
        // The word lists of the data folder.
        ASSERT_TRUE(base::SetEngineDataDirectory(LEXISCOPE_DEFAULT_DATA_DIR));
    }
    void TearDown() override {
        ResetEnginesForTests();
        ResetInstanceStatesForTests();
        api::ResetEngineStateForTests();
    }

    // The line as the instance reads it: code-page bytes, spaces for
    // separators; "<...>" when it could not be read.
    std::string Read(const std::string& text, int language, int px, uint16_t flags = kAllClasses,
                     const char* font = kSerif, int16_t sub = -1, int* count = nullptr) {
        const Instance in = InstanceOf(language);
        if (EmbeddedModelSet(in.id, false).size == 0) return "<no model>";
        if (EngineInit(in.id, sub >= 0 ? sub : in.sub) != 1) return "<no init>";
        const std::string path = testsupport::FindFont(font);
        if (path.empty()) return std::string("<no font ") + font + ">";
        testing::OwnedDib line;
        testsupport::GreyImage grey;
        if (!testing::RenderAndBinarise(text, path, px, line, &grey)) return "<render failed>";
        if (const char* out = std::getenv("LEXISCOPE_TEST_PNG_DIR"); out != nullptr)
            testsupport::WritePng(std::string(out) + "/newer_" + std::to_string(language) + ".png", grey);
        LineResultBuffer buffer{};
        const int ok = EngineRecognize(in.id, &buffer, flags, sub >= 0 ? sub : in.sub, line.dib);
        EngineRelease(in.id);
        if (ok != 1) return "<not read>";
        std::string read;
        for (int i = 0; i < LineResultCount(buffer); ++i) read += static_cast<char>(ReadByteCodeEntry(buffer, i).code);
        if (count != nullptr) *count = LineResultCount(buffer);
        return read;
    }
};

struct LanguageLine {
    int language;
    const char* utf8;
    int px;
};

TEST_F(NewerLines, Probe) {
    const LanguageLine lines[] = {
        {base::kLanguageRussian, "Съешь же ещё этих мягких французских булок", 28},
        {base::kLanguageRussian, "мягких", 28},
        {base::kLanguageGreek, "Ξεσκεπάζω την ψυχοφθόρα βδελυγμία", 32},
        {base::kLanguagePolish, "Zażółć gęślą jaźń", 32},
        {base::kLanguageCzech, "Příliš žluťoučký kůň", 32},
        {base::kLanguageHungarian, "Árvíztűrő tükörfúrógép", 32},
        {base::kLanguageSlovak, "Ľúbim ťa, ďateľ", 32},
        {base::kLanguageRomanian, "Şi ţara", 32},
        {base::kLanguageSlovenian, "Čez šum", 32},
        {base::kLanguageCroatian, "Đak žvače ćevap", 32},
        {base::kLanguageTurkish, "Pijamalı hasta yağız şoföre çabucak güvendi", 32},
        {base::kLanguageLettersDigits, "abc123 XYZ", 32},
    };
    for (const LanguageLine& l : lines) {
        const std::string expected = ToCodePage(l.utf8, l.language);
        const std::string read = Read(l.utf8, l.language, l.px);
        std::printf("%d %s\n  want %s\n  read %s\n", l.language, read == expected ? "OK" : "DIFF", Escaped(expected).c_str(), Escaped(read).c_str());
    }
}

}  // namespace
}  // namespace lexiscope::alphabetic
