// StarDict import: bzip2 -> tar -> complete dictionaries -> checked, inflated,
// converted -> one GUID folder each, moved into the store whole.
#include "app/dictionary/stardict_import.h"

#include <archive.h>
#include <archive_entry.h>
#include <bzlib.h>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <type_traits>
#include <vector>

#include "app/dictionary/stardict_files.h"
#include "app/foundation/kd_string.h"
#include "app/ocr/kd_ocr_controller.h"
#include "platform/files.h"
#include "platform/shared_library.h"

namespace lexiscope::dictionary {

namespace {

// Imports a bzip2-compressed tar of StarDict dictionaries into a store folder. The archive is
// decompressed and unpacked in a private folder inside that store, files sharing a base name are
// grouped into dictionaries, and each group is named, inflated, checked and converted before its
// finished folder is renamed into the store under a GUID. A failure before the dictionary loop
// ends the import with an error; a failure inside the loop is recorded in the result and the loop
// goes on. libbz2 and libarchive are opened on first use and shared by later imports.
constexpr const char* kDomain = "StarDictDataParsingController";
constexpr size_t kIoBufferBytes = 65536;
constexpr size_t kMaxIfoBytes = 1 << 20;
constexpr double kDictionaryStages = 0.333;  // share of the progress bar the dictionaries take
// mkdtemp replaces the six X characters, which have to stay at the end of the name.
constexpr const char* kPrivateFolderPattern = ".import-XXXXXX";
constexpr const char* kTarName = "archive.tar";
constexpr const char* kFilesFolder = "files";

void SetMessage(std::string* message, std::string text) {
    if (message) *message = std::move(text);
}

// The optional detail travels as the error's info object beside the fixed reason, so callers can
// keep a stable reason text and still pass on a specific cause.
foundation::KDErrorRef MakeError(unsigned long line, const std::string& reason,
                                 const std::optional<std::string>& detail = std::nullopt) {
    std::optional<foundation::KDErrorInfoValue> object;
    if (detail) object = *detail;
    return foundation::KDError::errorWithDomain(kDomain, foundation::kKDErrorCodeParameterInvalidity, line, reason,
                                                object);
}

// A path without a slash comes back whole; one that ends in a slash gives an empty name.
std::string LastComponent(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// FTW_DEPTH visits children before their folder, since remove fails on a folder that still has
// entries. FTW_PHYS keeps the walk from following symbolic links, so a link is removed and not its
// target. A failed remove returns non-zero, which ends the walk.
void RemoveTree(const std::string& path) {
    nftw(path.c_str(), [](const char* p, const struct stat*, int, FTW*) { return ::remove(p); }, 16,
         FTW_DEPTH | FTW_PHYS);
}


// Gives -1 for a missing path and for anything but a regular file. lstat looks at the link itself,
// so a symbolic link gives -1 too. An empty file gives 0, so callers test for a negative value.
int64_t FileSize(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? int64_t(st.st_size) : -1;
}

// Closes a descriptor at scope end.
struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// write may accept part of the bytes, so pointer and size move on by w. An interrupted call is
// repeated; another error or a result of 0 fails. A size of 0 succeeds without a call, which
// covers a decompression round that produced nothing.
bool WriteAll(int fd, const char* bytes, size_t size) {
    while (size) {
        const ssize_t w = ::write(fd, bytes, size);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        bytes += w;
        size -= size_t(w);
    }
    return true;
}

// libbz2, opened with dlopen by the first import: every other command would
// load it at start-up for nothing.
struct Bzip2Library {
    decltype(&BZ2_bzDecompressInit) DecompressInit = nullptr;
    decltype(&BZ2_bzDecompress) Decompress = nullptr;
    decltype(&BZ2_bzDecompressEnd) DecompressEnd = nullptr;
};

// The loaded library, or none when it cannot be loaded; the handle stays open
// until the process ends.
const Bzip2Library* Bzip2() {
    // The static initialiser runs once, even with several threads, and its result is kept: after a
    // failed load, later calls get null again without a new attempt.
    static const Bzip2Library* const library = []() -> const Bzip2Library* {
        void* handle = dlopen("libbz2.so.1.0", RTLD_NOW | RTLD_LOCAL);
        auto* lib = new Bzip2Library();
        // Converts the symbol to the exact function pointer type of the field it fills. With a
        // null handle it fails without calling dlsym.
        auto load = [&](const char* name, auto* out) {
            void* symbol = handle != nullptr ? dlsym(handle, name) : nullptr;
            *out = reinterpret_cast<std::remove_reference_t<decltype(*out)>>(symbol);
            return symbol != nullptr;
        };
        // One missing function discards the whole table, so a non-null result has all three
        // pointers set.
        const bool ok = load("BZ2_bzDecompressInit", &lib->DecompressInit) &&
                        load("BZ2_bzDecompress", &lib->Decompress) && load("BZ2_bzDecompressEnd", &lib->DecompressEnd);
        if (ok) return lib;
        delete lib;
        return nullptr;
    }();
    return library;
}

// Decompresses the bzip2 file at `source` (one or more streams) into `target`.
bool Bunzip2File(const std::string& source, const std::string& target, int64_t maxOutput, std::string* message) {
    FdCloser in{::open(source.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) return SetMessage(message, "Bzip2 from filePath not loaded"), false;
    // O_EXCL makes an existing file an error instead of overwriting it, and mode 0600 leaves the
    // tar to its owner alone.
    FdCloser out{::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (out.fd < 0) return SetMessage(message, "cannot create the decompressed archive"), false;
    const Bzip2Library* bz2 = Bzip2();
    if (!bz2) return SetMessage(message, "bzip2: libbz2 cannot be loaded"), false;
    std::vector<char> input(kIoBufferBytes), output(kIoBufferBytes);
    bz_stream bz{};
    if (bz2->DecompressInit(&bz, 0, 0) != BZ_OK) return SetMessage(message, "bzip2: no memory"), false;
    // Releases the decoder on each return below. The loop re-initialises this same object, so the
    // guard's pointer stays right.
    std::unique_ptr<bz_stream, int (*)(bz_stream*)> end(&bz, bz2->DecompressEnd);
    int64_t total = 0;
    bool inStream = false, sawStream = false;
    for (;;) {
        // Reads more input just when the decoder has used up what it had. End of file leaves the
        // loop without judgement; whether it fell on a stream border is decided after the loop.
        if (bz.avail_in == 0) {
            const ssize_t r = ::read(in.fd, input.data(), input.size());
            if (r < 0) return SetMessage(message, "Bzip2 from filePath not loaded"), false;
            if (r == 0) break;
            bz.next_in = input.data();
            bz.avail_in = unsigned(r);
        }
        if (!inStream) {
            // A new stream needs a fresh decoder, so the old one is freed and the struct reset,
            // while the unread input is carried over. When two streams are joined in one file, the
            // start of the second may already sit in the buffer as the first ends. The first round
            // passes here as well and replaces the decoder made before the loop.
            bz2->DecompressEnd(&bz);
            char* next = bz.next_in;
            const unsigned avail = bz.avail_in;
            bz = bz_stream{};
            if (bz2->DecompressInit(&bz, 0, 0) != BZ_OK) return SetMessage(message, "bzip2: no memory"), false;
            bz.next_in = next;
            bz.avail_in = avail;
            inStream = true;
            sawStream = true;
        }
        bz.next_out = output.data();
        bz.avail_out = unsigned(output.size());
        const int rc = bz2->Decompress(&bz);
        if (rc != BZ_OK && rc != BZ_STREAM_END)
            return SetMessage(message, "bzip2 data is damaged (error " + std::to_string(rc) + ")"), false;
        const size_t produced = output.size() - bz.avail_out;
        total += int64_t(produced);
        // Tested before the write, so at most maxOutput bytes reach the disk.
        if (total > maxOutput) return SetMessage(message, "the archive decompresses beyond its size limit"), false;
        if (!WriteAll(out.fd, output.data(), produced))
            return SetMessage(message, "cannot write the decompressed archive"), false;
        if (rc == BZ_STREAM_END) inStream = false;
    }
    // An empty file starts no stream, and a truncated one runs out of input while inStream is
    // still true.
    if (!sawStream || inStream) return SetMessage(message, "bzip2 data is cut short"), false;
    return true;
}

// The relative path of an archive member, or none when it would leave the folder.
std::optional<std::string> SafeMemberPath(const char* name) {
    // Rebuilds the path from its parts and drops empty ones and ".", so "./a//b" becomes "a/b". A
    // leading slash or a ".." part gives none, even in "a/../b", which would stay inside. The name
    // "./" gives an empty path, which ExtractTarball accepts for a folder and refuses for a file.
    if (!name || name[0] == '/') return std::nullopt;
    std::string out;
    std::string_view rest(name);
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") return std::nullopt;
        if (!out.empty()) out += '/';
        out += part;
    }
    return out;
}

// Creates every folder of `relative` below `root` (the last component too when `whole`).
bool MakeFolders(const std::string& root, const std::string& relative, bool whole) {
    // For "a/b/c.txt" this makes a and a/b, and makes the last part too just when whole is true. A
    // folder that exists already is accepted, so members can share parents. Because lstat does not
    // follow links, a symbolic link in a folder's place is refused.
    size_t at = 0;
    for (;;) {
        const size_t slash = relative.find('/', at);
        if (slash == std::string::npos && !whole) return true;
        // With no slash left, slash is npos and substr takes the full relative path.
        const std::string path = root + "/" + relative.substr(0, slash);
        if (::mkdir(path.c_str(), 0700) != 0) {
            struct stat st {};
            if (errno != EEXIST || ::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
        }
        if (slash == std::string::npos) return true;
        at = slash + 1;
    }
}

// libarchive, opened on first import: linked in, it and its compressors and
// crypto libraries would be loaded and relocated by every run of every command.
// The members are the library's names without "archive_".
struct ArchiveLibrary {
    decltype(&archive_entry_filetype) entry_filetype = nullptr;
    decltype(&archive_entry_hardlink) entry_hardlink = nullptr;
    decltype(&archive_entry_pathname) entry_pathname = nullptr;
    decltype(&archive_entry_size) entry_size = nullptr;
    decltype(&archive_entry_size_is_set) entry_size_is_set = nullptr;
    decltype(&archive_error_string) error_string = nullptr;
    decltype(&archive_filter_bytes) filter_bytes = nullptr;
    decltype(&archive_read_data) read_data = nullptr;
    decltype(&archive_read_free) read_free = nullptr;
    decltype(&archive_read_new) read_new = nullptr;
    decltype(&archive_read_next_header) read_next_header = nullptr;
    decltype(&archive_read_open_filename) read_open_filename = nullptr;
    decltype(&archive_read_support_format_gnutar) read_support_format_gnutar = nullptr;
    decltype(&archive_read_support_format_tar) read_support_format_tar = nullptr;
};

using platform::LoadSymbol;

// The loaded library, or none when it cannot be loaded; the handle stays open
// until the process ends.
const ArchiveLibrary* Archive() {
    // Follows the pattern of Bzip2 above: one attempt per process, its outcome kept, and a table
    // handed out just when all its symbols were found.
    static const ArchiveLibrary* const library = []() -> const ArchiveLibrary* {
        void* handle = dlopen("libarchive.so.13", RTLD_NOW | RTLD_LOCAL);
        auto* lib = new ArchiveLibrary();
        const bool ok = LoadSymbol(handle, "archive_entry_filetype", &lib->entry_filetype) &&
                        LoadSymbol(handle, "archive_entry_hardlink", &lib->entry_hardlink) &&
                        LoadSymbol(handle, "archive_entry_pathname", &lib->entry_pathname) &&
                        LoadSymbol(handle, "archive_entry_size", &lib->entry_size) &&
                        LoadSymbol(handle, "archive_entry_size_is_set", &lib->entry_size_is_set) &&
                        LoadSymbol(handle, "archive_error_string", &lib->error_string) &&
                        LoadSymbol(handle, "archive_filter_bytes", &lib->filter_bytes) &&
                        LoadSymbol(handle, "archive_read_data", &lib->read_data) &&
                        LoadSymbol(handle, "archive_read_free", &lib->read_free) &&
                        LoadSymbol(handle, "archive_read_new", &lib->read_new) &&
                        LoadSymbol(handle, "archive_read_next_header", &lib->read_next_header) &&
                        LoadSymbol(handle, "archive_read_open_filename", &lib->read_open_filename) &&
                        LoadSymbol(handle, "archive_read_support_format_gnutar", &lib->read_support_format_gnutar) &&
                        LoadSymbol(handle, "archive_read_support_format_tar", &lib->read_support_format_tar);
        if (ok) return lib;
        delete lib;
        return nullptr;
    }();
    return library;
}

struct ArchiveFree {
    // Archive() cannot be null here, because the object being freed was created through that same
    // table.
    void operator()(archive* a) const { Archive()->read_free(a); }
};

// Every regular file below `folder`, as full paths.
void ListFiles(const std::string& folder, std::vector<std::string>& files) {
    // Symbolic links and special files are left out, and a folder that cannot be opened adds
    // nothing and raises no error. Paths arrive in readdir order, so a caller that needs a fixed
    // order has to sort them.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return;
    while (dirent* e = ::readdir(dir.get())) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
            ListFiles(path, files);
        else if (S_ISREG(st.st_mode))
            files.push_back(path);
    }
}

// Folds every outcome but kOk into false, so callers supply their own reason.
bool ReadSmallFile(const std::string& path, size_t maxBytes, std::string* bytes) {
    return platform::ReadWholeFile(path, maxBytes, bytes) == platform::ReadStatus::kOk;
}

}  // namespace

// Writes the folders and regular files of a tar below destination, which must already exist. It
// stops at the first member it refuses and leaves earlier files in place for the caller to remove.
// A member's name, type and declared size are judged before its file is created.
bool ExtractTarball(const std::string& tarPath, const std::string& destination, const StarDictImportLimits& limits,
                    const std::function<void(double)>& progress, std::string* message) {
    const int64_t tarSize = FileSize(tarPath);
    const ArchiveLibrary* lib = Archive();
    if (lib == nullptr) return SetMessage(message, "libarchive cannot be loaded"), false;
    std::unique_ptr<archive, ArchiveFree> a(lib->read_new());
    if (!a || tarSize < 0) return SetMessage(message, "the archive cannot be read"), false;
    // Tar formats are enabled but no compression filter, so the input has to be decompressed
    // already.
    lib->read_support_format_tar(a.get());
    lib->read_support_format_gnutar(a.get());
    if (lib->read_open_filename(a.get(), tarPath.c_str(), kIoBufferBytes) != ARCHIVE_OK)
        return SetMessage(message, std::string("not a tar archive: ") + lib->error_string(a.get())), false;
    if (progress) progress(0.0);
    std::vector<char> buffer(kIoBufferBytes);
    int64_t members = 0, total = 0;
    for (;;) {
        archive_entry* entry = nullptr;
        const int rc = lib->read_next_header(a.get(), &entry);
        if (rc == ARCHIVE_EOF) break;
        // The libarchive codes fall as severity rises, so this test lets warnings through and
        // stops on failed and fatal results.
        if (rc < ARCHIVE_WARN) {
            const char* why = lib->error_string(a.get());
            return SetMessage(message, std::string("damaged tar archive: ") + (why ? why : "unknown error")), false;
        }
        const char* rawName = lib->entry_pathname(entry);
        const std::string shown = rawName ? rawName : "(no name)";
        // Folders are counted too, so an archive of very many empty folders also meets the limit.
        if (++members > limits.maxMembers) return SetMessage(message, "the archive holds too many members"), false;
        const std::optional<std::string> relative = SafeMemberPath(rawName);
        if (!relative) return SetMessage(message, "member '" + shown + "' would leave the folder"), false;
        const mode_t type = lib->entry_filetype(entry);
        // A link inside the folder could lead the write of a later member somewhere else, so both
        // hard and symbolic links end the import.
        if (lib->entry_hardlink(entry) || type == AE_IFLNK)
            return SetMessage(message, "member '" + shown + "' is a link"), false;
        if (type == AE_IFDIR) {
            // An entry such as "./" has an empty relative path and stands for destination itself,
            // so there is nothing to create.
            if (!relative->empty() && !MakeFolders(destination, *relative, true))
                return SetMessage(message, "member '" + shown + "' cannot be created"), false;
            continue;
        }
        if (type != AE_IFREG) return SetMessage(message, "member '" + shown + "' is not a regular file"), false;
        if (relative->empty()) return SetMessage(message, "member '" + shown + "' has no name"), false;
        // Refuses on the declared size before any file is made. The counting in the read loop is
        // still needed, because a member may declare no size.
        if (lib->entry_size_is_set(entry) && lib->entry_size(entry) > limits.maxMemberBytes)
            return SetMessage(message, "member '" + shown + "' declares " + std::to_string(lib->entry_size(entry)) +
                                           " bytes, above the limit"),
                   false;
        // A tar may list a file without listing its folders first, so the parents are made here.
        if (!MakeFolders(destination, *relative, false))
            return SetMessage(message, "member '" + shown + "' cannot be created"), false;
        const std::string path = destination + "/" + *relative;
        // O_EXCL turns a repeated path into an error instead of letting the later member replace
        // the earlier one. The archive's own permissions are not applied; files get 0600.
        FdCloser out{::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
        if (out.fd < 0) return SetMessage(message, "member '" + shown + "' cannot be created (given twice?)"), false;
        int64_t written = 0;
        for (;;) {
            const la_ssize_t r = lib->read_data(a.get(), buffer.data(), buffer.size());
            if (r == 0) break;
            if (r < 0) return SetMessage(message, "member '" + shown + "' is damaged"), false;
            written += r;
            total += r;
            // written starts again for each member while total runs over the whole archive, so
            // many members that each keep to maxMemberBytes can still exceed maxUnpackedBytes.
            if (written > limits.maxMemberBytes || total > limits.maxUnpackedBytes)
                return SetMessage(message, "member '" + shown + "' holds more bytes than the limit"), false;
            if (!WriteAll(out.fd, buffer.data(), size_t(r)))
                return SetMessage(message, "member '" + shown + "' cannot be written"), false;
        }
        // Progress follows the bytes taken from the tar file, which filter -1 counts, and not the
        // number of members. The size test avoids dividing by zero, and min keeps the value from
        // passing 1.
        if (progress && tarSize > 0)
            progress(std::min(1.0, double(lib->filter_bytes(a.get(), -1)) / double(tarSize)));
    }
    if (progress) progress(1.0);
    return true;
}

// Runs the stages in order before it returns and calls completion, when one is given, through
// finish on each way out. The status passed along names the stage concerned. Completion runs
// before the local objects are destroyed, so the private folder, once made, still exists during
// that call.
void StarDictDataParsingController::phraseModelImportFromTarballBZ2File(const std::string& sourcePath,
                                                                        const std::string& targetFolder,
                                                                        const Progress& progress,
                                                                        const Completion& completion) const {
    auto report = [&](int status, double fraction) {
        if (progress) progress(status, fraction);
    };
    auto finish = [&](int status, const std::optional<StarDictImportResult>& result,
                      const foundation::KDErrorRef& error) {
        if (completion) completion(status, result, error);
    };
    // Builds the result for failures of the archive as a whole, with the archive's own file name
    // listed as the file in error.
    auto sourceInfo = [&]() {
        StarDictImportResult r;
        if (!sourcePath.empty()) r.errorFileNames.push_back(LastComponent(sourcePath));
        return std::optional<StarDictImportResult>(r);
    };

    // 1. Decompress.
    report(kStarDictStatusDecompress, 0.0);
    if (sourcePath.empty()) return finish(kStarDictStatusDecompress, std::nullopt, MakeError(__LINE__, "FilePath is nil or length 0"));
    std::string lowered = sourcePath;
    // Lower-casing a copy lets ".BZ2" pass too, while sourcePath keeps its case for opening. The
    // unsigned char parameter keeps bytes above 127 from reaching tolower as negative values.
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (lowered.size() < 4 || lowered.compare(lowered.size() - 4, 4, ".bz2") != 0)
        return finish(kStarDictStatusDecompress, sourceInfo(),
                      MakeError(__LINE__, "filePath does not match extension:.bz2"));
    const int64_t archiveSize = FileSize(sourcePath);
    if (archiveSize < 0) return finish(kStarDictStatusDecompress, sourceInfo(), MakeError(__LINE__, "Bzip2 from filePath not loaded"));
    if (archiveSize > limits.maxArchiveBytes)
        return finish(kStarDictStatusDecompress, sourceInfo(),
                      MakeError(__LINE__, "Bzip2 from filePath not loaded", "the archive is larger than the limit"));
    if (targetFolder.empty())
        return finish(kStarDictStatusUnpack, sourceInfo(), MakeError(__LINE__, "destinationFilePath is nil or length 0"));
    std::string store = targetFolder;
    if (store.back() != '/') store += '/';
    // The private folder lies inside the store, so the final rename stays on one file system and
    // moves a whole folder without copying.
    std::string privateFolder = store + kPrivateFolderPattern;
    if (!::mkdtemp(privateFolder.data()))
        return finish(kStarDictStatusDecompress, sourceInfo(),
                      MakeError(__LINE__, "destinationFilePath is nil or length 0", "the store cannot be written"));
    // From here on each return removes the private folder with whatever it still holds.
    // Dictionaries already renamed into the store lie outside it and stay.
    struct Cleanup {
        std::string path;
        ~Cleanup() { RemoveTree(path); }
    } cleanup{privateFolder};
    const std::string tarPath = privateFolder + "/" + kTarName;
    std::string message;
    // The tar itself is held to maxUnpackedBytes, so its headers and padding count towards the
    // limit at this stage.
    if (!Bunzip2File(sourcePath, tarPath, limits.maxUnpackedBytes, &message))
        return finish(kStarDictStatusDecompress, sourceInfo(), MakeError(__LINE__, message));

    // 2. Unpack.
    report(kStarDictStatusUnpack, 0.0);
    // Members get a subfolder of their own, so none of them can collide with the tar lying beside
    // it.
    const std::string files = privateFolder + "/" + kFilesFolder;
    if (::mkdir(files.c_str(), 0700) != 0 ||
        !ExtractTarball(tarPath, files, limits, [&](double f) { report(kStarDictStatusUnpack, f); }, &message))
        return finish(kStarDictStatusUnpack, sourceInfo(), MakeError(__LINE__, "UnTar Failed", message));
    ::unlink(tarPath.c_str());

    // 3. Complete dictionaries: base + ".ifo", ".idx", ".dict.dz".
    report(kStarDictStatusFind, 0.0);
    std::vector<std::string> all;
    ListFiles(files, all);
    if (all.size() < 3)
        return finish(kStarDictStatusFind, std::nullopt, MakeError(__LINE__, "Must contain at least 3 files in Tarball."));
    const std::set<std::string> present(all.begin(), all.end());
    std::vector<std::string> bases;
    // Folder listings come in no fixed order; sorting makes the order of dictionaries, and with it
    // that of progress and results, repeatable.
    std::sort(all.begin(), all.end());
    for (const std::string& file : all) {
        const size_t dot = file.rfind('.');
        const size_t slash = file.rfind('/');
        // A last dot that stands before the last slash belongs to a folder name, so a file such as
        // "v1.2/readme" has no extension and is skipped.
        if (dot == std::string::npos || dot < slash) continue;
        // The files of one dictionary share a base: "x.ifo" and "x.idx" both give "x", which is
        // added once. "x.dict.dz" gives "x.dict", which would need an "x.dict.ifo" of its own to
        // count.
        const std::string base = file.substr(0, dot);
        if (std::find(bases.begin(), bases.end(), base) != bases.end()) continue;
        if (present.count(base + ".ifo") && present.count(base + ".idx") && present.count(base + ".dict.dz"))
            bases.push_back(base);
    }
    if (bases.empty())
        return finish(kStarDictStatusFind, std::nullopt, MakeError(__LINE__, "validPathArray is nil or count 0"));

    // 4. Each dictionary.
    StarDictImportResult result;
    // Each dictionary advances the bar by three steps on every path through the loop, so a branch
    // that leaves early has to add the steps it skips. With two dictionaries step is 0.1665, and
    // six steps end at 0.999.
    const double step = kDictionaryStages / double(bases.size());
    double fraction = 0.0;
    // Holds the stage entered last. The final call of finish passes it on, so it reflects the last
    // dictionary of the loop and not the furthest stage of all of them.
    int status = kStarDictStatusFind;
    for (const std::string& base : bases) {
        const std::string ifo = base + ".ifo", idx = base + ".idx", dz = base + ".dict.dz";
        // Adds to both lists together, so within this result a file name and its message share an
        // index.
        auto failed = [&](const std::string& path, const std::string& why) {
            result.errorFileNames.push_back(LastComponent(path));
            result.errorMessages.push_back(LastComponent(path) + ": " + why);
        };
        status = kStarDictStatusName;
        std::string ifoText;
        std::optional<std::string> name;
        if (!ReadSmallFile(ifo, kMaxIfoBytes, &ifoText))
            message = "stringOfIfoFile is nil or length 0";
        else
            name = StarDictNameFromIfo(ifoText, &message);
        fraction += step;
        report(kStarDictStatusName, fraction);
        // Asked before inflating, so a dictionary that is already known costs no further work. The
        // callback may be unset, and then no name is turned away as a duplicate.
        if (name && hasDuplicateDictionaryWithName && hasDuplicateDictionaryWithName(*name)) {
            result.duplicatedDictionaryNames.push_back(*name);
            fraction += 2 * step;
            continue;
        }
        // An absent name has left its reason in message. An empty one has not, since
        // StarDictNameFromIfo counts it as success, so it gets a text of its own.
        if (!name || name->empty()) {
            failed(ifo, name ? "the .ifo gives an empty bookname" : message);
            fraction += 2 * step;
            continue;
        }

        status = kStarDictStatusInflate;
        // The inflated text lies beside its source under a longer name: "x.dict.dz" becomes
        // "x.dict.dz.dict".
        const std::string text = dz + ".dict";
        const bool inflated = InflateDictZipFile(dz, text, limits.maxMemberBytes, limits.maxTextBytes, &message);
        fraction += step;
        report(kStarDictStatusInflate, fraction);
        if (!inflated) {
            failed(dz, message);
            fraction += step;
            continue;
        }

        status = kStarDictStatusConvert;
        report(kStarDictStatusConvert, fraction);
        std::string idxBytes;
        const std::string sorted = idx + ".dat";
        foundation::KDErrorRef convertError;
        bool converted = ReadSmallFile(idx, size_t(limits.maxMemberBytes), &idxBytes);
        if (!converted) message = "the .idx cannot be read";
        // Each step runs just when the one before succeeded, so message keeps the first failure.
        // The check needs the size of the inflated text, and it comes before the conversion so
        // that the converter is started only for an index that passed.
        converted = converted && CheckStarDictIndex(ifoText, idxBytes, FileSize(text), &message);
        if (converted && !ocr::KDOCRController::sharedInstance().convertStarDictIdxFile(idx, sorted, &convertError)) {
            converted = false;
            message = "convertStarDictIdxFile failed";
        }
        fraction += step;
        report(kStarDictStatusConvert, fraction);
        if (!converted) {
            failed(idx, message);
            continue;
        }

        // The finished folder is built privately and moved into the store whole.
        const std::string guid = foundation::KDString::GUID();
        const std::string staging = privateFolder + "/" + guid;
        const std::string folder = store + guid;
        struct stat st {};
        if (::lstat(folder.c_str(), &st) == 0) continue;  // that GUID is taken: skipped
        // Gathers the files under fixed names, with the converted index taking the place of the
        // archive's own as dict.idx. The chain stops at the first step that fails, and what was
        // moved so far goes away with the private folder.
        const bool staged = ::mkdir(staging.c_str(), 0700) == 0 &&
                            ::rename(sorted.c_str(), (staging + "/dict.idx").c_str()) == 0 &&
                            ::rename(text.c_str(), (staging + "/dict.dict").c_str()) == 0 &&
                            ::rename(ifo.c_str(), (staging + "/dict.ifo").c_str()) == 0;
        // RENAME_NOREPLACE makes the call fail if the folder has appeared since the lstat above,
        // where a plain rename could replace an empty folder. The store gains the complete folder
        // in one step or nothing.
        if (!staged || ::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, folder.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST) continue;
            failed(ifo, std::string("the dictionary folder cannot be stored: ") + std::strerror(errno));
            continue;
        }
        result.dictionaries.push_back({*name, guid});
    }
    // Failures of single dictionaries travel inside the result, so the error is null here even
    // when none of them could be stored.
    finish(status, result.empty() ? std::nullopt : std::optional<StarDictImportResult>(result), nullptr);
}

}  // namespace lexiscope::dictionary
