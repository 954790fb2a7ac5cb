// KDSQLiteController: one SQLite 3 database file "<name>.db" with a small
// status file "<name>.plist" beside it. Opens on demand, creates a database
// from a list of commands plus a version table, runs commands and integer
// queries with bound parameters, records a schema version, counts deletions so
// the caller can compact the file once more than 3000 have accumulated, and
// reads the columns of prepared statements.
//
//   initWithFileName          the wrapper of a name in a folder (no connection yet)
//   openWithError, closeWithError, removeWithError, isExist
//   createWithCommands        the commands in order, then the Version table; all files go on failure
//   runCommand                one statement run to completion (a query that gives a row fails)
//   integerResultWithCommand  column 0 of the first row as a 32-bit integer, -1 on failure
//   prepareStatement          a prepared statement with its parameters bound, for the column readers
//   set/getVersionMajor       the Version table's newest row
//   compactWithError, needsCompact, incrementDeleteCount   "VACUUM;" and the "DeleteCount" entry
//   statusObjectForKey, setStatusObject   entries of the status file
//   cancel                    interrupts the running statement (from another thread)
//   formattedString           single quotes doubled, for a literal the program itself writes
//
// Errors: every method that can fail takes an optional error slot. A failure
// stores a new KDError of the domain "KDSQLiteController" whose object is the
// error the slot held before, so successive failures form a chain; a method
// succeeded when the slot holds at its end what it held at its start. Codes:
// 2 "Parameter Invalidity" for a missing or empty argument, 1 "Operation
// Failed" when a file cannot be removed, otherwise SQLite's result code and
// the connection's message.
//
// Notes:
//  1. Values from outside reach SQL only as bound parameters (the overloads
//     taking KDSQLiteBindings); a count by table name quotes the name as an
//     identifier. formattedString is for literals the program writes itself.
//  2. Opening checks an existing file before using it: a file shorter than
//     the SQLite header, or shorter than the pages its header counts, or one
//     whose length is not a whole number of pages, is reported as cut short
//     (SQLITE_CORRUPT) and not opened; a file that is not a database is
//     reported (SQLITE_NOTADB). The schema is read once at open, so damage
//     there is reported at open too.
//  3. The name may not hold "/" or NUL, so the two files stay in their folder.
//  4. Removing the database also removes SQLite's "-journal", "-wal" and
//     "-shm" files of the name, so a stale journal never meets a new file.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/foundation/kd_error.h"
#include "platform/property_list.h"

struct sqlite3;
struct sqlite3_stmt;

namespace lexiscope::foundation {

// A value bound to a "?" parameter: NULL, integer, real, text or blob.
using KDSQLiteValue = std::variant<std::nullptr_t, int64_t, double, std::string, std::vector<uint8_t>>;
using KDSQLiteBindings = std::vector<KDSQLiteValue>;

inline constexpr const char* kKDSQLiteDomain = "KDSQLiteController";
inline constexpr const char* kKDSQLiteDeleteCountKey = "DeleteCount";
// More deletions than this make needsCompact answer true.
inline constexpr uint32_t kKDSQLiteCompactThreshold = 3000;
inline constexpr const char* kKDSQLiteVersionTableCommand =
    "CREATE TABLE IF NOT EXISTS Version(Row INTEGER PRIMARY KEY AUTOINCREMENT, Major INTEGER, Minor INTEGER);";

// A prepared statement, finalised when released. Release it before closing the connection.
class KDSQLiteStatement {
public:
    explicit KDSQLiteStatement(sqlite3_stmt* statement) : statement_(statement) {}
    ~KDSQLiteStatement();
    KDSQLiteStatement(const KDSQLiteStatement&) = delete;
    KDSQLiteStatement& operator=(const KDSQLiteStatement&) = delete;

    sqlite3_stmt* get() const { return statement_; }
    // One step: SQLITE_ROW (100), SQLITE_DONE (101) or an error code.
    int step();

private:
    sqlite3_stmt* statement_;
};

class KDSQLiteController {
public:
    // The wrapper of "<folder>/<name>.db" and "<folder>/<name>.plist"; null
    // with code 2 when the name or the folder is missing or empty, or the name holds "/" or NUL.
    static std::unique_ptr<KDSQLiteController> initWithFileName(const std::optional<std::string>& name,
                                                                const std::optional<std::string>& folder,
                                                                KDErrorRef* error);
    ~KDSQLiteController();
    KDSQLiteController(const KDSQLiteController&) = delete;
    KDSQLiteController& operator=(const KDSQLiteController&) = delete;

