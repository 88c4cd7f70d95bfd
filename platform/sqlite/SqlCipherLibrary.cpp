// SQLCipher, loaded when the first database opens: nothing before the login needs a database, and
// SQLCipher brings OpenSSL's libcrypto, whose loading the start would otherwise pay for. The
// program does not link it; these functions stand in its place and forward to the library's own.
// A library that cannot be loaded fails the open, and with it every later call, as an error.

#include "platform/win/Modules.h"
#include "platform/win/PlatformLog.h"

// The codec entry points (key, rekey) are declared only with this defined.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <string>

#ifndef PARLAVOX_SQLCIPHER_LIBRARY
#error "PARLAVOX_SQLCIPHER_LIBRARY names SQLCipher's shared library (platform/sqlite/CMakeLists.txt)"
#endif

namespace {

// Each name in this list expands twice: once into a pointer field of SqliteFunctions and once into
// a load step in LoadSqlCipher. A forwarder below can only use Sql().name if its name is listed
// here, so a new forwarder needs a new entry or it will not compile.
#define PARLAVOX_SQLITE_FUNCTIONS(X)                                                                                  \
    X(sqlite3_bind_int64)                                                                                             \
    X(sqlite3_bind_null)                                                                                              \
    X(sqlite3_bind_text)                                                                                              \
    X(sqlite3_changes)                                                                                                \
    X(sqlite3_clear_bindings)                                                                                         \
    X(sqlite3_close)                                                                                                  \
    X(sqlite3_close_v2)                                                                                               \
    X(sqlite3_column_bytes)                                                                                           \
    X(sqlite3_column_count)                                                                                           \
    X(sqlite3_column_int64)                                                                                           \
    X(sqlite3_column_name)                                                                                            \
    X(sqlite3_column_text)                                                                                            \
    X(sqlite3_column_type)                                                                                            \
    X(sqlite3_errmsg)                                                                                                 \
    X(sqlite3_errstr)                                                                                                 \
    X(sqlite3_exec)                                                                                                   \
    X(sqlite3_extended_result_codes)                                                                                  \
    X(sqlite3_finalize)                                                                                               \
    X(sqlite3_get_autocommit)                                                                                         \
    X(sqlite3_key_v2)                                                                                                 \
    X(sqlite3_last_insert_rowid)                                                                                      \
    X(sqlite3_libversion)                                                                                             \
    X(sqlite3_open_v2)                                                                                                \
    X(sqlite3_prepare_v2)                                                                                             \
    X(sqlite3_rekey_v2)                                                                                               \
    X(sqlite3_reset)                                                                                                  \
    X(sqlite3_step)

// Holds one pointer per listed function, each typed from the header's own declaration, so every
// call through it is checked against that signature. A default-constructed instance has every
// pointer null, which the forwarders read as "not loaded".
struct SqliteFunctions {
// decltype(&::name) takes the function type declared in sqlite3.h, the same signature the extern
// "C" forwarder of that name defines below.
#define PARLAVOX_SQLITE_POINTER(name) decltype(&::name) name = nullptr;
    PARLAVOX_SQLITE_FUNCTIONS(PARLAVOX_SQLITE_POINTER)
#undef PARLAVOX_SQLITE_POINTER
};

// Serves as the text from sqlite3_errmsg and sqlite3_errstr while the library is missing, and as
// the start of the logged load error.
constexpr char kNotLoaded[] = "the database library cannot be loaded";

// Resolves each listed name from the PARLAVOX_SQLCIPHER_LIBRARY library through
// GetLibraryFunction, which is given error to fill. A non-empty error counts as failure, and the
// guard then skips every later name, so error keeps the first failure only.
SqliteFunctions LoadSqlCipher() {
    SqliteFunctions functions;
    std::string error;
#define PARLAVOX_SQLITE_LOAD(name)                                                                                    \
    if (error.empty()) {                                                                                              \
        functions.name =                                                                                              \
            reinterpret_cast<decltype(&::name)>(GetLibraryFunction(PARLAVOX_SQLCIPHER_LIBRARY, #name, &error));       \
    }
    // Expands into one guarded load step per listed name, in list order.
    PARLAVOX_SQLITE_FUNCTIONS(PARLAVOX_SQLITE_LOAD)
#undef PARLAVOX_SQLITE_LOAD
    if (!error.empty()) {
        // All or nothing: a library without one of them is not the one we were built against.
        std::string message(kNotLoaded);
        // The logged text becomes "the database library cannot be loaded: " followed by the
        // loader's error.
        message.append(": ").append(error);
        PlatformLog(PlatformLogLevel::Error, message);
        // Pointers that did resolve are thrown away with the rest, so no forwarder ever calls into
        // a library that failed to load. Every forwarder then takes its fallback branch.
        return SqliteFunctions{};
    }
    return functions;
}

// The function-local static is initialised once, on the first forwarder call, and the language
// makes that initialisation thread-safe. A failed load is not retried: the all-null set stays for
// the life of the process.
const SqliteFunctions& Sql() {
    static const SqliteFunctions functions = LoadSqlCipher();
    return functions;
}

} // namespace

extern "C" {

// Each forwarder checks its own pointer and calls it if set. Otherwise it returns a fallback;
// SQLITE_MISUSE here, since no statement can exist without the library.
int sqlite3_bind_int64(sqlite3_stmt* stmt, int index, sqlite3_int64 value) {
    return Sql().sqlite3_bind_int64 ? Sql().sqlite3_bind_int64(stmt, index, value) : SQLITE_MISUSE;
}

int sqlite3_bind_null(sqlite3_stmt* stmt, int index) {
    return Sql().sqlite3_bind_null ? Sql().sqlite3_bind_null(stmt, index) : SQLITE_MISUSE;
}

int sqlite3_bind_text(sqlite3_stmt* stmt, int index, const char* text, int bytes, void (*destructor)(void*)) {
    return Sql().sqlite3_bind_text ? Sql().sqlite3_bind_text(stmt, index, text, bytes, destructor) : SQLITE_MISUSE;
}

// Zero rows changed, as no statement could have run.
int sqlite3_changes(sqlite3* db) {
    return Sql().sqlite3_changes ? Sql().sqlite3_changes(db) : 0;
}

int sqlite3_clear_bindings(sqlite3_stmt* stmt) {
    return Sql().sqlite3_clear_bindings ? Sql().sqlite3_clear_bindings(stmt) : SQLITE_MISUSE;
}

// Without the library no handle was ever made: there is nothing to close.
int sqlite3_close(sqlite3* db) {
    return Sql().sqlite3_close ? Sql().sqlite3_close(db) : SQLITE_OK;
}

// Same reasoning as sqlite3_close: a handle the library never made needs no closing.
int sqlite3_close_v2(sqlite3* db) {
    return Sql().sqlite3_close_v2 ? Sql().sqlite3_close_v2(db) : SQLITE_OK;
}

// The byte-reading functions fall back to 0, matching the null text that sqlite3_column_text
// returns without the library.
int sqlite3_column_bytes(sqlite3_stmt* stmt, int column) {
    return Sql().sqlite3_column_bytes ? Sql().sqlite3_column_bytes(stmt, column) : 0;
}

// With 0 columns, SqliteStatement::Prepare caches no names, so every by-name or by-position read
// throws.
int sqlite3_column_count(sqlite3_stmt* stmt) {
    return Sql().sqlite3_column_count ? Sql().sqlite3_column_count(stmt) : 0;
}

sqlite3_int64 sqlite3_column_int64(sqlite3_stmt* stmt, int column) {
    return Sql().sqlite3_column_int64 ? Sql().sqlite3_column_int64(stmt, column) : 0;
}

// Returns nullptr; SqliteStatement::Prepare stores a null name as "".
const char* sqlite3_column_name(sqlite3_stmt* stmt, int column) {
    return Sql().sqlite3_column_name ? Sql().sqlite3_column_name(stmt, column) : nullptr;
}

// Returns nullptr, which GetTextViewAt turns into an empty view.
const unsigned char* sqlite3_column_text(sqlite3_stmt* stmt, int column) {
    return Sql().sqlite3_column_text ? Sql().sqlite3_column_text(stmt, column) : nullptr;
}

// Reporting SQLITE_NULL makes IsNull true for any column.
int sqlite3_column_type(sqlite3_stmt* stmt, int column) {
    return Sql().sqlite3_column_type ? Sql().sqlite3_column_type(stmt, column) : SQLITE_NULL;
}

// Lets error paths that read the connection's message report the load failure instead.
const char* sqlite3_errmsg(sqlite3* db) {
    return Sql().sqlite3_errmsg ? Sql().sqlite3_errmsg(db) : kNotLoaded;
}

const char* sqlite3_errstr(int code) {
    return Sql().sqlite3_errstr ? Sql().sqlite3_errstr(code) : kNotLoaded;
}

// Clears *errmsg first, so a caller that reads it finds no message instead of an unset pointer.
int sqlite3_exec(sqlite3* db, const char* sql, int (*callback)(void*, int, char**, char**), void* argument,
                 char** errmsg) {
    if (!Sql().sqlite3_exec) {
        if (errmsg) {
            *errmsg = nullptr;
        }
        return SQLITE_MISUSE;
    }
    return Sql().sqlite3_exec(db, sql, callback, argument, errmsg);
}

int sqlite3_extended_result_codes(sqlite3* db, int on) {
    return Sql().sqlite3_extended_result_codes ? Sql().sqlite3_extended_result_codes(db, on) : SQLITE_MISUSE;
}

// Returns OK because no statement could have been made, so there is nothing to finalize.
int sqlite3_finalize(sqlite3_stmt* stmt) {
    return Sql().sqlite3_finalize ? Sql().sqlite3_finalize(stmt) : SQLITE_OK;
}

// A return of 1 means autocommit, that is, no open transaction. SqliteTransaction then issues
// BEGIN rather than a savepoint, and Rollback returns early.
int sqlite3_get_autocommit(sqlite3* db) {
    return Sql().sqlite3_get_autocommit ? Sql().sqlite3_get_autocommit(db) : 1;
}

int sqlite3_key_v2(sqlite3* db, const char* name, const void* key, int bytes) {
    return Sql().sqlite3_key_v2 ? Sql().sqlite3_key_v2(db, name, key, bytes) : SQLITE_MISUSE;
}

sqlite3_int64 sqlite3_last_insert_rowid(sqlite3* db) {
    return Sql().sqlite3_last_insert_rowid ? Sql().sqlite3_last_insert_rowid(db) : 0;
}

// An empty version string stands for "not loaded".
const char* sqlite3_libversion(void) {
    return Sql().sqlite3_libversion ? Sql().sqlite3_libversion() : "";
}

// This is usually where a missing library first surfaces. Trace: SqliteDatabase::Open gets
// SQLITE_CANTOPEN with db null, takes its message from sqlite3_errstr (that is, kNotLoaded), and
// throws "the database library cannot be loaded (path)".
int sqlite3_open_v2(const char* filename, sqlite3** db, int flags, const char* vfs) {
    if (!Sql().sqlite3_open_v2) {
        if (db) {
            *db = nullptr;
        }
        return SQLITE_CANTOPEN;
    }
    return Sql().sqlite3_open_v2(filename, db, flags, vfs);
}

// Clears *stmt so callers that finalize the output after a failure, as Prepare does, pass null.
int sqlite3_prepare_v2(sqlite3* db, const char* sql, int bytes, sqlite3_stmt** stmt, const char** tail) {
    if (!Sql().sqlite3_prepare_v2) {
        if (stmt) {
            *stmt = nullptr;
        }
        return SQLITE_MISUSE;
    }
    return Sql().sqlite3_prepare_v2(db, sql, bytes, stmt, tail);
}

int sqlite3_rekey_v2(sqlite3* db, const char* name, const void* key, int bytes) {
    return Sql().sqlite3_rekey_v2 ? Sql().sqlite3_rekey_v2(db, name, key, bytes) : SQLITE_MISUSE;
}

// Both reset and step fall back to SQLITE_MISUSE.
int sqlite3_reset(sqlite3_stmt* stmt) {
    return Sql().sqlite3_reset ? Sql().sqlite3_reset(stmt) : SQLITE_MISUSE;
}

int sqlite3_step(sqlite3_stmt* stmt) {
    return Sql().sqlite3_step ? Sql().sqlite3_step(stmt) : SQLITE_MISUSE;
}

} // extern "C"
