/*
 * Wraps SQLCipher's C API in owning classes and turns each failing result into a SqliteException.
 * SqliteDatabase owns the connection handle. SqliteStatement borrows a database by reference,
 * prepares, binds and steps, and caches the column names at prepare time so reads by name avoid
 * library calls. SqliteTransaction issues BEGIN or a savepoint through one-shot statements and
 * rolls back if it is destroyed uncommitted. Statement failures go through SqliteDatabase::Fail
 * for the connection's message, and a database must outlive the statements and transactions that
 * refer to it.
 */
#include "platform/sqlite/Sqlite.h"

// The codec entry points (key, rekey) are declared only with this defined.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <string>

namespace {

// Keeps only the part after the last "/" or "\": "src\platform\sqlite\Sqlite.cpp" gives
// "Sqlite.cpp", and null gives "".
std::string BaseName(const char* path) {
    const std::string_view text(path ? path : "");
    const size_t slash = text.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? text : text.substr(slash + 1));
}

// Gives the byte count that callers pass to the library together with data(), so the text need not
// be NUL-terminated.
int ToLength(std::string_view text) {
    return static_cast<int>(text.size());
}

} // namespace

SqliteException::SqliteException(std::string description, int code, std::source_location where)
    : m_description(std::move(description)), m_file(BaseName(where.file_name())),
      m_line(static_cast<int>(where.line())), m_code(code) {
    // Built once here so that what() can return a pointer that lives as long as the exception.
    m_text = "file: " + m_file + "\nline number: " + std::to_string(m_line) + "\nerror: " + m_description;
}

// Database.

SqliteDatabase::~SqliteDatabase() {
    // Uses close_v2 and ignores its result, since a destructor must not throw.
    if (m_db) {
        sqlite3_close_v2(m_db);
    }
}

void SqliteDatabase::Open(const std::string& utf8Path, Mode mode) {
    // Close may throw, and it leaves m_db null either way.
    if (m_db) {
        Close();
    }
    // SQLITE_OPEN_FULLMUTEX opens the connection in serialized mode, so the library itself locks
    // each call on it.
    int flags = SQLITE_OPEN_FULLMUTEX;
    switch (mode) {
    case Mode::ReadWrite:
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case Mode::ReadOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    case Mode::Create:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    }
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(utf8Path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open may still return a handle carrying a specific message; with no handle,
        // only the code's text is left. close_v2 then frees that handle.
        std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        throw SqliteException(message + " (" + utf8Path + ")", rc);
    }
    // Extended codes reach SqliteException, whose Code() keeps the low byte as the primary code.
    sqlite3_extended_result_codes(db, 1);
    // Stored only after success, so a failed Open leaves the object closed.
    m_db = db;
}

void SqliteDatabase::Close() {
    if (!m_db) {
        return;
    }
    sqlite3* db = m_db;
    // Cleared before closing, so the object reads as closed even when this throws.
    m_db = nullptr;
    const int rc = sqlite3_close(db);
    if (rc != SQLITE_OK) {
        // The message is read before close_v2 releases the handle.
        std::string message = sqlite3_errmsg(db);
        // Statements still open keep the handle alive; it goes when they are finalized.
        sqlite3_close_v2(db);
        throw SqliteException(message, rc);
    }
}

void SqliteDatabase::Key(std::string_view passphrase) {
    if (!m_db) {
        throw SqliteException("database not open", SQLITE_MISUSE);
    }
    // Passing an explicit length allows a passphrase that is not NUL-terminated.
    const int rc = sqlite3_key_v2(m_db, "main", passphrase.data(), ToLength(passphrase));
    if (rc != SQLITE_OK) {
        Fail(rc);
    }
}

void SqliteDatabase::Rekey(std::string_view passphrase) {
    if (!m_db) {
        throw SqliteException("database not open", SQLITE_MISUSE);
    }
    const int rc = sqlite3_rekey_v2(m_db, "main", passphrase.data(), ToLength(passphrase));
    if (rc != SQLITE_OK) {
        Fail(rc);
    }
}

int SqliteDatabase::Changes() const {
    return m_db ? sqlite3_changes(m_db) : 0;
}

int64_t SqliteDatabase::LastInsertRowId() const {
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

void SqliteDatabase::Fail(int code, std::source_location where) const {
    // The where default is evaluated at each call of Fail, so the exception names the line that
    // called it.
    throw SqliteException(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(code), code, where);
}

// Statement.

SqliteStatement::~SqliteStatement() {
    if (m_stmt) {
        sqlite3_finalize(m_stmt);
    }
}

void SqliteStatement::Prepare(std::string_view sql) {
    // A failed Prepare leaves the statement unprepared with no cached columns.
    Finalize();
    if (!m_db.IsOpen()) {
        throw SqliteException("database not open", SQLITE_MISUSE);
    }
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(m_db.Handle(), sql.data(), ToLength(sql), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        // Frees any statement the library returned together with the error.
        sqlite3_finalize(stmt);
        m_db.Fail(rc);
    }
    // The library returns OK with no statement for text holding only whitespace or comments; this
    // rejects that case up front.
    if (!stmt) {
        throw SqliteException("empty statement", SQLITE_MISUSE);
    }
    m_stmt = stmt;
    // Names are cached once per prepare; ColumnIndex and HasColumn search this copy linearly.
    const int count = sqlite3_column_count(stmt);
    m_columns.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const char* name = sqlite3_column_name(stmt, i);
        m_columns.emplace_back(name ? name : "");
    }
}

void SqliteStatement::BindInt(int position, int64_t value) {
    const int rc = m_stmt ? sqlite3_bind_int64(m_stmt, position, value) : SQLITE_MISUSE;
    if (rc != SQLITE_OK) {
        m_db.Fail(rc);
    }
}

