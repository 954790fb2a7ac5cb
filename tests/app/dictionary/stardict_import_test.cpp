// StarDict import: archives written by the test are imported into a store;
// complete dictionaries are stored whole in GUID folders and can be looked up,
// incomplete, damaged and hostile ones leave nothing behind.
#include "app/dictionary/stardict_import.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/dictionary/stardict_engine.h"
#include "app/dictionary/stardict_files.h"
#include "app/foundation/kd_string.h"
#include "tests/app/dictionary/folder_repository.h"
#include "tools/fixtures/run_program.h"
#include "tools/fixtures/stardict_writer.h"

namespace lexiscope::dictionary {
namespace {

using testsupport::BuildStarDictFiles;
using testsupport::DictZip;
using testsupport::ListTree;
using testsupport::PackTar;
using testsupport::ReadWholeFile;
using testsupport::ScratchFolder;
using testsupport::StarDictFiles;
using testsupport::StarDictTestEntry;
using testsupport::TarCompression;
using testsupport::TarMember;
using testsupport::WriteFileBytes;

// Builds StarDict archives in memory, imports them into a scratch store and checks both the
// outcome given to the callback and what is left on disk. Import() writes the archive under the
// test's root, runs the controller and gathers the callback's arguments in an Outcome; Store()
// then lists the store. A fault in one dictionary shows up in the result's lists, while a fault in
// the archive itself shows up as an error. The last two tests call the dictzip inflater and the
// .ifo name reader directly, without a store.
const std::vector<StarDictTestEntry> kWords = {
    {"apple", "a fruit"}, {"Berry", "a small fruit\nsee <<apple>>"}, {"cherry", "a stone fruit"}};

// The three members of one dictionary under `base`, text in dictzip form.
std::vector<TarMember> DictionaryMembers(const std::string& base, const StarDictFiles& files, bool withText = true) {
    // Tests pick members by position: 0 is the .ifo, 1 the .idx and 2 the packed text, so the
    // order must stay.
    std::vector<TarMember> members = {{base + ".ifo", files.ifo}, {base + ".idx", files.idx}};
    if (withText) members.push_back({base + ".dict.dz", DictZip(files.dict, 16)});
    return members;
}

// calls lets a test demand exactly one callback, and reason() gives an empty string when there is
// no error, so it can be compared without a null check.
struct Outcome {
    int calls = 0;
    int status = 0;
    std::optional<StarDictImportResult> result;
    foundation::KDErrorRef error;
    std::string reason() const { return error ? error->localizedFailureReason() : ""; }
};

class StarDictImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        store_ = root_.path() + "/store/";
        ASSERT_EQ(::mkdir(store_.c_str(), 0700), 0);
    }

    Outcome Import(const std::string& name, const std::string& bytes,
                   const StarDictDataParsingController* given = nullptr) {
        const std::string path = root_.path() + "/" + name;
        EXPECT_TRUE(WriteFileBytes(path, bytes));
        StarDictDataParsingController own;
        // A test passes its own controller to set limits or the duplicate check; otherwise a fresh
        // one with the defaults is used.
        const StarDictDataParsingController& controller = given ? *given : own;
        Outcome o;
        // o is captured by reference and returned straight after, so the callback has to run
        // within this call.
        controller.phraseModelImportFromTarballBZ2File(
            path, store_, nullptr,
            [&](int status, const std::optional<StarDictImportResult>& result, const foundation::KDErrorRef& error) {
                ++o.calls;
                o.status = status;
                o.result = result;
                o.error = error;
            });
        return o;
    }
    // Entries of the store and of the test's root besides the store and the archives.
    std::vector<std::string> Store() const { return ListTree(store_); }

    ScratchFolder root_;
    std::string store_;
    // Lets the engine look up, by its new id, a dictionary just imported into the store. It takes
    // its paths from root_ and so comes after it.
    FolderRepository repository_{root_.path() + "/store", root_.path() + "/lingoes"};
};

