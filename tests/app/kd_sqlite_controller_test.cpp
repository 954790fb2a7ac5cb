// The SQLite wrapper: creation, commands, bound parameters, the version table,
// the deletion count, the error chain and damaged files.
#include "app/foundation/kd_sqlite_controller.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "tests/platform/temp_folder.h"

using namespace lexiscope::foundation;
using lexiscope::platform::PlistValue;
using lexiscope::testing::TempFolder;

namespace {

// The codes and messages of an error chain, newest first.
std::vector<std::pair<int64_t, std::string>> Chain(KDErrorRef error) {
    std::vector<std::pair<int64_t, std::string>> out;
    // Each error may hold the one before it in its user info. The walk ends at an error without
    // that entry.
    while (error) {
        out.emplace_back(error->code(), error->localizedFailureReason());
        auto it = error->userInfo().find(kNSErrorCustom_Key_Object);
        if (it == error->userInfo().end()) break;
        // An entry of another type gives a null pointer here, which also ends the walk.
        const auto* next = std::get_if<KDErrorRef>(&it->second);
        error = next ? *next : nullptr;
    }
    return out;
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// Each test gets its own temporary folder. The fixture outlives the test body, so the folder is
// still there while a controller made in the body is destroyed.
class SQLiteControllerTest : public ::testing::Test {
protected:
    // This builds the controller without opening a database. The checks are EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    std::unique_ptr<KDSQLiteController> Make(const std::string& name = "words") {
        KDErrorRef error;
        auto db = KDSQLiteController::initWithFileName(name, folder_.path(), &error);
        EXPECT_TRUE(db);
        EXPECT_FALSE(error);
        return db;
    }
    TempFolder folder_;
};

TEST_F(SQLiteControllerTest, RefusesAMissingOrEmptyNameOrFolder) {
    // The explicit length 3 keeps the zero byte inside the name; without it the string would end
    // at "a" and be a valid name. "../escape" would point outside the folder.
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {"", folder_.path()}, {std::nullopt, folder_.path()}, {"db", ""}, {"db", std::nullopt},
        {"../escape", folder_.path()}, {std::string("a\0b", 3), folder_.path()},
    };
    for (const auto& [name, folder] : cases) {
        // A fresh error for each case keeps an earlier failure from joining the chain.
        KDErrorRef error;
        EXPECT_EQ(KDSQLiteController::initWithFileName(name, folder, &error), nullptr);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), 2);
        EXPECT_EQ(error->localizedFailureReason(), "Parameter Invalidity");
        EXPECT_EQ(error->domain(), "KDSQLiteController");
    }
    auto db = Make("words");
    // Both paths come from the one name, and the handle stays null until something opens the
    // database.
    EXPECT_EQ(db->dbPath(), folder_ / "words.db");
    EXPECT_EQ(db->plistPath(), folder_ / "words.plist");
    EXPECT_EQ(db->dbHandle(), nullptr);
}

TEST_F(SQLiteControllerTest, AFailingSecondCommandLeavesNoFiles) {
    auto db = Make();
    // The status file exists before the creation starts, so the failure below has to remove a file
    // it did not make.
    db->setStatusObject(PlistValue("kept by a caller"), "Note");
    ASSERT_TRUE(Exists(db->plistPath()));
    KDErrorRef error;
    EXPECT_FALSE(db->createWithCommands({"CREATE TABLE a(x);", "CREATE TABLE (oops", "CREATE TABLE a(y);"}, &error));
    EXPECT_FALSE(Exists(db->dbPath()));
    EXPECT_FALSE(Exists(db->plistPath()));
    EXPECT_EQ(db->dbHandle(), nullptr);
    // Only the second command failed: a third run would have added "table a already exists".
    const auto chain = Chain(error);
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain[0].first, SQLITE_ERROR);
    EXPECT_NE(chain[0].second.find("syntax error"), std::string::npos) << chain[0].second;
}

