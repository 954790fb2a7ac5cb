// The SQLite wrapper: on-demand connection, bound parameters, the error chain
// and the status file.
#include "app/foundation/kd_sqlite_controller.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files.h"

namespace lexiscope::foundation {
namespace {

// The SQLite file header: 100 bytes starting with this text; the page size
// (big-endian 16 bits, 1 meaning 65536) at offset 16; the file change counter
// at 24; the page count at 28; the "version valid for" counter at 92.
constexpr size_t kHeaderBytes = 100;
constexpr char kHeaderMagic[] = "SQLite format 3";  // with its NUL, 16 bytes
constexpr size_t kPageSizeOffset = 16;
constexpr size_t kChangeCounterOffset = 24;
constexpr size_t kPageCountOffset = 28;
constexpr size_t kValidForOffset = 92;
constexpr const char* kCutShortMessage = "database disk image is malformed: the file is cut short";
constexpr const char* kAllocationMessage = "SQLite is unable to allocate memory to hold the sqlite3 object";
constexpr const char* kVersionQuery = "SELECT Major, Minor FROM Version WHERE Row=(SELECT MAX(Row) FROM Version);";
constexpr const char* kVersionInsert = "INSERT INTO Version(Major, Minor) VALUES(?, ?);";
constexpr const char* kSchemaCheck = "SELECT count(*) FROM sqlite_master;";

// The slot a method works in: the caller's, or a local one when the caller gave none.
struct Slot {
    // The members are initialised in declaration order, so `local` is there before `slot` may
    // point to it, and `start` copies what the slot held before the method did any work.
    explicit Slot(KDErrorRef* given) : slot(given ? given : &local), start(*slot) {}
    // Compares with the starting value instead of testing for empty, so an error the caller
    // already carried in does not count as a failure of this method.
    bool ok() const { return *slot == start; }
    KDErrorRef local;
    KDErrorRef* slot;
    KDErrorRef start;
};

// The error already in the slot becomes the object of the new one. After two failures the slot
// holds the second, with the first reachable through it.
void Fail(KDErrorRef* slot, int64_t code, const std::string& message, unsigned long line) {
    std::optional<KDErrorInfoValue> object;
    if (*slot) object = KDErrorInfoValue(*slot);
    *slot = KDError::errorWithDomain(kKDSQLiteDomain, code, line, message, object);
}

uint32_t Be16(const unsigned char* p) { return uint32_t(p[0]) << 8 | p[1]; }
// The casts come before the shifts because a byte of 0x80 or more shifted by 24 would not fit a
// signed int. The bytes 00 00 10 00 give 4096.
uint32_t Be32(const unsigned char* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Paths and SQL are handed on through c_str(), where a NUL inside the text would silently end it
// early.
bool HasNul(const std::string& s) { return s.find('\0') != std::string::npos; }

}  // namespace

// ---- KDSQLiteStatement ----

KDSQLiteStatement::~KDSQLiteStatement() { sqlite3_finalize(statement_); }

int KDSQLiteStatement::step() { return sqlite3_step(statement_); }

// ---- KDSQLiteController ----

std::unique_ptr<KDSQLiteController> KDSQLiteController::initWithFileName(const std::optional<std::string>& name,
                                                                         const std::optional<std::string>& folder,
                                                                         KDErrorRef* error) {
    Slot s(error);
    if (!name || name->empty() || !folder || folder->empty() || name->find('/') != std::string::npos ||
        HasNul(*name) || HasNul(*folder)) {
        Fail(s.slot, kKDErrorCodeParameterInvalidity, kKDErrorMessageParameterInvalidity, __LINE__);
        return nullptr;
    }
    std::string base = *folder;
    // "/data" and "/data/" both lead to "/data/<name>.db".
    if (base.back() != '/') base += '/';
    return std::unique_ptr<KDSQLiteController>(
        new KDSQLiteController(base + *name + ".db", base + *name + ".plist"));
}

// sqlite3_close_v2 accepts a connection that still has unfinalised statements and defers the real
// release until they are gone, whereas sqlite3_close would refuse and leave it open.
KDSQLiteController::~KDSQLiteController() {
    std::lock_guard lock(handleMutex_);
    if (dbHandle_) sqlite3_close_v2(dbHandle_);
    dbHandle_ = nullptr;
}

// sqlite3_errmsg describes the latest call on the connection, so this must run before any other
// SQLite call on it. Without a connection the text comes from the code alone.
void KDSQLiteController::FailWithConnection(KDErrorRef* slot, int code, unsigned long line) {
    Fail(slot, code, dbHandle_ ? sqlite3_errmsg(dbHandle_) : sqlite3_errstr(code), line);
}

// Judges the file from its first 100 bytes and its length alone, before SQLite touches it. True
// means only that nothing here speaks against opening; SQLite still has the last word.
bool KDSQLiteController::CheckFile(KDErrorRef* slot) {
    FILE* file = std::fopen(dbPath_.c_str(), "rb");
    if (!file) return true;  // missing: SQLite creates it; unreadable: SQLite reports it
    struct stat info {};
    unsigned char header[kHeaderBytes];
    // Asks the open file rather than the path, so the size and the header belong to the same file
    // even if the path is replaced meanwhile.
    const bool statOk = fstat(fileno(file), &info) == 0;
    const size_t got = std::fread(header, 1, kHeaderBytes, file);
    std::fclose(file);
    // A directory or device has no meaningful length to check, so SQLite is left to report it.
    if (!statOk || !S_ISREG(info.st_mode)) return true;
    const uint64_t size = uint64_t(info.st_size);
    if (size == 0) return true;  // an empty file is an empty database
    // The length test comes first, so memcmp never looks at header bytes that fread did not fill.
    if (got < sizeof kHeaderMagic || std::memcmp(header, kHeaderMagic, sizeof kHeaderMagic) != 0) {
        Fail(slot, SQLITE_NOTADB, sqlite3_errstr(SQLITE_NOTADB), __LINE__);
        return false;
    }
    // The file starts as a database but ends within its header, for example at 60 bytes, so the
    // fields read below would be missing.
    if (got < kHeaderBytes) {
        Fail(slot, SQLITE_CORRUPT, kCutShortMessage, __LINE__);
        return false;
    }
    uint64_t pageSize = Be16(header + kPageSizeOffset);
    // 65536 does not fit in the 16-bit field, which is why the format writes 1 for it.
    if (pageSize == 1) pageSize = 65536;
    // A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 1000 & 999 is
    // 992. This also rules out 0 before the division below.
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0) {
        Fail(slot, SQLITE_NOTADB, sqlite3_errstr(SQLITE_NOTADB), __LINE__);
        return false;
    }
    const uint32_t pageCount = Be32(header + kPageCountOffset);
    // SQLite versions that do not maintain the page count leave the two counters unequal. The
    // count is then stale and must not be used to call a file short.
    const bool countValid =
        pageCount != 0 && Be32(header + kChangeCounterOffset) == Be32(header + kValidForOffset);
    // With 4096-byte pages and a count of 3 the file needs 12288 bytes: 8192 is whole pages but
    // too short, and 10000 is not whole pages. A file longer than its count passes.
    if (size % pageSize != 0 || (countValid && size < uint64_t(pageCount) * pageSize)) {
        Fail(slot, SQLITE_CORRUPT, kCutShortMessage, __LINE__);
        return false;
    }
    return true;
}

// Does nothing when a connection is already open, so Prepare can call it before every command. The
// file checks therefore run once per connection.
bool KDSQLiteController::openWithError(KDErrorRef* error) {
    Slot s(error);
    if (dbHandle_) return true;
    if (!CheckFile(s.slot)) return false;
    sqlite3* handle = nullptr;
    // SQLite opens lazily: this can succeed on a file whose content it has not yet read, hence the
    // schema query further down.
    const int rc = sqlite3_open_v2(dbPath_.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle, which carries the message and must be
        // closed. It is null only when SQLite could not allocate it.
        if (handle) {
            Fail(s.slot, sqlite3_errcode(handle), sqlite3_errmsg(handle), __LINE__);
            sqlite3_close_v2(handle);
        } else {
            Fail(s.slot, rc, kAllocationMessage, __LINE__);
        }
        return false;
    }
    // Read the schema once, so a damaged or foreign file is reported here, not used.
    char* message = nullptr;
    const int check = sqlite3_exec(handle, kSchemaCheck, nullptr, nullptr, &message);
    // The text is not needed, since the connection holds the same error, but sqlite3_exec
    // allocated it and the caller has to free it. Freeing null does nothing.
    sqlite3_free(message);
    if (check != SQLITE_OK) {
        Fail(s.slot, sqlite3_errcode(handle), sqlite3_errmsg(handle), __LINE__);
        sqlite3_close_v2(handle);
        return false;
    }
    std::lock_guard lock(handleMutex_);
    // The member is set only after the schema could be read, so a failed open leaves it null and
    // the next call starts afresh.
    dbHandle_ = handle;
    return true;
}

bool KDSQLiteController::closeWithError(KDErrorRef* error) {
    Slot s(error);
    if (!dbHandle_) return true;
    // Fails with SQLITE_BUSY while a prepared statement is still alive. The connection then stays
    // usable, so the member is kept and the call can be repeated once the statements are released.
    const int rc = sqlite3_close(dbHandle_);
    if (rc != SQLITE_OK) {
        FailWithConnection(s.slot, rc, __LINE__);
        return false;
    }
    std::lock_guard lock(handleMutex_);
    dbHandle_ = nullptr;
    return true;
}

// The steps run in order and stop at the first failure, so false can mean that part of the work is
// done. A status file that does not exist counts as a failure too, and by then the database file
// is gone.
bool KDSQLiteController::removeWithError(KDErrorRef* error) {
    Slot s(error);
    if (dbHandle_ && !closeWithError(s.slot)) return false;
    if (::unlink(dbPath_.c_str()) != 0) {
        Fail(s.slot, kKDErrorCodeOperationFailed, kKDErrorMessageOperationFailed, __LINE__);
        return false;
    }
    // The results are ignored because these files exist only in some journal modes or after an
    // interrupted write.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) ::unlink((dbPath_ + suffix).c_str());
    if (::unlink(plistPath_.c_str()) != 0) {
        Fail(s.slot, kKDErrorCodeOperationFailed, kKDErrorMessageOperationFailed, __LINE__);
        return false;
    }
    return s.ok();
}

bool KDSQLiteController::isExist() const { return ::access(dbPath_.c_str(), F_OK) == 0; }

// Stops at the first command that fails and then removes the files instead of undoing single
// commands. This also applies to a database that existed before the call, so use it for new names.
bool KDSQLiteController::createWithCommands(const std::vector<std::string>& commands, KDErrorRef* error) {
    Slot s(error);
    bool failed = !openWithError(s.slot);
    for (size_t i = 0; !failed && i < commands.size(); ++i) failed = !runCommand(commands[i], s.slot);
    if (!failed) failed = !runCommand(std::string(kKDSQLiteVersionTableCommand), s.slot);
    // Errors from the removal are chained on top, so the command's own error lies deeper in the
    // chain.
    if (failed) removeWithError(s.slot);
    return !failed && s.ok();
}

// The common path of the methods that run SQL. The caller owns the statement returned and must
// finalise it. `line` is the caller's, so the error names the method that asked.
sqlite3_stmt* KDSQLiteController::Prepare(const std::optional<std::string>& command, const KDSQLiteBindings& bindings,
                                          KDErrorRef* slot, unsigned long line) {
    if (!command || command->empty()) {
        Fail(slot, kKDErrorCodeParameterInvalidity, kKDErrorMessageParameterInvalidity, line);
        return nullptr;
    }
    // Opening here is what makes the connection on-demand: callers need no openWithError first.
    if (!openWithError(slot)) return nullptr;
    sqlite3_stmt* statement = nullptr;
    // No tail pointer is requested, so text after the first statement is ignored: "DELETE FROM a;
    // DELETE FROM b;" clears only a.
    const int rc = sqlite3_prepare_v2(dbHandle_, command->c_str(), int(command->size()), &statement, nullptr);
    if (rc != SQLITE_OK) {
        FailWithConnection(slot, rc, line);
        return nullptr;
    }
    if (!statement) {  // only blanks or comments
        Fail(slot, kKDErrorCodeParameterInvalidity, kKDErrorMessageParameterInvalidity, line);
        return nullptr;
    }
    // SQLite would treat an unbound parameter as NULL without complaint, so a mismatch is refused
    // here. The count is the highest parameter number: a lone "?5" asks for five values.
    if (int(bindings.size()) != sqlite3_bind_parameter_count(statement)) {
        Fail(slot, SQLITE_RANGE, sqlite3_errstr(SQLITE_RANGE), line);
        sqlite3_finalize(statement);
        return nullptr;
    }
    for (size_t i = 0; i < bindings.size(); ++i) {
        // SQLite numbers parameters from 1, the vector from 0.
        const int index = int(i) + 1;
        const KDSQLiteValue& v = bindings[i];
        int bound = SQLITE_OK;
        if (std::holds_alternative<std::nullptr_t>(v)) {
            bound = sqlite3_bind_null(statement, index);
        } else if (const auto* n = std::get_if<int64_t>(&v)) {
            bound = sqlite3_bind_int64(statement, index, *n);
        } else if (const auto* d = std::get_if<double>(&v)) {
            bound = sqlite3_bind_double(statement, index, *d);
        } else if (const auto* t = std::get_if<std::string>(&v)) {
            // SQLITE_TRANSIENT makes SQLite copy the bytes, so the statement may outlive
            // `bindings`, as it can after prepareStatement.
            bound = sqlite3_bind_text64(statement, index, t->data(), t->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        } else if (const auto* b = std::get_if<std::vector<uint8_t>>(&v)) {
            bound = sqlite3_bind_blob64(statement, index, b->data(), b->size(), SQLITE_TRANSIENT);
        }
        if (bound != SQLITE_OK) {
            // The message is taken before the statement is finalised, while it still describes the
            // failed bind.
            FailWithConnection(slot, bound, line);
            sqlite3_finalize(statement);
            return nullptr;
        }
    }
    return statement;
}

// sqlite3_finalize repeats the error of the statement's last step. A failed step therefore adds
// two links to the chain, one from the caller and one from here.
void KDSQLiteController::Finalize(sqlite3_stmt* statement, KDErrorRef* slot, unsigned long line) {
    const int rc = sqlite3_finalize(statement);
    if (rc != SQLITE_OK) FailWithConnection(slot, rc, line);
}

bool KDSQLiteController::runCommand(const std::optional<std::string>& command, KDErrorRef* error) {
    return runCommand(command, {}, error);
}

bool KDSQLiteController::runCommand(const std::optional<std::string>& command, const KDSQLiteBindings& bindings,
                                    KDErrorRef* error) {
    Slot s(error);
    sqlite3_stmt* statement = Prepare(command, bindings, s.slot, __LINE__);
    if (!statement) return false;
    const int rc = sqlite3_step(statement);
    // Only one step is taken, so a SELECT that finds a row fails with code 100. A row is no error
    // to the connection, so its text comes from the code instead.
    if (rc != SQLITE_DONE) Fail(s.slot, rc, rc == SQLITE_ROW ? sqlite3_errstr(rc) : sqlite3_errmsg(dbHandle_), __LINE__);
    Finalize(statement, s.slot, __LINE__);
    return s.ok();
}

int64_t KDSQLiteController::integerResultWithCommand(const std::optional<std::string>& command, KDErrorRef* error) {
    return integerResultWithCommand(command, {}, error);
}

// A stored -1 looks the same as a failure, so callers that can meet one must look at the slot.
int64_t KDSQLiteController::integerResultWithCommand(const std::optional<std::string>& command,
                                                     const KDSQLiteBindings& bindings, KDErrorRef* error) {
    Slot s(error);
    sqlite3_stmt* statement = Prepare(command, bindings, s.slot, __LINE__);
    if (!statement) return -1;
    int64_t value = -1;
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
        // Keeps the low 32 bits, so 4294967297 reads as 1; SQL NULL reads as 0. It must be read
        // before the statement is finalised.
        value = sqlite3_column_int(statement, 0);
    } else {
        // A query without rows also fails, with code 101.
        Fail(s.slot, rc, rc == SQLITE_DONE ? sqlite3_errstr(rc) : sqlite3_errmsg(dbHandle_), __LINE__);
    }
    Finalize(statement, s.slot, __LINE__);
    return value;
}

int64_t KDSQLiteController::recordCountWithCommand(const std::optional<std::string>& command, KDErrorRef* error) {
    return integerResultWithCommand(command, error);
}

int64_t KDSQLiteController::recordCountWithTableName(const std::optional<std::string>& tableName, KDErrorRef* error) {
    Slot s(error);
    if (!tableName || tableName->empty() || HasNul(*tableName)) {
        Fail(s.slot, kKDErrorCodeParameterInvalidity, kKDErrorMessageParameterInvalidity, __LINE__);
        return -1;
    }
    // A table name cannot be a bound parameter: it goes in as a quoted identifier.
    std::string quoted = "\"";
    // Doubling each quote keeps it inside the identifier: a"b becomes "a""b".
    for (char c : *tableName) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    quoted += '"';
    return integerResultWithCommand("SELECT COUNT(*) FROM " + quoted + ";", s.slot);
}

std::unique_ptr<KDSQLiteStatement> KDSQLiteController::prepareStatement(const std::optional<std::string>& command,
                                                                        const KDSQLiteBindings& bindings,
                                                                        KDErrorRef* error) {
    Slot s(error);
    sqlite3_stmt* statement = Prepare(command, bindings, s.slot, __LINE__);
    if (!statement) return nullptr;
    // Ownership passes to the wrapper, whose destructor finalises the statement. Until then
    // closeWithError fails.
    return std::make_unique<KDSQLiteStatement>(statement);
}

// Adds a row rather than changing one, so earlier versions stay in the table. The table must
// exist, as it does after createWithCommands.
bool KDSQLiteController::setVersionMajor(int32_t major, int32_t minor, KDErrorRef* error) {
    return runCommand(std::string(kVersionInsert), {int64_t(major), int64_t(minor)}, error);
}

// Either out-argument may be null when the caller does not want it. An empty Version table gives
// no row and so fails with code 101.
bool KDSQLiteController::getVersionMajor(int32_t* major, int32_t* minor, KDErrorRef* error) {
    Slot s(error);
    sqlite3_stmt* statement = Prepare(std::string(kVersionQuery), {}, s.slot, __LINE__);
    if (!statement) return false;
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
        if (major) *major = sqlite3_column_int(statement, 0);
        if (minor) *minor = sqlite3_column_int(statement, 1);
    } else {
        Fail(s.slot, rc, rc == SQLITE_DONE ? sqlite3_errstr(rc) : sqlite3_errmsg(dbHandle_), __LINE__);
    }
    Finalize(statement, s.slot, __LINE__);
    return s.ok();
}