TEST_F(StarDictImportTest, TwoDictionariesOneIncompleteStoresExactlyOne) {
    const StarDictFiles good = BuildStarDictFiles(kWords, "Fruit Words");
    const StarDictFiles bad = BuildStarDictFiles({{"x", "y"}}, "Broken");
    std::vector<TarMember> members = {{"fruits", "", TarMember::kDirectory}};
    for (const TarMember& m : DictionaryMembers("fruits/fruit", good)) members.push_back(m);
    // Without its text the second dictionary has just two of the three files. It is passed over
    // silently: the checks below expect neither an error nor an entry in errorFileNames.
    for (const TarMember& m : DictionaryMembers("other/broken", bad, false)) members.push_back(m);
    members.push_back({"README", "not a dictionary"});
    const Outcome o = Import("two.tar.bz2", PackTar(members, TarCompression::kBzip2));

    ASSERT_EQ(o.calls, 1);
    EXPECT_EQ(o.error, nullptr);
    EXPECT_EQ(o.status, kStarDictStatusConvert);
    ASSERT_TRUE(o.result);
    ASSERT_EQ(o.result->dictionaries.size(), 1u);
    // The display name is the bookname in small letters.
    EXPECT_EQ(o.result->dictionaries[0].displayName, "fruit words");
    EXPECT_TRUE(o.result->duplicatedDictionaryNames.empty());
    EXPECT_TRUE(o.result->errorFileNames.empty());

    const std::string id = o.result->dictionaries[0].dictionaryID;
    EXPECT_TRUE(foundation::KDString::isGUID(id));
    // The list is exact, so a leftover of the broken dictionary or of README would fail it. Stored
    // files are called dict.* whatever their names in the archive.
    EXPECT_EQ(Store(), (std::vector<std::string>{id, id + "/dict.dict", id + "/dict.idx", id + "/dict.ifo"}));
    // Only the index changes its form on import: it is converted and then starts with "DE10". The
    // text is stored inflated and the .ifo byte for byte.
    EXPECT_EQ(ReadWholeFile(store_ + id + "/dict.idx").substr(0, 4), "DE10");
    EXPECT_EQ(ReadWholeFile(store_ + id + "/dict.dict"), good.dict);
    EXPECT_EQ(ReadWholeFile(store_ + id + "/dict.ifo"), good.ifo);

    foundation::KDErrorRef error;
    EXPECT_EQ(StarDictDictionaryTranslationEngine::dictionaryWithString("apple", id, &error), "a fruit<br>");
    EXPECT_EQ(StarDictDictionaryTranslationEngine::dictionaryWithString("berry", id, &error),
              "a small fruit<br>see [apple]<br>");
    // The query's capitals do not matter, nor do those of the stored "Berry" above.
    EXPECT_EQ(StarDictDictionaryTranslationEngine::dictionaryWithString("CHERRY", id, &error), "a stone fruit<br>");
}

TEST_F(StarDictImportTest, NameAndArchiveFormChecks) {
    const StarDictFiles files = BuildStarDictFiles(kWords, "MiXeD Case");
    const std::vector<TarMember> members = DictionaryMembers("d", files);

    // The dictionary in this archive is complete, so the refusal rests on the file name alone. A
    // result still comes with the error and names the archive, unlike in the next case.
    Outcome o = Import("dict.tar.gz", PackTar(members, TarCompression::kGzip));
    EXPECT_EQ(o.status, kStarDictStatusDecompress);
    EXPECT_EQ(o.reason(), "filePath does not match extension:.bz2");
    ASSERT_TRUE(o.result);
    EXPECT_EQ(o.result->errorFileNames, std::vector<std::string>{"dict.tar.gz"});
    EXPECT_TRUE(Store().empty());

    // Two members fail the count of three before it matters what they are.
    o = Import("two-files.tar.bz2", PackTar({members[0], members[1]}, TarCompression::kBzip2));
    EXPECT_EQ(o.status, kStarDictStatusFind);
    EXPECT_EQ(o.reason(), "Must contain at least 3 files in Tarball.");
    EXPECT_FALSE(o.result);
    EXPECT_TRUE(Store().empty());

    // Three files pass the count, but c.ifo has no index or text beside it, so no dictionary is
    // found.
    o = Import("none.tar.bz2", PackTar({{"a.txt", "a"}, {"b.txt", "b"}, {"c.ifo", "c"}}, TarCompression::kBzip2));
    EXPECT_EQ(o.reason(), "validPathArray is nil or count 0");
    EXPECT_TRUE(Store().empty());

    // The extension is matched without regard to case.
    o = Import("UPPER.TAR.BZ2", PackTar(members, TarCompression::kBzip2));
    EXPECT_EQ(o.error, nullptr);
    ASSERT_TRUE(o.result);
    ASSERT_EQ(o.result->dictionaries.size(), 1u);
    EXPECT_EQ(o.result->dictionaries[0].displayName, "mixed case");
}