// Creation adds the Version table beside the caller's own tables and leaves it without rows.
TEST_F(SQLiteControllerTest, CreateMakesTheVersionTable) {
    auto db = Make();
    KDErrorRef error;
    ASSERT_TRUE(db->createWithCommands({"CREATE TABLE t(name TEXT);"}, &error)) << error->description();
    EXPECT_TRUE(db->isExist());
    EXPECT_TRUE(KDSQLiteController::isExistFileName("words", folder_.path()));
    EXPECT_FALSE(KDSQLiteController::isExistFileName("other", folder_.path()));
    // 0 means that the table exists and is empty; a missing table would answer -1.
    EXPECT_EQ(db->recordCountWithTableName(std::string("Version"), &error), 0);
    // These values are markers: a failed read must leave both outputs as they were.
    int32_t major = 7, minor = 9;
    EXPECT_FALSE(db->getVersionMajor(&major, &minor, &error));
    // The query ended without giving a row, and that end state is used as the error code.
    EXPECT_EQ(error->code(), SQLITE_DONE);
    EXPECT_EQ(major, 7);
    EXPECT_EQ(minor, 9);
    // Cleared by hand, since successful calls are not relied on to do it and a later check expects
    // no error.
    error = nullptr;
    ASSERT_TRUE(db->setVersionMajor(1, 2, &error));
    // Setting a version adds a row and does not change the old one. Reading takes the newest, so
    // 1.3 is answered while the table holds two rows.
    ASSERT_TRUE(db->setVersionMajor(1, 3, &error));
    ASSERT_TRUE(db->getVersionMajor(&major, &minor, &error));
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 3);
    EXPECT_EQ(db->recordCountWithCommand(std::string("SELECT COUNT(*) FROM Version;"), &error), 2);
    EXPECT_FALSE(error);
}

// A command succeeds when it runs to its end without giving a row. A query that gives one fails
// with SQLITE_ROW.
TEST_F(SQLiteControllerTest, AQueryRunAsACommandFails) {
    auto db = Make();
    KDErrorRef error;
    ASSERT_TRUE(db->createWithCommands({"CREATE TABLE t(x INTEGER);", "INSERT INTO t VALUES(5);"}, &error));
    EXPECT_FALSE(db->runCommand(std::string("SELECT x FROM t;"), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), SQLITE_ROW);
    const KDErrorRef first = error;
    // The error is deliberately not cleared, because the call takes the earlier one from the same
    // variable and links it behind the new one.
    EXPECT_FALSE(db->runCommand(std::nullopt, &error));
    EXPECT_EQ(error->code(), 2);
    EXPECT_EQ(Chain(error).size(), 2u);  // the second failure chains to the first
    EXPECT_EQ(Chain(error)[1].first, SQLITE_ROW);
    // No row gives -1, so a caller cannot tell this from a stored -1 by the number alone. The
    // error pointer may be null.
    EXPECT_EQ(db->integerResultWithCommand(std::string("SELECT x FROM t WHERE x > 9;"), nullptr), -1);
    EXPECT_EQ(db->integerResultWithCommand(std::string("SELECT x FROM t;"), nullptr), 5);
}

// Values travel as bound parameters and never become part of the SQL text, so quotes need no
// doubling.
TEST_F(SQLiteControllerTest, BoundTextIsStoredAndReadBackIntact) {
    auto db = Make();
    KDErrorRef error;
    ASSERT_TRUE(db->createWithCommands({"CREATE TABLE t(name TEXT, data BLOB);"}, &error));
    // Each name would break a command pasted together as text; the second would close the string
    // and drop the table.
    const std::vector<std::string> names = {"O'Brien", "x'); DROP TABLE t;--", "\"quoted\" ; --"};
    for (const auto& name : names) {
        ASSERT_TRUE(db->runCommand(std::string("INSERT INTO t(name, data) VALUES(?, ?);"),
                                   {name, std::vector<uint8_t>{0, 1, 2}}, &error))
            << error->description();
    }
    EXPECT_EQ(db->recordCountWithTableName(std::string("t"), &error), 3);
    EXPECT_EQ(db->integerResultWithCommand(std::string("SELECT COUNT(*) FROM t WHERE name = ?;"),
                                           {std::string("O'Brien")}, &error),
              1);
    // The last two columns are NULL and a blob of no bytes. Both read back as nullopt, because
    // SQLite gives a null pointer for an empty blob too. Ordering by rowid returns the names in
    // the order they were inserted.
    auto statement = db->prepareStatement(std::string("SELECT name, data, NULL, x'' FROM t ORDER BY rowid;"), {}, &error);
    ASSERT_TRUE(statement);
    std::vector<std::string> read;
    while (statement->step() == SQLITE_ROW) {
        // A missing text becomes a visible marker, so the comparison below fails clearly where an
        // empty optional could not be used.
        read.push_back(KDSQLiteController::stringFromStatement(statement->get(), 0).value_or("<null>"));
        EXPECT_EQ(KDSQLiteController::dataFromStatement(statement->get(), 1), (std::vector<uint8_t>{0, 1, 2}));
        EXPECT_EQ(KDSQLiteController::stringFromStatement(statement->get(), 2), std::nullopt);
        EXPECT_EQ(KDSQLiteController::dataFromStatement(statement->get(), 3), std::nullopt);
    }
    statement.reset();
    EXPECT_EQ(read, names);
    EXPECT_FALSE(error);
    // A wrong number of values is refused, not run.
    EXPECT_FALSE(db->runCommand(std::string("INSERT INTO t(name) VALUES(?);"), {}, &error));
    EXPECT_EQ(error->code(), SQLITE_RANGE);
    // The count is still 3, so the refused command stored nothing.
    EXPECT_EQ(db->recordCountWithTableName(std::string("t"), nullptr), 3);
}