bool KDSQLiteController::compactWithError(KDErrorRef* error) {
    Slot s(error);
    // VACUUM cannot run inside an open transaction. On failure the method returns here, so the
    // deletion count stays and needsCompact keeps its answer.
    if (!runCommand(std::string("VACUUM;"), s.slot)) return false;
    setStatusObject(platform::PlistValue(int64_t(0)), kKDSQLiteDeleteCountKey);
    return s.ok();
}

// A file that is missing, too large, unparsable or not a dictionary at its top gives nullopt
// alike, so callers cannot tell these cases apart.
std::optional<platform::PlistDict> KDSQLiteController::ReadStatus() const {
    std::string bytes;
    if (platform::ReadWholeFile(plistPath_, platform::kMaxPropertyListBytes, &bytes) != platform::ReadStatus::kOk) {
        return std::nullopt;
    }
    auto value = platform::ParsePropertyListXml(bytes, nullptr);
    if (!value) return std::nullopt;
    if (const auto* dict = value->As<platform::PlistDict>()) return *dict;
    return std::nullopt;
}

uint32_t KDSQLiteController::DeleteCount() const {
    const auto value = statusObjectForKey(kKDSQLiteDeleteCountKey);
    if (!value) return 0;
    // Keeps the low 32 bits: 4294967296 reads as 0 and -1 as 4294967295. A value of another type
    // counts as 0.
    if (const auto* n = value->As<int64_t>()) return uint32_t(uint64_t(*n));
    return 0;
}