TEST_F(StarDictImportTest, DuplicatesAndDamagedDictionaries) {
    const StarDictFiles known = BuildStarDictFiles(kWords, "Known");
    const StarDictFiles fine = BuildStarDictFiles(kWords, "Fine");
    const StarDictFiles damaged = BuildStarDictFiles(kWords, "Damaged");
    std::vector<TarMember> members;
    for (const TarMember& m : DictionaryMembers("known", known)) members.push_back(m);
    for (const TarMember& m : DictionaryMembers("fine", fine)) members.push_back(m);
    std::vector<TarMember> bad = DictionaryMembers("damaged", damaged);
    // Member 2 is the packed text. The gzip trailer takes the last 8 bytes, so 20 from the end is
    // still compressed data, and XOR with a nonzero value is certain to change the byte.
    bad[2].bytes[bad[2].bytes.size() - 20] ^= 0x55;  // inside the last deflate chunk
    for (const TarMember& m : bad) members.push_back(m);

    StarDictDataParsingController controller;
    std::vector<std::string> asked;
    // Returning true makes the import skip that dictionary and list it as duplicated. The name
    // arrives already lowered, "known" for "Known".
    controller.hasDuplicateDictionaryWithName = [&](const std::string& name) {
        asked.push_back(name);
        return name == "known";
    };
    const Outcome o = Import("three.tar.bz2", PackTar(members, TarCompression::kBzip2), &controller);
    ASSERT_TRUE(o.result);
    EXPECT_EQ(o.result->duplicatedDictionaryNames, std::vector<std::string>{"known"});
    EXPECT_EQ(o.result->errorFileNames, std::vector<std::string>{"damaged.dict.dz"});
    ASSERT_EQ(o.result->dictionaries.size(), 1u);
    EXPECT_EQ(o.result->dictionaries[0].displayName, "fine");
    // The damaged dictionary's name is asked about too, not just those of the two sound ones.
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_EQ(Store().size(), 4u);  // one folder and its three files
}

// One fault in an .ifo and .idx pair, with the message expected after the file name.
struct IndexFault {
    const char* name;
    std::string ifoExtra;  // replaces the generated .ifo lines when not empty
    std::string idx;       // replaces the generated .idx when not empty
    std::string message;
};

TEST_F(StarDictImportTest, IndexFaultsAreRefusedWithTheirMessage) {
    const StarDictFiles files = BuildStarDictFiles(kWords, "Faulty");
    // Takes the two figures separately, so that a case can make one wrong and leave the other
    // right.
    auto ifoWith = [&](const std::string& count, size_t idxSize) {
        return "StarDict's dict ifo file\nversion=2.4.2\nwordcount=" + count +
               "\nidxfilesize=" + std::to_string(idxSize) + "\nbookname=Faulty\n";
    };
    std::string pastEnd = files.idx;
    // Sizes are big-endian, so the last byte is the low byte of the last size. The size becomes at
    // least 127, while the three definitions have 47 bytes together.
    pastEnd[pastEnd.size() - 1] = char(0x7f);  // the last size reaches past the .dict
    std::string badWord = files.idx;
    // The index begins with the first headword, and 0xff occurs nowhere in valid UTF-8, so entry 1
    // is the one refused.
    badWord[0] = char(0xff);
    // Each case breaks one thing and keeps the rest consistent, or another check would answer
    // first. The cut index, for example, is 3 bytes short and its .ifo states the shortened size,
    // so the size comparison passes and the cut entry itself is reported.
    const IndexFault faults[] = {
        {"word count", ifoWith("4", files.idx.size()), "", "wordcount in the .ifo (4) differs from the .idx entries (3)"},
        {"index size", ifoWith("3", files.idx.size() + 1), "",
         "idxfilesize in the .ifo (" + std::to_string(files.idx.size() + 1) + ") differs from the .idx size (" +
             std::to_string(files.idx.size()) + ")"},
        {"past the .dict", ifoWith("3", files.idx.size()), pastEnd, "index entry 3 points past the end of the .dict"},
        {"not UTF-8", ifoWith("3", files.idx.size()), badWord, "index entry 1 has a headword that is not valid UTF-8"},
        {"cut short", ifoWith("3", files.idx.size() - 3), files.idx.substr(0, files.idx.size() - 3),
         "index entry 3 is cut short"},
        {"64-bit offsets", ifoWith("3", files.idx.size()) + "idxoffsetbits=64\n", "",
         "only 32-bit index offsets are supported"},
    };
    for (const IndexFault& f : faults) {
        StarDictFiles faulty = files;
        faulty.ifo = f.ifoExtra;
        if (!f.idx.empty()) faulty.idx = f.idx;
        const Outcome o = Import("faulty.tar.bz2", PackTar(DictionaryMembers("faulty", faulty), TarCompression::kBzip2));
        // A refused dictionary still yields a result, because the fault belongs to it and not to
        // the archive.
        ASSERT_TRUE(o.result) << f.name;
        EXPECT_TRUE(o.result->dictionaries.empty()) << f.name;
        // The .idx is the file named even where the wrong figure stands in the .ifo.
        EXPECT_EQ(o.result->errorFileNames, std::vector<std::string>{"faulty.idx"}) << f.name;
        ASSERT_EQ(o.result->errorMessages.size(), 1u) << f.name;
        EXPECT_EQ(o.result->errorMessages[0], std::string("faulty.idx: ") + f.message) << f.name;
        EXPECT_TRUE(Store().empty()) << f.name;
    }
}