TEST_F(SQLiteControllerTest, NumberColumnsAreRead32BitAndDouble) {
    auto db = Make();
    KDErrorRef error;
    // Nothing has opened or created the database before this call, so preparing a statement has to
    // see to the connection itself.
    auto statement = db->prepareStatement(std::string("SELECT ?, ?, 7;"), {int64_t(3000000000), 2.5}, &error);
    ASSERT_TRUE(statement);
    ASSERT_EQ(statement->step(), SQLITE_ROW);
    // The value does not fit in 32 bits and wraps: 3000000000 - 4294967296 = -1294967296. Larger
    // numbers need another way of reading.
    EXPECT_EQ(KDSQLiteController::integerFromStatement(statement->get(), 0), -1294967296);
    EXPECT_EQ(KDSQLiteController::doubleFromStatement(statement->get(), 1), 2.5);
    EXPECT_EQ(KDSQLiteController::integerFromStatement(statement->get(), 2), 7);
}

TEST_F(SQLiteControllerTest, TableNamesAreQuotedIdentifiers) {
    auto db = Make();
    KDErrorRef error;
    ASSERT_TRUE(db->createWithCommands({"CREATE TABLE \"we\"\"ird\"(x);", "INSERT INTO \"we\"\"ird\" VALUES(1);"},
                                       &error));
    // The caller passes the bare name. The quote inside it is doubled and the whole is put in
    // double quotes, which matches the name used at creation.
    EXPECT_EQ(db->recordCountWithTableName(std::string("we\"ird"), &error), 1);
    EXPECT_FALSE(error);
    // The whole text is taken as one table name, which does not exist. The count of Version below
    // shows that its second half was not run.
    EXPECT_EQ(db->recordCountWithTableName(std::string("t; DROP TABLE Version"), &error), -1);
    EXPECT_EQ(error->code(), SQLITE_ERROR);
    EXPECT_EQ(db->recordCountWithTableName(std::string("Version"), nullptr), 0);
}

// The deletion count lives in the status file, not in the database, and compaction sets it back to
// 0.
TEST_F(SQLiteControllerTest, DeleteCountAndCompaction) {
    auto db = Make();
    KDErrorRef error;
    // Creation without commands still makes a usable database.
    ASSERT_TRUE(db->createWithCommands({}, &error));
    EXPECT_FALSE(db->needsCompact());
    // The limit itself is not enough: 3000 answers false and 3001 answers true.
    db->setStatusObject(PlistValue(int64_t(3000)), kKDSQLiteDeleteCountKey);
    EXPECT_FALSE(db->needsCompact());
    db->incrementDeleteCount();
    EXPECT_EQ(db->statusObjectForKey(kKDSQLiteDeleteCountKey), PlistValue(int64_t(3001)));
    EXPECT_TRUE(db->needsCompact());
    ASSERT_TRUE(db->compactWithError(&error));
    EXPECT_EQ(db->statusObjectForKey(kKDSQLiteDeleteCountKey), PlistValue(int64_t(0)));
    EXPECT_FALSE(db->needsCompact());
    // This is the largest unsigned 32-bit number, so one more wraps the count to 0.
    db->setStatusObject(PlistValue(int64_t(4294967295)), kKDSQLiteDeleteCountKey);
    db->incrementDeleteCount();
    EXPECT_EQ(db->statusObjectForKey(kKDSQLiteDeleteCountKey), PlistValue(int64_t(0)));
    // Storing nullopt removes the key, which is not the same as storing 0.
    db->setStatusObject(std::nullopt, kKDSQLiteDeleteCountKey);
    EXPECT_EQ(db->statusObjectForKey(kKDSQLiteDeleteCountKey), std::nullopt);
}

TEST_F(SQLiteControllerTest, RemoveTakesBothFiles) {
    auto db = Make();
    KDErrorRef error;
    ASSERT_TRUE(db->createWithCommands({}, &error));
    // Counting a deletion writes the status file, so that the removal finds both files.
    db->incrementDeleteCount();
    ASSERT_TRUE(db->removeWithError(&error));
    EXPECT_FALSE(Exists(db->dbPath()));
    EXPECT_FALSE(Exists(db->plistPath()));
    // Without a status file the removal reports code 1 after removing the database.
    ASSERT_TRUE(db->openWithError(&error));
    // Opening made the database file again but no status file. The failure comes after the
    // database is gone, so a false answer does not mean that nothing was removed.
    EXPECT_FALSE(db->removeWithError(&error));
    EXPECT_EQ(error->code(), 1);
    EXPECT_EQ(error->localizedFailureReason(), "Operation Failed");
    EXPECT_FALSE(Exists(db->dbPath()));
}

