// lexiscope lookup, run as a program over a store and settings folder of the
// test's own (XDG_DATA_HOME, XDG_CONFIG_HOME): a small dictionary written by
// the test and a real one (FreeDict Afrikaans-English from Debian's dictd
// package, made into StarDict files by tools/build_stardict_from_dictd),
// each imported with `lexiscope import`. The JSON formatting is checked
// without running anything.
#include "cli/lookup_command.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/local_http_server.h"
#include "tools/fixtures/run_program.h"
#include "tools/fixtures/stardict_writer.h"

namespace {

namespace fs = std::filesystem;
namespace ts = lexiscope::testsupport;
using lexiscope::cli::FormatLookupJson;
using lexiscope::cli::ValidUtf8;

// Checks the lookup command at two levels: the JSON helpers are called directly, and the rest runs
// the built program as a child process and compares its exit code, stdout and stderr with expected
// text. The base fixture points the environment at a scratch folder, which the child inherits, so
// the folders must be set before an import and the import must come before a lookup. The derived
// fixture imports a four-word dictionary ahead of each of its tests. The larger tests feed many
// words through --stdin and match answers to queries by position, so the order of the queries
// carries the expected result.
constexpr const char* kBinary = "./lexiscope";

// Quotes, backslashes and line feeds in the page are escaped while angle brackets pass unchanged:
// the single backslash that ends the first input comes out as two, followed by the closing quote
// of the JSON string.
TEST(LookupJson, ExactShape) {
    EXPECT_EQ(FormatLookupJson(0, true, "<b>\"a\"\n</b>\\"),
              "{\"status\": 0, \"found\": true, \"html\": \"<b>\\\"a\\\"\\n</b>\\\\\"}");
    EXPECT_EQ(FormatLookupJson(1, false, ""), "{\"status\": 1, \"found\": false, \"html\": \"\"}");
    // Bytes that are not UTF-8 become U+FFFD; control characters are escaped.
    EXPECT_EQ(FormatLookupJson(0, true, "a\xFF\x01z\xC3\xA9"),
              "{\"status\": 0, \"found\": true, \"html\": \"a\xEF\xBF\xBD\\u0001z\xC3\xA9\"}");
}

TEST(LookupJson, ValidUtf8RefusesOverlongAndSurrogates) {
    struct Case {
        std::string in, out;
    };
    // Each byte that cannot be part of a valid sequence gets its own U+FFFD, so the replacements
    // count bytes, not characters: the two-byte overlong form gives two, the three-byte surrogate
    // three, and the two bytes left of a cut sequence two.
    const Case cases[] = {
        {"plain", "plain"},
        {"\xE2\x82\xAC", "\xE2\x82\xAC"},                              // U+20AC
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                      // U+1F600
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                      // overlong "/"
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},      // a surrogate
        {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},                      // cut short
    };
    for (const Case& c : cases) EXPECT_EQ(ValidUtf8(c.in), c.out);
}