// Strictly greater: 3000 answers false, 3001 true.
bool KDSQLiteController::needsCompact() const { return DeleteCount() > kKDSQLiteCompactThreshold; }

void KDSQLiteController::incrementDeleteCount() {
    const uint32_t next = DeleteCount() + 1u;  // wraps at 2^32
    // Widened to 64 bits so that counts above 2147483647 are not stored as negative numbers.
    setStatusObject(platform::PlistValue(int64_t(next)), kKDSQLiteDeleteCountKey);
}

std::optional<platform::PlistValue> KDSQLiteController::statusObjectForKey(const std::string& key) const {
    const auto status = ReadStatus();
    if (!status) return std::nullopt;
    auto it = status->find(key);
    if (it == status->end()) return std::nullopt;
    return it->second;
}

// Reads the whole dictionary, changes one entry and writes it all back, so the other entries
// survive. When the file cannot be read it starts from an empty dictionary.
void KDSQLiteController::setStatusObject(const std::optional<platform::PlistValue>& value, const std::string& key) {
    if (key.empty() || plistPath_.empty()) return;
    platform::PlistDict status = ReadStatus().value_or(platform::PlistDict{});
    if (value) status[key] = *value;
    else status.erase(key);
    const platform::PlistValue whole(std::move(status));
    // A value the format cannot express leaves the previous file untouched.
    if (!platform::IsRepresentable(whole)) return;
    platform::AtomicWriteFile(plistPath_, platform::WritePropertyListXml(whole));
}

