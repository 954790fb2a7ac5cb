// lexiscope import | dicts | remove, run as a program over a store and
// settings folder of the test's own (XDG_DATA_HOME, XDG_CONFIG_HOME).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tools/fixtures/ld2_writer.h"
#include "tools/fixtures/run_program.h"
#include "tools/fixtures/stardict_writer.h"

namespace {

namespace ts = lexiscope::testsupport;
// Looked up from the working directory, so the tests must be started beside the binary.
constexpr const char* kBinary = "./lexiscope";

// Googletest builds a new fixture object for each test, so root_ is a new folder and no test sees
// dictionaries another one imported.
class DictionaryCommands : public ::testing::Test {
protected:
    void SetUp() override {
        if (access(kBinary, X_OK) != 0) GTEST_SKIP() << "lexiscope is not built beside the tests";
        // The variables must be set before Run, since the program finds its store through them.
        // HOME is moved as well, so that a path built from it also stays inside the scratch
        // folder.
        setenv("XDG_DATA_HOME", (root_.path() + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_.path() + "/config").c_str(), 1);
        setenv("HOME", root_.path().c_str(), 1);
    }
    ts::RunResult Run(const std::vector<std::string>& args) {
        return ts::RunProgram(kBinary, args, root_.path() + "/run.");
    }
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = root_.path() + "/" + name;
        // This has to be EXPECT: the ASSERT macros return without a value and so only work in void
        // functions.
        EXPECT_TRUE(ts::WriteFileBytes(path, bytes));
        return path;
    }
    // Dictionary folders in the StarDict store.
    std::vector<std::string> StarDictStore() const {
        return ts::ListTree(root_.path() + "/data/Kandrel/lexiscope/Dictionary/StarDict");
    }
    ts::ScratchFolder root_;
};

std::string StarDictArchive(const std::string& bookname, ts::TarCompression compression = ts::TarCompression::kBzip2) {
    const ts::StarDictFiles f = ts::BuildStarDictFiles({{"apple", "a fruit"}, {"pear", "another fruit"}}, bookname);
    // Folder d holds a complete dictionary; folder e has the same .ifo and .idx but no .dict.dz.
    // The import test expects one name and an empty failed list, so the incomplete folder is
    // passed over without being reported.
    return ts::PackTar({{"d/d.ifo", f.ifo}, {"d/d.idx", f.idx}, {"d/d.dict.dz", ts::DictZip(f.dict, 32)},
                        {"e/e.ifo", f.ifo}, {"e/e.idx", f.idx}},
                       compression);
}