// A scratch home with its own store and settings; the lexiscope of the build folder.
class LookupCommand : public ::testing::Test {
protected:
    // The path is relative, so the tests must start in the folder that holds the program. The last
    // argument of setenv is 1 so that values from the user's session, or from the previous test's
    // scratch folder, are overwritten; without that a run would touch the user's real store.
    void SetUp() override {
        if (access(kBinary, X_OK) != 0) GTEST_SKIP() << "lexiscope is not built beside the tests";
        setenv("XDG_DATA_HOME", (root_.path() + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_.path() + "/config").c_str(), 1);
        setenv("HOME", root_.path().c_str(), 1);
    }
    ts::RunResult Run(const std::vector<std::string>& args) {
        return ts::RunProgram(kBinary, args, root_.path() + "/run.");
    }
    // The input goes through one file that each call overwrites. EXPECT is used because an ASSERT
    // contains a plain return and does not compile in a function that returns a value.
    ts::RunResult RunWithInput(const std::vector<std::string>& args, const std::string& input) {
        const std::string path = root_.path() + "/input.txt";
        EXPECT_TRUE(ts::WriteFileBytes(path, input));
        return ts::RunProgramWithInput(kBinary, args, path, root_.path() + "/run.");
    }
    // Imports a StarDict dictionary of these files under `name`.
    void Import(const std::string& name, const std::string& ifo, const std::string& idx, const std::string& dict) {
        // One name serves for the archive, the folder inside it and the --dict argument of the
        // later lookups, so the three must stay equal.
        const std::string archive = root_.path() + "/" + name + ".tar.bz2";
        ASSERT_TRUE(ts::WriteFileBytes(
            archive, ts::PackTar({{name + "/d.ifo", ifo}, {name + "/d.idx", idx}, {name + "/d.dict.dz", ts::DictZip(dict, 4096)}},
                                 ts::TarCompression::kBzip2)));
        const ts::RunResult r = Run({"import", archive});
        // A fatal failure leaves only this function. When Import was called from SetUp, googletest
        // then does not run the test body; when it was called from a test body, that body goes on.
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    ts::ScratchFolder root_;
};

// Every test gets a fresh store with the same four headwords, chosen for a line break in the text,
// for markup characters, for a non-ASCII letter and for mixed capitals.
class SmallDictionary : public LookupCommand {
protected:
    void SetUp() override {
        LookupCommand::SetUp();
        // GTEST_SKIP returns only from the base SetUp, so the flag has to be asked for here;
        // otherwise the import would try to run a program that is not there.
        if (IsSkipped()) return;
        const ts::StarDictFiles f = ts::BuildStarDictFiles(
            {{"apple", "a round fruit\nof the rose family"},
             {"Pear", "a <sweet> fruit & more"},
             {"K\xC3\xB6ln", "a city"},
             {"banana", "a long fruit"}},
            "fruit");
        Import("fruit", f.ifo, f.idx, f.dict);
    }
};

TEST_F(SmallDictionary, EveryHeadwordAndItsCaseVariantsAreFound) {
    // An empty text means that the word must not be found; otherwise it is the whole of stdout,
    // including the line feed that the command adds after the entry.
    struct Case {
        std::string word, text;
    };
    const Case cases[] = {
        {"apple", "a round fruit\nof the rose family\n"},
        {"APPLE", "a round fruit\nof the rose family\n"},
        {"Apple", "a round fruit\nof the rose family\n"},
        {"pear", "a <sweet> fruit & more\n"},  // escaped into the page, decoded for the terminal
        {"PEAR", "a <sweet> fruit & more\n"},
        {"K\xC3\xB6ln", "a city\n"},
        {"KOLN", ""},                           // no folding of accents
        {"K\xC3\x96LN", "a city\n"},            // a Latin-1 capital in the query is lowered
        {"banana", "a long fruit\n"},
        {"apples", "a round fruit\nof the rose family\n"},  // a miss is retried with its base form
        {"bananas", "a long fruit\n"},
        {"applez", ""},                                      // no base form: not found
    };
    for (const Case& c : cases) {
        const ts::RunResult r = Run({"lookup", c.word, "--dict", "fruit"});
        if (c.text.empty()) {
            EXPECT_EQ(r.exitCode, 1) << c.word;
            EXPECT_EQ(r.out, "") << c.word;
            // In text mode a miss leaves stdout empty and repeats the word on stderr as it was
            // typed, not lowered or reduced to a base form.
            EXPECT_EQ(r.err, "lexiscope lookup: '" + c.word + "' not found\n");
        } else {
            EXPECT_EQ(r.exitCode, 0) << c.word << ": " << r.err;
            EXPECT_EQ(r.out, c.text) << c.word;
        }
    }
}

TEST_F(SmallDictionary, JsonAndHtmlAnswers) {
    ts::RunResult r = Run({"lookup", "Pear", "--dict", "fruit", "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // rfind with position 0 can match only at the start, so this is a prefix test. It is fatal
    // because the substr below would throw on output shorter than ten characters.
    ASSERT_EQ(r.out.rfind("{\"status\": 0, \"found\": true, \"html\": \"<html>", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("a &lt;sweet&gt; fruit &amp; more<br>"), std::string::npos) << r.out;
    // Ten characters are the seven of the closing tag, the quote, the brace and the line feed.
    EXPECT_EQ(r.out.substr(r.out.size() - 10), "</html>\"}\n");

    r = Run({"lookup", "xyzzy", "--dict", "fruit", "--json"});
    EXPECT_EQ(r.exitCode, 1);
    // A miss in JSON still carries a page, and the message that text mode writes to stderr is
    // absent; the exit code stays 1 in both modes.
    ASSERT_EQ(r.out.rfind("{\"status\": 1, \"found\": false, \"html\": \"<html>", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");

    r = Run({"lookup", "apple", "--dict", "fruit", "--html"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.out.rfind("<html>", 0), 0u);
    EXPECT_NE(r.out.find("a round fruit<br>of the rose family<br>"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 8), "</html>\n");
}

TEST_F(SmallDictionary, BatchAnswersEqualOneProcessPerWord) {
    // The list holds an empty line, which must get an answer and not be skipped, a phrase with a
    // space, which must be taken as one word, and a repeated word, which must be answered both
    // times.
    const std::vector<std::string> words = {"apple", "PEAR", "", "xyzzy", "banana", "K\xC3\x96LN", "apple pie", "banana"};
    std::string input, expected;
    for (const std::string& w : words) {
        input += w + "\n";
        const ts::RunResult one = Run({"lookup", w, "--dict", "fruit", "--json"});
        // Reading w[0] of the empty word is defined for std::string and gives a 0 byte, so that
        // word falls to exit code 1 like the two others that are not found.
        EXPECT_EQ(one.exitCode, w == "apple" || w == "PEAR" || w == "banana" || w[0] == 'K' ? 0 : 1) << w;
        expected += one.out;
    }
    const ts::RunResult batch = RunWithInput({"lookup", "--stdin", "--dict", "fruit", "--json"}, input);
    // The batch exits with 0 although some of its words were missed; the result of each word is
    // only in the status of its line.
    EXPECT_EQ(batch.exitCode, 0) << batch.err;
    EXPECT_EQ(batch.out, expected);
    // Equality with the single runs would also hold if neither form ever gave status 2, so this
    // pins that one answer has that status and an empty page.
    EXPECT_NE(batch.out.find("{\"status\": 2, \"found\": false, \"html\": \"\"}\n"), std::string::npos);
    // A carriage return before the line feed is not part of the word.
    const ts::RunResult crlf = RunWithInput({"lookup", "--stdin", "--dict", "fruit"}, "apple\r\n");
    // The command line had no --json here, yet the answer is a JSON line: batch output has that
    // form either way.
    EXPECT_EQ(crlf.out.rfind("{\"status\": 0, \"found\": true", 0), 0u) << crlf.out;
    // A last line without its line feed is answered too, and nothing after it.
    const ts::RunResult unended = RunWithInput({"lookup", "--stdin", "--dict", "fruit", "--json"}, "xyzzy\nbanana");
    EXPECT_EQ(unended.exitCode, 0) << unended.err;
    const ts::RunResult banana = Run({"lookup", "banana", "--dict", "fruit", "--json"});
    const ts::RunResult xyzzy = Run({"lookup", "xyzzy", "--dict", "fruit", "--json"});
    EXPECT_EQ(unended.out, xyzzy.out + banana.out);
}

TEST_F(SmallDictionary, ErrorsAreNamedInOneLine) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    };
    // Exit code 2 marks a command line that cannot be accepted, and its message ends with the
    // pointer to --help. Exit code 1 marks a well-formed request for which no dictionary is there,
    // and it points to the list of dictionaries instead. The messages are compared whole, so any
    // change of wording must be made here too.
    const Case cases[] = {
        {{"lookup", "apple", "--dict", "nothing"}, 1,
         "lexiscope lookup: no imported dictionary is named 'nothing' (see 'lexiscope dicts')\n"},
        {{"lookup", "apple", "--engine", "lingoes"}, 1,
         "lexiscope lookup: no Lingoes dictionary is in use; choose one with --dict NAME (see 'lexiscope dicts')\n"},
        {{"lookup", "apple", "--engine", "bing"}, 2,
         "lexiscope lookup: unknown engine 'bing' (online, google, yahoo, baidu, stardict or lingoes) (see 'lexiscope lookup --help')\n"},
        {{"lookup"}, 2, "lexiscope lookup: no word given (see 'lexiscope lookup --help')\n"},
        {{"lookup", "a", "b"}, 2, "lexiscope lookup: give one word (quote a phrase), not 'b' too (see 'lexiscope lookup --help')\n"},
        {{"lookup", "a", "--stdin"}, 2, "lexiscope lookup: give a word or --stdin, not both (see 'lexiscope lookup --help')\n"},
        {{"lookup", "a", "--json", "--html"}, 2, "lexiscope lookup: --json and --html exclude each other (see 'lexiscope lookup --help')\n"},
        {{"lookup", "a", "--from", "klingon"}, 2, "lexiscope lookup: unknown language 'klingon' (see 'lexiscope lookup --help')\n"},
        {{"lookup", "a", "--dict"}, 2, "lexiscope lookup: --dict needs a value (see 'lexiscope lookup --help')\n"},
    };
    for (const Case& c : cases) {
        const ts::RunResult r = Run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    // Languages by name, identifier or code are accepted.
    for (const char* language : {"german", "MLS_German", "de", "English"}) {
        // Only acceptance of the language is tested: the named dictionary holds the word whatever
        // the source language is.
        const ts::RunResult r = Run({"lookup", "apple", "--dict", "fruit", "--from", language});
        EXPECT_EQ(r.exitCode, 0) << language << ": " << r.err;
    }
}

// The headwords of a StarDict .idx: a UTF-8 word, a 0 byte, 8 bytes of offset and size.
std::vector<std::string> IdxWords(const std::string& idx) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < idx.size()) {
        const size_t end = idx.find('\0', at);
        // An entry takes the word, one 0 byte and eight more bytes. For "apple" at 0 the 0 byte is
        // at 5 and the next entry starts at 14. An entry cut short at the end of the data stops
        // the loop and is not returned.
        if (end == std::string::npos || end + 9 > idx.size()) break;
        words.push_back(idx.substr(at, end - at));
        at = end + 9;
    }
    return words;
}

// Lines of text.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline yields no extra empty line after a final line feed, so output with one line per
    // answer gives exactly as many elements as answers.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The cast matters because tolower is undefined for negative values, which bytes from 0x80 up have
// where char is signed. In the "C" locale those bytes stay as they are, so UTF-8 sequences survive
// and only ASCII letters change.
std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
std::string Upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

TEST_F(LookupCommand, RealDictionaryEveryHeadwordFound) {
    const std::string index = "/usr/share/dictd/freedict-afr-eng.index";
    const std::string text = "/usr/share/dictd/freedict-afr-eng.dict.dz";
    // A missing package fails the test and does not skip it, unlike a missing lexiscope program.
    ASSERT_TRUE(fs::exists(index) && fs::exists(text)) << "dict-freedict-afr-eng is missing (tools/setup.sh installs it)";
    const std::string out = root_.path() + "/src";
    ASSERT_TRUE(fs::create_directory(out));
    const ts::RunResult built =
        ts::RunProgram("./build_stardict_from_dictd", {index, text, out, "afr-eng"}, root_.path() + "/b.");
    ASSERT_EQ(built.exitCode, 0) << built.err;
    const std::string idx = ts::ReadWholeFile(out + "/afr-eng.idx");
    // The .dict file is read as it was built, because Import compresses it itself. The same idx
    // bytes are imported and parsed below, so the expected words are those of the imported
    // dictionary.
    Import("afr-eng", ts::ReadWholeFile(out + "/afr-eng.ifo"), idx, ts::ReadWholeFile(out + "/afr-eng.dict"));

    // Headwords the index can hold (40 UTF-16 units; these are all in the BMP)
    // and that are found by themselves (no Latin-1 capital, which a query has lowered).
    std::vector<std::string> words;
    std::set<std::string> folded;
    for (const std::string& w : IdxWords(idx)) {
        // Filled before the filter, so that words left out of the queries still count as known
        // when the non-words are made.
        folded.insert(Lower(w));
        size_t units = 0;
        bool latinCapital = false;
        for (size_t i = 0; i < w.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(w[i]);
            // Counts the bytes that start a character, as continuation bytes have the form
            // 10xxxxxx. A BMP character is one UTF-16 unit, so "Köln" with five bytes counts as
            // four.
            if ((c & 0xC0) != 0x80) ++units;
            if (c == 0xC3 && i + 1 < w.size()) {
                const unsigned char d = static_cast<unsigned char>(w[i + 1]);
                // After 0xC3, second bytes 0x81 to 0x9B stand for U+00C1 to U+00DB, and 0x97 is
                // the multiplication sign, which has no lower case. A word with a letter from that
                // range is left out, since the query would be lowered while the headword keeps its
                // capital.
                latinCapital |= d >= 0x81 && d <= 0x9B && d != 0x97;
            }
        }
        if (units <= 40 && !latinCapital && !w.empty()) words.push_back(w);
    }
    // Without a floor, an index that was read badly could leave few or no words, and the loops
    // below would pass without testing much.
    ASSERT_GT(words.size(), 3000u);
    // Every headword; then the case variants of every tenth ASCII one; then non-words.
    std::vector<std::string> queries = words, variants, nonWords;
    for (size_t i = 0; i < words.size(); i += 10) {
        const std::string& w = words[i];
        if (std::any_of(w.begin(), w.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) continue;
        variants.push_back(Upper(w));
        variants.push_back(Lower(w));
    }
    // Takes every 17th headword until there are 200 non-words, and drops a candidate that happens
    // to be a headword in any ASCII case.
    for (size_t i = 0; i < words.size() && nonWords.size() < 200; i += 17)
        if (!folded.count(Lower(words[i] + "qzx"))) nonWords.push_back(words[i] + "qzx");
    // The order of headwords, then variants, then non-words must stay, because the check below
    // derives the expected result from the position alone.
    queries.insert(queries.end(), variants.begin(), variants.end());
    queries.insert(queries.end(), nonWords.begin(), nonWords.end());
    std::string input;
    for (const std::string& q : queries) input += q + "\n";

    const ts::RunResult batch = RunWithInput({"lookup", "--stdin", "--dict", "afr-eng", "--json"}, input);
    ASSERT_EQ(batch.exitCode, 0) << batch.err;
    const std::vector<std::string> answers = Lines(batch.out);
    // Answers are paired with queries by index, so one line too many or too few would shift every
    // pair after it; hence the fatal check.
    ASSERT_EQ(answers.size(), queries.size());
    size_t missing = 0, wrong = 0;
    for (size_t i = 0; i < queries.size(); ++i) {
        const bool expectFound = i < words.size() + variants.size();
        const bool found = answers[i].rfind("{\"status\": 0, \"found\": true, ", 0) == 0;
        // This is not the opposite of found: a line with another status, such as 3 for a network
        // failure, is neither, and then counts as wrong for a non-word.
        const bool notFound = answers[i].rfind("{\"status\": 1, \"found\": false, ", 0) == 0;
        // The counter rises on every failure but only the first ten are printed, so a broken index
        // does not flood the log; the totals are checked after the loop.
        if (expectFound && !found && ++missing <= 10) ADD_FAILURE() << "'" << queries[i] << "' not found";
        if (!expectFound && !notFound && ++wrong <= 10) ADD_FAILURE() << "'" << queries[i] << "' found";
    }
    EXPECT_EQ(missing, 0u);
    EXPECT_EQ(wrong, 0u);
    std::printf("freedict-afr-eng: %zu headwords, %zu case variants found; %zu non-words not found\n", words.size(),
                variants.size(), nonWords.size());

    // One process per word gives the same answers as the batch.
    for (size_t i : {size_t(0), words.size() / 2, words.size() + 1, queries.size() - 1}) {
        // The four positions are the first headword, a middle one, the second case variant and the
        // last non-word. Lines removed the line feed of each answer, so it is added back for the
        // comparison.
        const ts::RunResult one = Run({"lookup", queries[i], "--dict", "afr-eng", "--json"});
        EXPECT_EQ(one.out, answers[i] + "\n") << queries[i];
    }
}

// The web engines through the command, their hosts pointed at a server on
// 127.0.0.1 by the settings file of the test's own settings folder.
TEST_F(LookupCommand, WebEnginesAnswerFromTheirHosts) {
    lexiscope::testing::LocalHttpServer server;
    ASSERT_GT(server.port(), 0);
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    std::string settings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
    // All engines share one server and are told apart by the path and query of their requests,
    // which is why the routes below spell these out in full.
    for (const char* key : {"GoogleDictionaryTranslationEngine_TranslationHost",
                            "GoogleDictionaryTranslationEngine_DictionaryHost",
                            "YahooDictionaryTranslationEngine_JapaneseHost", "BaiduDictionaryTranslationEngine_Host"})
        settings += std::string("<key>") + key + "</key><string>" + host + "</string>";
    settings += "</dict></plist>\n";
    // The fixture sets only the variables, so the settings folder has to be made here, and the
    // file written before the first run.
    fs::create_directories(root_.path() + "/config/lexiscope");
    ASSERT_TRUE(ts::WriteFileBytes(root_.path() + "/config/lexiscope/settings.plist", settings));

    server.Route("/translate_t?hl=zh-tw&oe=UTF8&sl=en&tl=de&q=apple", {200, "<span title=\"\">Apfel</span>", {}});
    server.Route("/search?ei=UTF-8&p=book", {200, "<!-- DSm1 --><p>\xE6\x9C\xAC</p><!-- /DSm1 -->", {}});
    server.Route("/v2transapi?from=en&to=zh&query=hi&translatetype=realtime",
                 {200, "{\"trans_result\":{\"data\":[{\"dst\":\"\xE4\xBD\xA0\xE5\xA5\xBD\"}]}}", {}});

    ts::RunResult r = Run({"lookup", "apple", "--engine", "google", "--from", "english", "--to", "german"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Apfel\n");
    r = Run({"lookup", "book", "--engine", "online", "--from", "english", "--to", "japanese"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // This text is served only by the /search route, so the match shows that the online engine
    // sent the English to Japanese request to the host set for Yahoo.
    EXPECT_EQ(r.out, "\xE6\x9C\xAC\n");
    r = Run({"lookup", "hi", "--engine", "baidu", "--from", "english", "--to", "MLS_ChineseSimplified", "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("{\"status\": 0, \"found\": true", 0), 0u) << r.out;
    // A service answering with a failing status is a network failure, said in one line.
    r = Run({"lookup", "nothere", "--engine", "baidu", "--from", "english", "--to", "MLS_ChineseSimplified", "--json"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out.rfind("{\"status\": 3, \"found\": false", 0), 0u) << r.out;
    r = Run({"lookup", "nothere", "--engine", "baidu", "--from", "english", "--to", "MLS_ChineseSimplified"});
    // No route was given for this word, and the server's 404 shows up as the cause after the usual
    // message. The JSON form above carries the same failure as status 3.
    EXPECT_EQ(r.err, "lexiscope lookup: 'nothere' not found: network failure: HTTP status 404\n");
    // A word the services do not know: not found, and no network failure.
    r = Run({"lookup", "zzz", "--engine", "yahoo", "--from", "english", "--to", "japanese", "--json"});
    // There is no route for this word either, yet the expected status is 1 here, where the baidu
    // request above gave 3: the two engines report an unanswered word differently.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out.rfind("{\"status\": 1, \"found\": false", 0), 0u) << r.out;
}

}  // namespace
