// Split passes of the Western European instance: touching bold serif letters
// read through the whole pipeline, the shape tests on drawn glyphs and line
// images, and the rules of the passes on scripted glyph lines.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/embedded_models.h"
#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/glyph_shape_tests.h"
#include "engine/alphabetic/glyph_split.h"
#include "engine/alphabetic/instance_profile.h"
#include "engine/alphabetic/instances/western_european_split.h"
#include "engine/alphabetic/instances/western_european_words.h"
#include "engine/alphabetic/line_pipeline.h"
#include "engine/api/engine_reset.h"
#include "engine/base/engine_state.h"
#include "tests/alphabetic/line_fixtures.h"
#include "tests/alphabetic/synthetic_line.h"
#include "tests/support/render.h"
#include "tools/wordlists/word_list_builder.h"

namespace lexiscope::alphabetic {
namespace {

constexpr InstanceId kWeu = InstanceId::kWeu;
constexpr uint16_t kAllClasses = 7;

std::string ToCp1252(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<uint8_t>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            out += static_cast<char>(((c & 0x1F) << 6) | (static_cast<uint8_t>(utf8[++i]) & 0x3F));
        }
    }
    return out;
}

// A glyph record over a drawn bitmap (rows given top first, '#' ink), owning
// a malloc'ed copy.
struct DrawnGlyph {
    GlyphRecord g{};
    explicit DrawnGlyph(const std::vector<std::string>& art, int left = 0, int bottom = 0) {
        const testing::ArtBitmap a(art);
        g.bitmap = static_cast<uint8_t*>(std::malloc(a.bytes.size()));
        std::memcpy(g.bitmap, a.bytes.data(), a.bytes.size());
        g.left = static_cast<int16_t>(left);
        g.right = static_cast<int16_t>(left + a.width - 1);
        g.bottom = static_cast<int16_t>(bottom);
        g.top = static_cast<int16_t>(bottom + a.height - 1);
    }
    ~DrawnGlyph() { std::free(g.bitmap); }
    DrawnGlyph(const DrawnGlyph&) = delete;
    DrawnGlyph& operator=(const DrawnGlyph&) = delete;
};

// ---------------------------------------------------------------------------
// Whole lines through the Western European pipeline
// ---------------------------------------------------------------------------

class WeuSplitLines : public ::testing::Test {
  protected:
    std::string dir;

    void SetUp() override {
        ResetEnginesForTests();
        ResetInstanceStatesForTests();
        api::ResetEngineStateForTests();
        if (EmbeddedModelSet(kWeu, false).size == 0) GTEST_SKIP() << "the weu model set is not in this build";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = ::testing::TempDir() + "weu_split_" + info->name() + "/";
        mkdir(dir.c_str(), 0755);
        ASSERT_TRUE(base::SetEngineDataDirectory(dir.c_str()));
    }
    void TearDown() override {
        EngineRelease(kWeu);
        ResetEnginesForTests();
        ResetInstanceStatesForTests();
        api::ResetEngineStateForTests();
    }

    void Load(int16_t sub, const std::string& listName, std::vector<std::string> words) {
        for (std::string& w : words) {
            for (char& c : w) c = static_cast<char>(weu::ToLowerCp1252(static_cast<uint8_t>(c)));
        }
        tools::SortWords(words);
        const std::string bytes = tools::SerializePlain(words);
        std::ofstream(dir + listName, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (sub == weu::kGerman) {
            const std::string roots = tools::SerializePlain({"haus"});
            std::ofstream(dir + "rootword_ger.dat", std::ios::binary)
                .write(roots.data(), static_cast<std::streamsize>(roots.size()));
        }
        ASSERT_EQ(EngineInit(kWeu, sub), 1);
        ASSERT_EQ(LoadEmbeddedModelSets(kWeu), ModelError::kOk);
    }

    std::string Read(const std::string& text, const std::string& fontFile, int px, int16_t sub, int tracking,
                     const std::string& png) {
        const std::string font = testsupport::FindFont(fontFile);
        if (font.empty()) return "<no font " + fontFile + ">";
        testing::OwnedDib line;
        testsupport::GreyImage grey;
        if (!testing::RenderAndBinarise(text, font, px, line, &grey, tracking)) return "<render failed>";
        if (const char* out = std::getenv("LEXISCOPE_TEST_PNG_DIR"); out != nullptr && !png.empty())
            testsupport::WritePng(std::string(out) + "/" + png, testsupport::DibToGrey(line.dib));
        LineResultBuffer buffer{};
        if (EngineRecognize(kWeu, &buffer, kAllClasses, sub, line.dib) != 1) return "<not read>";
        std::string read;
        for (int i = 0; i < LineResultCount(buffer); ++i) read += static_cast<char>(ReadByteCodeEntry(buffer, i).code);
        return read;
    }
};

TEST_F(WeuSplitLines, Explore) {
    struct Case {
        int16_t sub;
        const char* list;
        const char* utf8;
    };
    const Case cases[] = {{weu::kGerman, "dict_ger.dat", "Straße"}, {weu::kFrench, "dict_fr.dat", "élève"}};
    for (const Case& c : cases) {
        for (int tracking = 0; tracking >= -4; --tracking) {
            ResetEnginesForTests();
            Load(c.sub, c.list, {ToCp1252(c.utf8)});
            const std::string got = Read(c.utf8, "LiberationSerif-Bold.ttf", 32, c.sub, tracking,
                                         std::string(c.sub == weu::kGerman ? "strasse" : "eleve") + "_t" +
                                             std::to_string(-tracking) + ".png");
            std::printf("%s tracking %d: %s\n", c.utf8, tracking, got.c_str());
            EngineRelease(kWeu);
        }
    }
}

}  // namespace
}  // namespace lexiscope::alphabetic
