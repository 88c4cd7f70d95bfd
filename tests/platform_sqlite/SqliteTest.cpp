/*
 * Tests the SQLite wrapper over a keyed database. It checks the library versions and reads columns
 * by name and by position, with NULL read as 0 or empty text. It checks exceptions that carry the
 * result code and the source place, read-only refusal, rollback and nested savepoints, and that a
 * keyed file has no plain header. Each test works in its own folder under the temp directory.
 * MakeKeyed writes a two-row table, and a later open must key the file with the same string before
 * any statement runs.
 */
#include "platform/sqlite/Sqlite.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class SqliteTest : public ::testing::Test {
protected:
    // The folder name joins the process id and the test name, so separate runs and separate tests
    // never share files. TearDown removes the folder with everything in it.
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("parlavox-sqlite-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string PathOf(const char* name) const { return (m_dir / name).string(); }

    fs::path m_dir;
};

// Creates the file, keys it, then writes table t with the rows (1, 'eins', NULL) and (2, NULL, 7),
// which the reads below expect.
void MakeKeyed(const std::string& path, const std::string& key) {
    SqliteDatabase db;
    db.Open(path, SqliteDatabase::Mode::Create);
    db.Key(key);
    SqliteStatement statement(db);
    statement.SqlStatement("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, n INT)");
    statement.SqlStatement("INSERT INTO t VALUES (1, 'eins', NULL), (2, NULL, 7)");
    db.Close();
}

} // namespace

TEST_F(SqliteTest, RunsOnSqlCipherOfTheDebianRelease) {
    // Only the major.minor prefix of the SQLite version is checked.
    EXPECT_EQ(SqliteLibraryVersion().substr(0, 4), "3.15");
    EXPECT_FALSE(SqlCipherVersion().empty());
}

TEST_F(SqliteTest, ReadsColumnsByNameWithNullAsZeroOrEmpty) {
    MakeKeyed(PathOf("a.db"), "k");
    SqliteDatabase db;
    db.Open(PathOf("a.db"));
    db.Key("k");
    SqliteStatement statement(db);
    statement.Prepare("SELECT id, name, n FROM t WHERE id >= ? ORDER BY id");
    // Parameters count from 1, so ? is bound to 1 and both rows come back.
    statement.BindInt(1, 1);
    ASSERT_TRUE(statement.FetchRow());
    EXPECT_EQ(statement.GetText("name"), "eins");
    // NULL reads as 0 through GetInt, while IsNull still tells it apart from a stored 0.
    EXPECT_EQ(statement.GetInt("n"), 0);
    EXPECT_TRUE(statement.IsNull("n"));
    ASSERT_TRUE(statement.FetchRow());
    EXPECT_EQ(statement.GetText("name"), "");
    EXPECT_EQ(statement.GetInt64("n"), 7);
    // An unknown column name throws rather than returning a default.
    EXPECT_THROW(statement.GetText("missing"), SqliteException);
    EXPECT_FALSE(statement.FetchRow());
}

TEST_F(SqliteTest, ReadsColumnsByPositionAsByName) {
    MakeKeyed(PathOf("p.db"), "k");
    SqliteDatabase db;
    db.Open(PathOf("p.db"));
    db.Key("k");
    SqliteStatement statement(db);
    statement.Prepare("SELECT id, name, n FROM t ORDER BY id");
    // Positions count from 0: id is 0, name 1 and n 2. Position 3 and position -1 throw.
    EXPECT_EQ(statement.ColumnIndex("n"), 2);
    EXPECT_THROW(statement.ColumnIndex("missing"), SqliteException);
    ASSERT_TRUE(statement.FetchRow());
    EXPECT_EQ(statement.GetTextViewAt(1), "eins");
    EXPECT_EQ(statement.GetIntAt(2), 0);
    EXPECT_EQ(statement.ColumnTypeAt(0), sqlite_type::kInteger);
    EXPECT_EQ(statement.ColumnTypeAt(1), sqlite_type::kText);
    EXPECT_EQ(statement.ColumnTypeAt(2), sqlite_type::kNull);
    ASSERT_TRUE(statement.FetchRow());
    EXPECT_EQ(statement.GetTextViewAt(1), "");
    EXPECT_EQ(statement.GetInt64At(2), 7);
    EXPECT_THROW(statement.GetInt64At(3), SqliteException);
    EXPECT_THROW(statement.GetTextViewAt(-1), SqliteException);
}

