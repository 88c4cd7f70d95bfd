#pragma once

#include <cstdint>
#include <exception>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A small statement and transaction layer over SQLCipher. Every failure of the library is thrown as
// a SqliteException carrying the library's message, the place in this layer that raised it and the
// result code; the system's code catches it at the edge of its own operation.

// Primary result codes the callers tell apart (values of the library).
namespace sqlite_code {
inline constexpr int kOk = 0;
inline constexpr int kError = 1;
inline constexpr int kPerm = 3;
inline constexpr int kReadOnly = 8;
inline constexpr int kCantOpen = 14;
inline constexpr int kConstraint = 19;
inline constexpr int kMisuse = 21;
inline constexpr int kNotADb = 26;
} // namespace sqlite_code

// Storage classes of a value (values of the library).
namespace sqlite_type {
inline constexpr int kInteger = 1;
inline constexpr int kFloat = 2;
inline constexpr int kText = 3;
inline constexpr int kBlob = 4;
inline constexpr int kNull = 5;
} // namespace sqlite_type

class SqliteException : public std::exception {
public:
    SqliteException(std::string description, int code, std::source_location where = std::source_location::current());

    // "file: " + file + "\nline number: " + line + "\nerror: " + description
    const char* what() const noexcept override { return m_text.c_str(); }
    const std::string& Description() const { return m_description; }
    const std::string& File() const { return m_file; }
    int Line() const { return m_line; }
    // The primary result code (the low byte of the extended one).
    int Code() const { return m_code & 0xFF; }
    int ExtendedCode() const { return m_code; }

private:
    std::string m_description;
    std::string m_file;
    int m_line;
    int m_code;
    std::string m_text;
};

class SqliteDatabase {
public:
    enum class Mode {
        ReadWrite, // an existing file only; a missing one fails
        ReadOnly,
        Create, // read-write, creating the file when missing
    };

    SqliteDatabase() = default;
    // Closes quietly when still open.
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    void Open(const std::string& utf8Path, Mode mode = Mode::ReadWrite);
    // Throws when the library refuses; the connection is forgotten all the same.
    void Close();
    bool IsOpen() const { return m_db != nullptr; }

    // The passphrase of schema "main"; set right after opening, before the first statement.
    void Key(std::string_view passphrase);
    void Rekey(std::string_view passphrase);

    // Rows changed by the most recent INSERT, UPDATE or DELETE.
    int Changes() const;
    int64_t LastInsertRowId() const;

    sqlite3* Handle() const { return m_db; }
    // Throws the connection's current error with the given code.
    [[noreturn]] void Fail(int code, std::source_location where = std::source_location::current()) const;

private:
    sqlite3* m_db = nullptr;
};

// One statement on a connection. Prepare, bind by 1-based position, step, read columns of the
// current row by name; finalized by Finalize or the destructor.
class SqliteStatement {
public:
    explicit SqliteStatement(SqliteDatabase& db) : m_db(db) {}
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    void Prepare(std::string_view sql);
    void BindInt(int position, int64_t value);
    // The text is copied at bind time.
    void BindText(int position, std::string_view value);
    void BindNull(int position);
    // One step: true when a row is available, false when done.
    bool Step();
    // The next row of a query; false at the end.
    bool FetchRow() { return Step(); }
    void Reset();
    void Finalize();

    // Columns of the current row by name: NULL reads 0 or an empty text; a name the statement does
    // not return throws.
    int64_t GetInt64(std::string_view column) const;
    int32_t GetInt(std::string_view column) const { return static_cast<int32_t>(GetInt64(column)); }
    std::string GetText(std::string_view column) const;
    // The same without a copy; valid until the next step, reset or finalize.
    std::string_view GetTextView(std::string_view column) const;
    bool IsNull(std::string_view column) const;
    bool HasColumn(std::string_view column) const;
    int ColumnCount() const { return static_cast<int>(m_columns.size()); }
    const std::string& ColumnName(int index) const { return m_columns.at(static_cast<size_t>(index)); }
    // The position of a column by name; a name the statement does not return throws.
    int ColumnIndex(std::string_view column, std::source_location where = std::source_location::current()) const;
    // Columns by position, for loops over many rows that look their names up once; a position
    // the statement does not return throws.
    int64_t GetInt64At(int index) const;
    int32_t GetIntAt(int index) const { return static_cast<int32_t>(GetInt64At(index)); }
    std::string GetTextAt(int index) const;
    std::string_view GetTextViewAt(int index) const;
    // The storage class of the value (sqlite_type).
    int ColumnTypeAt(int index) const;

    // Prepares, steps and finalizes one whole statement.
    void SqlStatement(std::string_view sql);
    void BeginTransaction() { SqlStatement("BEGIN;"); }
    void CommitTransaction() { SqlStatement("COMMIT;"); }
    void RollbackTransaction() { SqlStatement("ROLLBACK;"); }

private:
    void CheckIndex(int index, std::source_location where = std::source_location::current()) const;

    SqliteDatabase& m_db;
    sqlite3_stmt* m_stmt = nullptr;
    std::vector<std::string> m_columns;
};

// A transaction that rolls back unless committed; the rollback of a failed transaction never
// throws. Inside an open transaction it is a savepoint of it, so operations that bring their own
// transaction can run inside a larger one.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDatabase& db);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    void Commit();
    void Rollback();

private:
    SqliteDatabase& m_db;
    bool m_open = true;
    bool m_nested = false;
};

// The library this layer runs on ("3.15.2", and the cipher's version).
std::string SqliteLibraryVersion();
std::string SqlCipherVersion();