// detail is compared as a prefix; an empty one means that the reason and detail are not checked,
// as for archives that are broken as bzip2 data.
struct HostileArchive {
    const char* name;
    std::string bytes;  // the .tar.bz2 file
    const char* detail; // the start of the refusal's detail
};

TEST_F(StarDictImportTest, HostileArchivesAreRefusedAndLeaveNothing) {
    const StarDictFiles files = BuildStarDictFiles(kWords, "Hostile");
    std::vector<TarMember> base = DictionaryMembers("h", files);
    // The extra member follows a complete dictionary, so by the time it is reached there may be
    // unpacked files to clear away.
    auto with = [&](TarMember extra) {
        std::vector<TarMember> m = base;
        m.push_back(extra);
        return PackTar(m, TarCompression::kBzip2);
    };
    // A member declaring 8 GiB, written by hand (no writer pads 8 GiB of zeros).
    std::string huge = testsupport::RawTarHeader("h.big", int64_t{8} << 30) + std::string(512, 'x');
    // Two zero blocks of 512 bytes mark the end of a tar archive.
    huge += std::string(1024, '\0');
    std::string bzipped = PackTar(base, TarCompression::kBzip2);

    const HostileArchive cases[] = {
        {"absolute path", with({"/tmp/lexiscope-escape", "x"}), "member '/tmp/lexiscope-escape' would leave"},
        {"dot-dot", with({"../escape", "x"}), "member '../escape' would leave"},
        {"inner dot-dot", with({"a/../../escape", "x"}), "member 'a/../../escape' would leave"},
        {"symlink", with({"link.ifo", "/etc/passwd", TarMember::kSymlink}), "member 'link.ifo' is a link"},
        {"hard link", with({"hard.ifo", "h.ifo", TarMember::kHardlink}), "member 'hard.ifo' is a link"},
        {"fifo", with({"pipe", "", TarMember::kFifo}), "member 'pipe' is not a regular file"},
        {"device", with({"dev", "", TarMember::kCharDevice}), "member 'dev' is not a regular file"},
        {"twice", with({"h.ifo", "again"}), "member 'h.ifo' cannot be created"},
        {"8 GiB declared", testsupport::Bzip2(huge), "member 'h.big' declares 8589934592 bytes"},
        {"truncated", bzipped.substr(0, bzipped.size() / 2), ""},
        {"not bzip2", std::string(200, 'z'), ""},
    };
    for (const HostileArchive& c : cases) {
        const Outcome o = Import("hostile.tar.bz2", c.bytes);
        EXPECT_EQ(o.calls, 1) << c.name;
        ASSERT_NE(o.error, nullptr) << c.name;
        // Either stage may be the one that refuses, depending on whether the compressed data or a
        // member is at fault.
        EXPECT_TRUE(o.status == kStarDictStatusDecompress || o.status == kStarDictStatusUnpack) << c.name;
        if (*c.detail) {
            EXPECT_EQ(o.reason(), "UnTar Failed") << c.name;
            const auto& info = o.error->userInfo();
            auto it = info.find(foundation::kNSErrorCustom_Key_Object);
            ASSERT_NE(it, info.end()) << c.name;
            // rfind from position 0 can match only at the start, so this tests for a prefix.
            EXPECT_EQ(std::get<std::string>(it->second).rfind(c.detail, 0), 0u) << std::get<std::string>(it->second);
        }
        EXPECT_TRUE(Store().empty()) << c.name;
        // The root may hold just the archive and the store, which shows that working files are
        // gone and that no member landed beside the store.
        EXPECT_EQ(ListTree(root_.path()), (std::vector<std::string>{"hostile.tar.bz2", "store"})) << c.name;
    }
    struct stat st {};
    // This target lies outside the root, so the listing above cannot show it. lstat also notices a
    // link that points nowhere.
    EXPECT_NE(::lstat("/tmp/lexiscope-escape", &st), 0);
}