// Single quotes are doubled but none are added around the text; the caller supplies those. An
// absent text becomes an empty one.
TEST_F(SQLiteControllerTest, FormattedStringDoublesQuotes) {
    EXPECT_EQ(KDSQLiteController::formattedString(std::string("O'Brien")), "O''Brien");
    EXPECT_EQ(KDSQLiteController::formattedString(std::string("x'); DROP TABLE t;--")), "x''); DROP TABLE t;--");
    EXPECT_EQ(KDSQLiteController::formattedString(std::nullopt), "");
}

// A database of several pages, closed.
void FillDatabase(KDSQLiteController& db) {
    KDErrorRef error;
    ASSERT_TRUE(db.createWithCommands({"CREATE TABLE t(name TEXT);"}, &error));
    // One transaction around the 400 inserts saves a commit for each row.
    ASSERT_TRUE(db.beginTransactionWithError(&error));
    // 400 texts of 100 characters are 40000 bytes, well above the largest cut of 13288 bytes used
    // below.
    for (int i = 0; i < 400; ++i) {
        ASSERT_TRUE(db.runCommand(std::string("INSERT INTO t VALUES(?);"), {std::string(100, char('a' + i % 26))},
                                  &error));
    }
    ASSERT_TRUE(db.commitTransactionWithError(&error));
    // The file must be closed before it is cut from outside. A failed ASSERT in this helper
    // returns from the helper only, not from the test that called it.
    ASSERT_TRUE(db.closeWithError(&error));
}

TEST_F(SQLiteControllerTest, AFileCutShortIsReportedNotUsed) {
    // The cuts fall on a multiple of 4096, 1000 bytes past it, and inside SQLite's 100-byte file
    // header.
    const uintmax_t cuts[] = {4096 * 3, 4096 * 3 + 1000, 60};
    for (uintmax_t cut : cuts) {
        auto db = Make("cut");
        FillDatabase(*db);
        const uintmax_t size = std::filesystem::file_size(db->dbPath());
        // Without this check a resize could lengthen the file with zeros instead of cutting it.
        ASSERT_GT(size, cut);
        std::filesystem::resize_file(db->dbPath(), cut);
        KDErrorRef error;
        EXPECT_FALSE(db->openWithError(&error)) << cut;
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), SQLITE_CORRUPT) << cut;
        EXPECT_EQ(db->dbHandle(), nullptr);
        // A query after the failed open must fail as well, and must not start a new database in
        // place of the damaged one.
        EXPECT_EQ(db->integerResultWithCommand(std::string("SELECT COUNT(*) FROM t;"), nullptr), -1);
        EXPECT_EQ(std::filesystem::file_size(db->dbPath()), cut);  // left as it was
        // The next round uses the same name and creates its tables again, so the damaged file has
        // to go first.
        std::filesystem::remove(db->dbPath());
    }
}

TEST_F(SQLiteControllerTest, AFileThatIsNotADatabaseIsReported) {
    auto db = Make("text");
    // The text is long enough to hold a header but does not begin with SQLite's signature, hence a
    // different code from that of a shortened file.
    TempFolder::Write(db->dbPath(), std::string(8192, 'x'));
    KDErrorRef error;
    EXPECT_FALSE(db->openWithError(&error));
    EXPECT_EQ(error->code(), SQLITE_NOTADB);
    EXPECT_EQ(db->dbHandle(), nullptr);
    // An empty file is an empty database.
    TempFolder::Write(db->dbPath(), "");
    // Cleared so that the last check speaks of this open alone.
    error = nullptr;
    EXPECT_TRUE(db->openWithError(&error));
    EXPECT_FALSE(error);
}

TEST_F(SQLiteControllerTest, CancelInterruptsARunningStatement) {
    auto db = Make();
    db->cancel();  // no connection: nothing happens
    KDErrorRef error;
    ASSERT_TRUE(db->openWithError(&error));
    std::atomic<bool> done{false};
    // The answer and the error are plain variables written by the worker. They are read after the
    // join, while the flag polled in the loop is atomic.
    int64_t answer = 0;
    std::thread worker([&] {
        answer = db->integerResultWithCommand(
            std::string("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c) SELECT MAX(n) FROM c;"),
            &error);
        done = true;
    });
    // The query has no end of its own, so only an interrupt stops it. An interrupt sent before the
    // statement runs has no effect on it, so cancelling is repeated until the worker reports back.
    while (!done) {
        db->cancel();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker.join();
    EXPECT_EQ(answer, -1);
    ASSERT_TRUE(error);
    // The chain is newest first, so its last entry is the original cause, whatever was added on
    // top.
    EXPECT_EQ(Chain(error).back().first, SQLITE_INTERRUPT);
}

}  // namespace