    const std::string& dbPath() const { return dbPath_; }
    const std::string& plistPath() const { return plistPath_; }
    sqlite3* dbHandle() const { return dbHandle_; }

    // Opens dbPath when no connection is open (a missing file is created). True when open afterwards.
    bool openWithError(KDErrorRef* error);
    // Closes an open connection; on failure the connection stays set.
    bool closeWithError(KDErrorRef* error);
    // Closes, then removes the database file and then the status file.
    bool removeWithError(KDErrorRef* error);
    bool isExist() const;

    bool createWithCommands(const std::vector<std::string>& commands, KDErrorRef* error);

    bool runCommand(const std::optional<std::string>& command, KDErrorRef* error);
    bool runCommand(const std::optional<std::string>& command, const KDSQLiteBindings& bindings, KDErrorRef* error);
    int64_t integerResultWithCommand(const std::optional<std::string>& command, KDErrorRef* error);
    int64_t integerResultWithCommand(const std::optional<std::string>& command, const KDSQLiteBindings& bindings,
                                     KDErrorRef* error);
    int64_t recordCountWithCommand(const std::optional<std::string>& command, KDErrorRef* error);
    int64_t recordCountWithTableName(const std::optional<std::string>& tableName, KDErrorRef* error);
    // The first statement of `command` prepared with `bindings`; null on failure.
    std::unique_ptr<KDSQLiteStatement> prepareStatement(const std::optional<std::string>& command,
                                                        const KDSQLiteBindings& bindings, KDErrorRef* error);

    bool beginTransactionWithError(KDErrorRef* error) { return runCommand(std::string("BEGIN;"), error); }
    bool commitTransactionWithError(KDErrorRef* error) { return runCommand(std::string("COMMIT;"), error); }
    bool endTransactionWithError(KDErrorRef* error) { return runCommand(std::string("END;"), error); }
    bool rollbackTransactionWithError(KDErrorRef* error) { return runCommand(std::string("ROLLBACK;"), error); }

    bool setVersionMajor(int32_t major, int32_t minor, KDErrorRef* error);
    // Writes the newest version to the out-arguments; leaves them unchanged on failure.
    bool getVersionMajor(int32_t* major, int32_t* minor, KDErrorRef* error);

    // "VACUUM;", then "DeleteCount" 0.
    bool compactWithError(KDErrorRef* error);
    bool needsCompact() const;
    // "DeleteCount" plus 1, wrapping at 2^32.
    void incrementDeleteCount();

    // The status file's value of `key`; nullopt when the file cannot be read or lacks the key.
    std::optional<platform::PlistValue> statusObjectForKey(const std::string& key) const;
    // Sets (or, for nullopt, removes) the entry and writes the whole file atomically; failures are not reported.
    void setStatusObject(const std::optional<platform::PlistValue>& value, const std::string& key);

    // Interrupts the statement running on the open connection; nothing without one. Any thread.
    void cancel();

    // The text with every single quote doubled; "" for nullopt.
    static std::string formattedString(const std::optional<std::string>& text);
    static bool isExistFileName(const std::string& name, const std::string& folder);
    static int64_t integerFromStatement(sqlite3_stmt* statement, int column);
    static double doubleFromStatement(sqlite3_stmt* statement, int column);
    static std::optional<std::string> stringFromStatement(sqlite3_stmt* statement, int column);
    static std::optional<std::vector<uint8_t>> dataFromStatement(sqlite3_stmt* statement, int column);

private:
    KDSQLiteController(std::string dbPath, std::string plistPath)
        : dbPath_(std::move(dbPath)), plistPath_(std::move(plistPath)) {}

    // Prepares and binds; on failure fills the slot and answers null.
    sqlite3_stmt* Prepare(const std::optional<std::string>& command, const KDSQLiteBindings& bindings,
                          KDErrorRef* slot, unsigned long line);
    // The cut-short and not-a-database checks of an existing file; true when it may be opened.
    bool CheckFile(KDErrorRef* slot);
    void Finalize(sqlite3_stmt* statement, KDErrorRef* slot, unsigned long line);
    void FailWithConnection(KDErrorRef* slot, int code, unsigned long line);
    std::optional<platform::PlistDict> ReadStatus() const;
    uint32_t DeleteCount() const;

    std::string dbPath_;
    std::string plistPath_;
    sqlite3* dbHandle_ = nullptr;
    mutable std::mutex handleMutex_;  // guards dbHandle_ against cancel() from another thread
};

}  // namespace lexiscope::foundation