void KDSQLiteController::cancel() {
    std::lock_guard lock(handleMutex_);
    // The interrupted step returns SQLITE_INTERRUPT, which the waiting method stores in its slot
    // like any other failure.
    if (dbHandle_) sqlite3_interrupt(dbHandle_);
}

std::string KDSQLiteController::formattedString(const std::optional<std::string>& text) {
    if (!text) return "";
    // %q doubles the quotes but adds none around the text: it's becomes it''s, and the caller
    // writes the outer quotes. Text after a NUL is dropped.
    char* formatted = sqlite3_mprintf("%q", text->c_str());
    if (!formatted) return "";
    std::string out(formatted);
    sqlite3_free(formatted);
    return out;
}

// Builds the path by the same rule as initWithFileName, so the two must change together. It tests
// only that the file exists, not that it is a database.
bool KDSQLiteController::isExistFileName(const std::string& name, const std::string& folder) {
    if (name.empty() || folder.empty() || name.find('/') != std::string::npos) return false;
    std::string base = folder;
    if (base.back() != '/') base += '/';
    return ::access((base + name + ".db").c_str(), F_OK) == 0;
}

int64_t KDSQLiteController::integerFromStatement(sqlite3_stmt* statement, int column) {
    // Limited to 32 bits despite the wider return type, just like integerResultWithCommand.
    return sqlite3_column_int(statement, column);
}

double KDSQLiteController::doubleFromStatement(sqlite3_stmt* statement, int column) {
    return sqlite3_column_double(statement, column);
}

std::optional<std::string> KDSQLiteController::stringFromStatement(sqlite3_stmt* statement, int column) {
    // The text must be fetched before its length, because this call may convert the value, for
    // example the integer 42 to "42", and the length has to be that of the result. NULL gives
    // nullopt, an empty text "".
    const unsigned char* text = sqlite3_column_text(statement, column);
    if (!text) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(text), size_t(sqlite3_column_bytes(statement, column)));
}

std::optional<std::vector<uint8_t>> KDSQLiteController::dataFromStatement(sqlite3_stmt* statement, int column) {
    const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    // SQLite returns a null pointer for a zero-length blob, so an empty blob and NULL both become
    // nullopt.
    if (!bytes || size <= 0) return std::nullopt;
    return std::vector<uint8_t>(bytes, bytes + size);
}

}  // namespace lexiscope::foundation