TEST_F(StarDictImportTest, BombsStopAtTheLimits) {
    StarDictDataParsingController controller;
    // Both limits are 1 MiB, so the 64 MiB archive and the 16 MiB text below go far beyond them.
    controller.limits.maxUnpackedBytes = 1 << 20;
    controller.limits.maxTextBytes = 1 << 20;
    // bzip2 bomb: 64 MiB of zeros in a few hundred bytes.
    Outcome o = Import("bomb.tar.bz2", testsupport::Bzip2(std::string(64 << 20, '\0')), &controller);
    // The refusal comes while decompressing, before any tar member is looked at.
    EXPECT_EQ(o.status, kStarDictStatusDecompress);
    EXPECT_EQ(o.reason(), "the archive decompresses beyond its size limit");
    EXPECT_TRUE(Store().empty());

    // gzip bomb as the definition text: 16 MiB of zeros.
    const StarDictFiles files = BuildStarDictFiles(kWords, "Bomb");
    // Packed, the zeros are small enough for the archive to stay under maxUnpackedBytes, so it is
    // maxTextBytes that stops the text. That fault concerns one dictionary and is therefore
    // reported in the result's lists.
    std::vector<TarMember> members = {{"b.ifo", files.ifo}, {"b.idx", files.idx},
                                      {"b.dict.dz", testsupport::Gzip(std::string(16 << 20, '\0'))}};
    o = Import("gzbomb.tar.bz2", PackTar(members, TarCompression::kBzip2), &controller);
    ASSERT_TRUE(o.result);
    EXPECT_EQ(o.result->errorFileNames, std::vector<std::string>{"b.dict.dz"});
    EXPECT_EQ(o.result->errorMessages[0], "b.dict.dz: unzipData failed: the text inflates beyond its limit");
    EXPECT_TRUE(Store().empty());
}