void SqliteStatement::BindText(int position, std::string_view value) {
    // An empty text stays a text, not NULL: readers compare with ''.
    const char* data = value.data() ? value.data() : "";
    const int rc =
        m_stmt ? sqlite3_bind_text(m_stmt, position, data, ToLength(value), SQLITE_TRANSIENT) : SQLITE_MISUSE;
    if (rc != SQLITE_OK) {
        m_db.Fail(rc);
    }
}

void SqliteStatement::BindNull(int position) {
    const int rc = m_stmt ? sqlite3_bind_null(m_stmt, position) : SQLITE_MISUSE;
    if (rc != SQLITE_OK) {
        m_db.Fail(rc);
    }
}

// SQLITE_ROW gives true and SQLITE_DONE gives false; any other code, busy included, throws.
bool SqliteStatement::Step() {
    if (!m_stmt) {
        throw SqliteException("statement not prepared", SQLITE_MISUSE);
    }
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    m_db.Fail(rc);
}

void SqliteStatement::Reset() {
    if (m_stmt) {
        // Results are ignored. Clearing the bindings resets every parameter to NULL, so a reused
        // statement keeps no old values.
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
}

void SqliteStatement::Finalize() {
    if (m_stmt) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
    m_columns.clear();
}

// With duplicate column names, the first match wins.
int SqliteStatement::ColumnIndex(std::string_view column, std::source_location where) const {
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i] == column) {
            return static_cast<int>(i);
        }
    }
    throw SqliteException("no column named " + std::string(column), SQLITE_RANGE, where);
}

bool SqliteStatement::HasColumn(std::string_view column) const {
    for (const std::string& name : m_columns) {
        if (name == column) {
            return true;
        }
    }
    return false;
}

void SqliteStatement::CheckIndex(int index, std::source_location where) const {
    // The check uses the cached names, so an unprepared statement with 0 columns throws for every
    // index.
    if (index < 0 || index >= ColumnCount()) {
        throw SqliteException("no column " + std::to_string(index), SQLITE_RANGE, where);
    }
}

int64_t SqliteStatement::GetInt64(std::string_view column) const {
    return sqlite3_column_int64(m_stmt, ColumnIndex(column));
}

std::string SqliteStatement::GetText(std::string_view column) const {
    return std::string(GetTextView(column));
}

std::string_view SqliteStatement::GetTextView(std::string_view column) const {
    return GetTextViewAt(ColumnIndex(column));
}

int64_t SqliteStatement::GetInt64At(int index) const {
    CheckIndex(index);
    return sqlite3_column_int64(m_stmt, index);
}

std::string SqliteStatement::GetTextAt(int index) const {
    return std::string(GetTextViewAt(index));
}

std::string_view SqliteStatement::GetTextViewAt(int index) const {
    CheckIndex(index);
    // Text is fetched before its length because that call may convert the value, and the byte
    // count then reports the converted size. A null pointer means a NULL value, returned as an
    // empty view.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, index));
    if (!text) {
        return std::string_view();
    }
    return std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(m_stmt, index)));
}

int SqliteStatement::ColumnTypeAt(int index) const {
    CheckIndex(index);
    return sqlite3_column_type(m_stmt, index);
}

bool SqliteStatement::IsNull(std::string_view column) const {
    return sqlite3_column_type(m_stmt, ColumnIndex(column)) == SQLITE_NULL;
}

void SqliteStatement::SqlStatement(std::string_view sql) {
    // Only the first step runs, so any rows a query returns are discarded. If Step throws, the
    // destructor finalizes the statement.
    Prepare(sql);
    Step();
    Finalize();
}

// Transaction.

SqliteTransaction::SqliteTransaction(SqliteDatabase& db) : m_db(db) {
    // Autocommit off means a transaction is already open, so this becomes a savepoint inside it.
    m_nested = db.IsOpen() && !sqlite3_get_autocommit(db.Handle());
    SqliteStatement(db).SqlStatement(m_nested ? "SAVEPOINT nested;" : "BEGIN;");
}

SqliteTransaction::~SqliteTransaction() {
    Rollback();
}

void SqliteTransaction::Commit() {
    if (m_open) {
        // m_open is cleared only after success, so a failing commit still leaves the destructor to
        // roll back.
        SqliteStatement(m_db).SqlStatement(m_nested ? "RELEASE nested;" : "COMMIT;");
        m_open = false;
    }
}

void SqliteTransaction::Rollback() {
    if (!m_open) {
        return;
    }
    // Cleared first, so the rollback runs at most once and the destructor does nothing after an
    // explicit Rollback.
    m_open = false;
    // A failed statement may already have ended the transaction; a second rollback error is moot.
    if (!m_db.IsOpen() || sqlite3_get_autocommit(m_db.Handle())) {
        return;
    }
    if (m_nested) {
        // ROLLBACK TO keeps the savepoint open, so RELEASE follows to drop it and leave the outer
        // transaction running. Results are ignored here so that Rollback does not throw.
        sqlite3_exec(m_db.Handle(), "ROLLBACK TO nested; RELEASE nested;", nullptr, nullptr, nullptr);
    } else {
        sqlite3_exec(m_db.Handle(), "ROLLBACK;", nullptr, nullptr, nullptr);
    }
}

std::string SqliteLibraryVersion() {
    return sqlite3_libversion();
}

std::string SqlCipherVersion() {
    sqlite3* db = nullptr;
    std::string version;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA cipher_version;", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            version = text ? text : "";
        }
        sqlite3_finalize(stmt);
    }
    // The close is attempted whether or not the open succeeded.
    sqlite3_close(db);
    return version;
}