TEST_F(DictionaryCommands, ImportListAndRemove) {
    const std::string archive = Write("two.tar.bz2", StarDictArchive("Fruit Words"));
    ts::RunResult r = Run({"import", archive, "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The dictionary is reported by its book name in small letters, "Fruit Words" as "fruit
    // words", while "name" is the archive's file name without its folder.
    EXPECT_EQ(r.out, "{\"status\": 0, \"name\": \"two.tar.bz2\", \"imported\": [\"fruit words\"], \"failed\": []}\n");
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> stored = StarDictStore();
    ASSERT_EQ(stored.size(), 4u);
    // The first entry of the listing is taken as the id that dicts prints, so the checks below
    // depend on the order of ListTree.
    const std::string id = stored[0];

    r = Run({"dicts", "--json"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "{\"stardict\": [{\"name\": \"fruit words\", \"id\": \"" + id + "\"}], \"lingoes\": []}\n");

    // The same dictionary again: nothing imported, one line on stderr.
    r = Run({"import", archive, "--json"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "{\"status\": -1, \"name\": \"two.tar.bz2\", \"imported\": [], \"failed\": [\"fruit words\"]}\n");
    EXPECT_EQ(r.err, "lexiscope import: already imported: fruit words\n");
    // A refused second import must leave the store at the four entries of the first one.
    EXPECT_EQ(StarDictStore().size(), 4u);

    // A Lingoes file.
    const std::string ld2 = Write("Small Dict.ld2", ts::BuildLd2File({{"word", "<g>def</g>"}, {"other", "x"}}));
    r = Run({"import", ld2});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "imported: Small Dict\n");
    r = Run({"dicts"});
    EXPECT_NE(r.out.find("stardict  " + id + "  fruit words\n"), std::string::npos) << r.out;
    // The id of the Lingoes entry is not known here, so only the end of its line is checked.
    EXPECT_NE(r.out.find("  Small Dict\n"), std::string::npos) << r.out;

    // The name is matched without regard to case, since the store lists it as "fruit words"; the
    // answer repeats it as it was typed.
    r = Run({"remove", "Fruit Words"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "removed: Fruit Words\n");
    EXPECT_TRUE(StarDictStore().empty());
    r = Run({"dicts", "--json"});
    // Small Dict is still imported at this point, so the test looks for the missing name and does
    // not compare the whole answer.
    EXPECT_EQ(r.out.find("fruit words"), std::string::npos);

    r = Run({"remove", "fruit words"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "lexiscope remove: no imported dictionary is named 'fruit words'\n");
    r = Run({"remove", "Small Dict"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ts::ListTree(root_.path() + "/data/Kandrel/lexiscope/Dictionary/Lingoes"), std::vector<std::string>{});
}

TEST_F(DictionaryCommands, RefusedImportsAnswerOneLine) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string json;
        std::string err;
    };
    // The two harmless members bring the archive to three files, so it is the path leading out of
    // the folder that gets it refused, not the minimum count that few.tar.bz2 fails.
    std::string escaping = ts::PackTar({{"../escape.ifo", "x"}, {"a", "a"}, {"b", "b"}}, ts::TarCompression::kBzip2);
    // The gzip archive holds a good dictionary and is refused for its ending alone. The status
    // tells the stages apart: -1 for the wrong ending or unreadable content, -2 for a failed
    // unpacking, -3 for too few files, where the failed list stays empty.
    const Case cases[] = {
        {"d.tar.gz", StarDictArchive("G", ts::TarCompression::kGzip),
         "{\"status\": -1, \"name\": \"d.tar.gz\", \"imported\": [], \"failed\": [\"d.tar.gz\"]}\n",
         "lexiscope import: filePath does not match extension:.bz2\n"},
        {"escape.tar.bz2", escaping,
         "{\"status\": -2, \"name\": \"escape.tar.bz2\", \"imported\": [], \"failed\": [\"escape.tar.bz2\"]}\n",
         "lexiscope import: UnTar Failed: member '../escape.ifo' would leave the folder\n"},
        {"few.tar.bz2", ts::PackTar({{"a.ifo", "a"}, {"a.idx", "b"}}, ts::TarCompression::kBzip2),
         "{\"status\": -3, \"name\": \"few.tar.bz2\", \"imported\": [], \"failed\": []}\n",
         "lexiscope import: Must contain at least 3 files in Tarball.\n"},
        {"broken.ld2", "not a lingoes file",
         "{\"status\": -1, \"name\": \"broken.ld2\", \"imported\": [], \"failed\": [\"broken.ld2\"]}\n", ""},
    };
    for (const Case& c : cases) {
        const ts::RunResult r = Run({"import", "--json", Write(c.name, c.bytes)});
        EXPECT_EQ(r.exitCode, 1) << c.name;
        EXPECT_EQ(r.out, c.json) << c.name;
        // An empty err means that the wording is left open, as for broken.ld2; the count below
        // still requires exactly one line.
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err) << c.name;
        }
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
    }
    // Checked after the whole table, so anything that one of the refused files had left in either
    // store would show up here.
    EXPECT_TRUE(StarDictStore().empty());
    EXPECT_EQ(ts::ListTree(root_.path() + "/data/Kandrel/lexiscope/Dictionary/Lingoes"), std::vector<std::string>{});
    // A missing file argument or an unknown option is a command line error with code 2, apart from
    // the 1 of a refused import.
    EXPECT_EQ(Run({"import"}).exitCode, 2);
    EXPECT_EQ(Run({"dicts", "--bogus"}).exitCode, 2);
    const ts::RunResult help = Run({"import", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("usage: lexiscope import FILE [--json]"), std::string::npos);
}

}  // namespace