TEST_F(StarDictImportTest, ProgressStagesInOrder) {
    const StarDictFiles files = BuildStarDictFiles(kWords, "P");
    const std::string path = root_.path() + "/p.tar.bz2";
    ASSERT_TRUE(WriteFileBytes(path, PackTar(DictionaryMembers("p", files), TarCompression::kBzip2)));
    std::vector<int> statuses;
    double last = -1;
    // No completion callback is given; the import has to run without one.
    StarDictDataParsingController().phraseModelImportFromTarballBZ2File(
        path, store_, [&](int status, double fraction) {
            // Repeats in a row are dropped but a return to an earlier status would be kept, so the
            // comparison below also proves that no stage comes back.
            if (statuses.empty() || statuses.back() != status) statuses.push_back(status);
            // From the name stage on, the fraction may stand still but never fall; the fractions
            // of earlier stages are not checked.
            if (status >= kStarDictStatusName) {
                EXPECT_GE(fraction, last);
                last = fraction;
            }
        },
        nullptr);
    EXPECT_EQ(statuses, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_NEAR(last, 0.999, 1e-9);  // three steps of 0.333 / 1 for the one dictionary
}

// dictzip chunk tables: sound, and each kind of damage refused.
TEST(DictZipTest, ChunkTableIsCheckedChunkByChunk) {
    std::string text;
    // Gives 18890 bytes: 6 fixed characters on each of the 2000 lines and 6890 digits. That is
    // well over the limit of 5000 used below and far under 1 << 20.
    for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + "\n";
    // Gathers the output through the sink, which returns true to go on. On failure the part
    // already received is dropped and nullopt returned, so a partial text cannot be taken for a
    // whole one.
    auto inflate = [](const std::string& dz, int64_t limit, std::string* message) {
        std::string out;
        const bool ok = InflateDictZip(dz, limit, [&](const uint8_t* b, size_t n) {
            out.append(reinterpret_cast<const char*>(b), n);
            return true;
        }, message);
        return ok ? std::optional<std::string>(out) : std::nullopt;
    };
    std::string message;
    const std::string dz = DictZip(text, 1000);
    EXPECT_EQ(inflate(dz, 1 << 20, &message), text);
    // Plain gzip data without a chunk table is accepted as well.
    EXPECT_EQ(inflate(testsupport::Gzip(text), 1 << 20, &message), text);
    EXPECT_EQ(inflate(dz, 5000, &message), std::nullopt);
    EXPECT_EQ(message, "unzipData failed: the text inflates beyond its limit");

    std::string sizes = dz;
    // The gzip header puts the extra field at byte 12. In dictzip form its first 10 bytes are the
    // id, length, version, chunk length and chunk count, so byte 22 is the low byte of the first
    // chunk's size.
    sizes[22] = char(sizes[22] + 3);  // first chunk size larger: the table no longer fits the data
    EXPECT_EQ(inflate(sizes, 1 << 20, &message), std::nullopt);
    EXPECT_EQ(message, "unzipData failed: the dictzip chunk sizes do not add up to the data");

    std::string chunk = dz;
    // Bytes 10 and 11 hold the length of the extra field, low byte first, and the field itself
    // starts at 12. Their sum is where the compressed data begins, so the bit flipped next lies in
    // the first chunk.
    const size_t dataStart = 12 + (uint8_t(dz[10]) | uint8_t(dz[11]) << 8);
    chunk[dataStart + 3] ^= 0x40;
    EXPECT_EQ(inflate(chunk, 1 << 20, &message), std::nullopt);
    // Only the start of the message is checked, as the flipped bit may show up in more than one
    // way.
    EXPECT_EQ(message.rfind("unzipData failed", 0), 0u);

    std::string crc = dz;
    // The trailer is 4 bytes of CRC followed by 4 bytes of length, so the sixth byte from the end
    // belongs to the CRC. Data and length stay right and the checksum alone disagrees.
    crc[crc.size() - 6] ^= 1;
    EXPECT_EQ(inflate(crc, 1 << 20, &message), std::nullopt);
    EXPECT_EQ(message, "unzipData failed: the inflated text does not match its checksum");

    EXPECT_EQ(inflate(dz.substr(0, dz.size() / 2), 1 << 20, &message), std::nullopt);
    // The gzip data is complete here, so the refusal is due to the four extra bytes.
    EXPECT_EQ(inflate(testsupport::Gzip(text) + "junk", 1 << 20, &message), std::nullopt);
    EXPECT_EQ(message, "unzipData failed: bytes after the gzip data");
}

TEST(StarDictIfoTest, DisplayNameRules) {
    std::string message;
    // The name is the piece after "bookname" once the text is split at "=" and newline. A carriage
    // return is no separator and stays in the name.
    EXPECT_EQ(StarDictNameFromIfo("version=2\nbookname=Mixed Name\r\nwordcount=1\n", &message), "mixed name\r");
    // Lowering reaches letters beyond ASCII too.
    EXPECT_EQ(StarDictNameFromIfo("bookname=Ünïcode\n", &message), "ünïcode");
    EXPECT_EQ(StarDictNameFromIfo("version=2\nwordcount=1\n", &message), std::nullopt);
    // The text splits into version, 2, wordcount, 1 and an empty piece after the last newline,
    // hence the count of 5; -1 stands for a key that was not found.
    EXPECT_EQ(message, "indexOfBookName(-1) is NSNotfound or indexOfBookName + 1 >= arrayOfToken.count(5)");
    EXPECT_EQ(StarDictNameFromIfo("bookname", &message), std::nullopt);
    // The key is found at 0, but 0 + 1 >= 1 leaves no piece after it to serve as the name.
    EXPECT_EQ(message, "indexOfBookName(0) is NSNotfound or indexOfBookName + 1 >= arrayOfToken.count(1)");
    EXPECT_EQ(StarDictNameFromIfo("", &message), std::nullopt);
    EXPECT_EQ(message, "stringOfIfoFile is nil or length 0");
}

}  // namespace
}  // namespace lexiscope::dictionary