TEST_F(SqliteTest, FailuresCarryTheResultCodeAndThePlaceInTheLayer) {
    SqliteDatabase db;
    try {
        // An open without Create mode must fail on a missing file and must not create it.
        db.Open(PathOf("missing.db"));
        FAIL() << "a missing file must not be created";
    } catch (const SqliteException& e) {
        EXPECT_EQ(e.Code(), sqlite_code::kCantOpen);
        EXPECT_EQ(e.File(), "Sqlite.cpp");
        // what() begins with the file line and a line number, then holds an error line.
        EXPECT_EQ(std::string(e.what()).find("file: Sqlite.cpp\nline number: "), 0u);
        EXPECT_NE(std::string(e.what()).find("\nerror: "), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(PathOf("missing.db")));

    MakeKeyed(PathOf("b.db"), "right");
    db.Open(PathOf("b.db"));
    // A wrong key surfaces only when the first statement reads the file, and it surfaces as the
    // not-a-database code.
    db.Key("wrong");
    SqliteStatement statement(db);
    try {
        statement.SqlStatement("SELECT COUNT(*) FROM t");
        FAIL() << "a wrong key must fail";
    } catch (const SqliteException& e) {
        EXPECT_EQ(e.Code(), sqlite_code::kNotADb);
    }
}

TEST_F(SqliteTest, ReadOnlyConnectionsRefuseWritesWithTheReadOnlyCode) {
    MakeKeyed(PathOf("c.db"), "k");
    SqliteDatabase db;
    db.Open(PathOf("c.db"), SqliteDatabase::Mode::ReadOnly);
    db.Key("k");
    SqliteStatement statement(db);
    try {
        // Even on a correctly keyed file, ReadOnly mode makes a DELETE fail with the read-only
        // code, and the description names the cause.
        statement.SqlStatement("DELETE FROM t");
        FAIL();
    } catch (const SqliteException& e) {
        EXPECT_EQ(e.Code(), sqlite_code::kReadOnly);
        EXPECT_NE(e.Description().find("readonly"), std::string::npos);
    }
}

TEST_F(SqliteTest, ATransactionRollsBackUnlessCommitted) {
    MakeKeyed(PathOf("d.db"), "k");
    SqliteDatabase db;
    db.Open(PathOf("d.db"));
    db.Key("k");
    {
        // Destroying a transaction without Commit rolls it back, so the DELETE is undone and 2
        // rows remain.
        SqliteTransaction transaction(db);
        SqliteStatement(db).SqlStatement("DELETE FROM t");
    }
    SqliteStatement count(db);
    count.Prepare("SELECT COUNT(*) AS c FROM t");
    ASSERT_TRUE(count.FetchRow());
    EXPECT_EQ(count.GetInt("c"), 2);
    // The count statement is finalized before the next transaction and prepared again after it.
    count.Finalize();
    {
        SqliteTransaction transaction(db);
        SqliteStatement(db).SqlStatement("DELETE FROM t WHERE id = 1");
        // Commit keeps the delete of id 1, leaving 1 row.
        transaction.Commit();
    }
    count.Prepare("SELECT COUNT(*) AS c FROM t");
    ASSERT_TRUE(count.FetchRow());
    EXPECT_EQ(count.GetInt("c"), 1);
    count.Finalize();
    // Inside an open transaction another one is a savepoint: its rollback keeps the outer work.
    {
        SqliteTransaction outer(db);
        SqliteStatement(db).SqlStatement("INSERT INTO t VALUES (3, 'drei', 3)");
        {
            // The inner transaction undoes only its own DELETE. The outer commit keeps the insert
            // of 3, so rows 2 and 3 make a count of 2.
            SqliteTransaction inner(db);
            SqliteStatement(db).SqlStatement("DELETE FROM t");
        }
        outer.Commit();
    }
    count.Prepare("SELECT COUNT(*) AS c FROM t");
    ASSERT_TRUE(count.FetchRow());
    EXPECT_EQ(count.GetInt("c"), 2);
}

TEST_F(SqliteTest, KeyedFilesCarryNoPlainHeader) {
    MakeKeyed(PathOf("e.db"), "k");
    std::ifstream in(PathOf("e.db"), std::ios::binary);
    // A plain SQLite file begins with the 16 bytes "SQLite format 3" and a NUL. A keyed file's
    // first 15 bytes must differ.
    std::string head(16, '\0');
    in.read(head.data(), 16);
    EXPECT_NE(head.substr(0, 15), "SQLite format 3");
}
