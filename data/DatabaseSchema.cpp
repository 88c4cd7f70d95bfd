/*
 * Builds the exact CREATE TABLE texts of the account database and writes a fresh template database
 * from two of them. Each creator passes its head and column lines to Create, which only
 * concatenates them, so the stored creation text in sqlite_master matches these strings character
 * for character. KeyAccountDatabase must run on a connection before any other statement, and
 * CreateTemplateDatabase relies on that order. CreateTemplateDatabase builds the file beside the
 * target and moves it into place only after the keyed connection has created both tables and
 * closed.
 */
#include "data/DatabaseSchema.h"

#include "platform/sqlite/Sqlite.h"

#include <filesystem>
#include <initializer_list>
#include <system_error>

namespace schema {

namespace {

// Adds no separators of its own, so each line must carry its own comma and line break. For
// example, head "CREATE TABLE T\n" with lines {"  A int,\n", "  B int\n"} gives "CREATE TABLE
// T\n(\n  A int,\n  B int\n);".
std::string Create(std::string_view head, std::initializer_list<std::string_view> lines) {
    std::string sql(head);
    sql += "(\n";
    for (const std::string_view line : lines) {
        sql += line;
    }
    sql += ");";
    return sql;
}

} // namespace

// FilePath is the primary key, so the REPLACE INTO T_File_Info in the writers swaps out the whole
// row of an existing path rather than adding a second one.
std::string CreateFileInfo() {
    // The GroupId line ends with its line break before the comma: stored files carry this text.
    return Create("CREATE TABLE T_File_Info\n", {
                                                    "    FilePath      text             PRIMARY KEY,\n",
                                                    "    FileType      int              DEFAULT 0,\n",
                                                    "    FileName      varchar(200),\n",
                                                    "    ServerPath    text,\n",
                                                    "    ServerType    int              DEFAULT 0,\n",
                                                    "    ServerId      int              DEFAULT 0,\n",
                                                    "    ShowOrder     int              DEFAULT 0,\n",
                                                    "    SendCount     int              DEFAULT 0,\n",
                                                    "    CreateDate    datetime,\n",
                                                    "    UpdateDate    datetime,\n",
                                                    "    GroupId       int              DEFAULT 0\n,",
                                                    "    SyncFlag      int              DEFAULT 0\n",
                                                });
}

// GroupId is declared "int PRIMARY KEY", not INTEGER, so in SQLite it is an ordinary unique column
// and not an alias of the rowid.
std::string CreateFileGroup() {
    return Create("CREATE TABLE T_File_Group\n", {
                                                     "    GroupId       int              PRIMARY KEY,\n",
                                                     "    GroupName     varchar(20),\n",
                                                     "    ShowOrder     int              DEFAULT 0,\n",
                                                     "    CreateDate    datetime,\n",
                                                     "    UpdateDate    datetime\n",
                                                 });
}

// Same shape as T_File_Group plus Type and ParentId; the writers replace rows here by Id and
// delete them by Id through the id-table list.
std::string CreateFileGroupCloud() {
    return Create("CREATE TABLE T_File_Group_Cloud\n", {
                                                           "    Id            int              PRIMARY KEY,\n",
                                                           "    Name          varchar(20),\n",
                                                           "    ShowOrder     int              DEFAULT 0,\n",
                                                           "    Type          int              DEFAULT 0,\n",
                                                           "    ParentId      int              DEFAULT 0,\n",
                                                           "    CreateDate    datetime,\n",
                                                           "    UpdateDate    datetime\n",
                                                       });
}

// CreateDate and UpdateDate default to the local time of the insert, so a row written without them
// still gets a date.
std::string CreatePhraseInfo() {
    return Create("CREATE TABLE T_Phrase_Info\n",
                  {
                      "    Id            int              PRIMARY KEY,\n",
                      "    Phrase        varchar(50),\n",
                      "    SendCount     int              DEFAULT 0,\n",
                      "    ShowOrder     int              DEFAULT 0,\n",
                      "    CreateDate    datetime         DEFAULT (datetime('now','localtime')),\n",
                      "    UpdateDate    datetime         DEFAULT (datetime('now','localtime'))\n",
                  });
}

// ParentId defaults to -1 here, unlike the 0 used by the category and file group tables, so a row
// inserted without a parent carries -1.
std::string CreateEmoticonGroup() {
    return Create("CREATE TABLE T_Emoticon_Group\n",
                  {
                      "    Id            int              PRIMARY KEY,\n",
                      "    Type          int              DEFAULT 2,\n",
                      "    ParentId      int              DEFAULT -1,\n",
                      "    ShowOrder     int              DEFAULT 1,\n",
                      "    Name          varchar(20),\n",
                      "    UserId        varchar(50),\n",
                      "    GroupId       int              DEFAULT 0,\n",
                      "    CreateDate    datetime         DEFAULT (datetime('now','localtime')),\n",
                      "    UpdateDate    datetime         DEFAULT (datetime('now','localtime'))\n",
                  });
}

// Same defaults as T_Emoticon_Group for Type, ParentId and the dates; SendCount starts at 0 and is
// a column the upgrade can also add to older files.
std::string CreateEmoticonInfo() {
    return Create("CREATE TABLE T_Emoticon_Info\n",
                  {
                      "    Id            int              PRIMARY KEY,\n",
                      "    Type          int              DEFAULT 2,\n",
                      "    ParentId      int              DEFAULT -1,\n",
                      "    ShowOrder     int              DEFAULT 0,\n",
                      "    SendCount     int              DEFAULT 0,\n",
                      "    Title         varchar(20),\n",
                      "    Name          varchar(255),\n",
                      "    Path          varchar(500),\n",
                      "    UserId        varchar(50),\n",
                      "    GroupId       int              DEFAULT 0,\n",
                      "    CreateDate    datetime         DEFAULT (datetime('now','localtime')),\n",
                      "    UpdateDate    datetime         DEFAULT (datetime('now','localtime'))\n",
                  });
}

// Id is spelled INTEGER PRIMARY KEY, which SQLite treats as the rowid alias, and the UNIQUE
// constraint on Word makes a second insert of the same word fail unless it is written as a
// replace.
std::string CreateSearchHistory() {
    return Create("CREATE TABLE T_Search_History\n",
                  {
                      "    Id            INTEGER          PRIMARY KEY,\n",
                      "    Word          varchar(100)     UNIQUE,\n",
                      "    SendCount     int              DEFAULT 1,\n",
                      "    CreateDate    datetime         DEFAULT (datetime('now','localtime')),\n",
                      "    UpdateDate    datetime         DEFAULT (datetime('now','localtime'))\n",
                  });
}

// The template's first form: the columns the upgrade adds (GroupId, QuestionColor, Media,
// LastClickDate) are absent, and no other column name contains theirs.
std::string CreateTemplateCateInfo() {
    // Id is INTEGER PRIMARY KEY here as well, so inserts without an Id receive the next rowid.
    return Create("CREATE TABLE T_Cate_Info\n", {
                                                    "    Id            INTEGER          PRIMARY KEY,\n",
                                                    "    Name          varchar(50),\n",
                                                    "    Type          int              DEFAULT 1,\n",
                                                    "    ParentId      int              DEFAULT 0,\n",
                                                    "    ShowOrder     int              DEFAULT 0,\n",
                                                    "    CreateDate    datetime,\n",
                                                    "    UpdateDate    datetime,\n",
                                                    "    UserId        varchar(50),\n",
                                                    "    CompanyId     varchar(50)\n",
                                                });
}

std::string CreateTemplateFaqInfo() {
    // Holds the pinyin columns the writers fill from the question and answer; QuickAnswer and
    // SendCount start at 0.
    return Create("CREATE TABLE T_Faq_Info\n", {
                                                   "    Id            INTEGER          PRIMARY KEY,\n",
                                                   "    Type          int              DEFAULT 1,\n",
                                                   "    ParentId      int              DEFAULT 0,\n",
                                                   "    Question      text,\n",
                                                   "    Answer        text,\n",
                                                   "    ShowOrder     int              DEFAULT 0,\n",
                                                   "    QuickAnswer   int              DEFAULT 0,\n",
                                                   "    SendCount     int              DEFAULT 0,\n",
                                                   "    Image         text,\n",
                                                   "    QuestionPy    text,\n",
                                                   "    QuestionPyShort text,\n",
                                                   "    AnswerPy      text,\n",
                                                   "    AnswerPyShort text,\n",
                                                   "    CreateDate    datetime,\n",
                                                   "    UpdateDate    datetime,\n",
                                                   "    UserId        varchar(50),\n",
                                                   "    CompanyId     varchar(50)\n",
                                               });
}

// The key has to be set before any other statement runs on the connection, and the page size must
// match at every opening, otherwise the pages cannot be deciphered.
void KeyAccountDatabase(SqliteDatabase& db, const std::string& passphrase) {
    db.Key(passphrase);
    SqliteStatement(db).SqlStatement("PRAGMA cipher_page_size = " + std::to_string(kCipherPageSize) + ";");
}

// Builds the file at "<path>.new" and renames it over the target only after every statement
// succeeds. For example, "kb/tpl.db" is built as "kb/tpl.db.new". Any failure removes the
// temporary file and leaves the target as it was.
bool CreateTemplateDatabase(const std::string& utf8Path, const std::string& passphrase, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path target(utf8Path);
    const fs::path temp = target.string() + ".new";
    // Drops a stale temporary file left by an earlier attempt; the error code absorbs a missing
    // file.
    fs::remove(temp, ec);
    try {
        SqliteDatabase db;
        db.Open(temp.string(), SqliteDatabase::Mode::Create);
        KeyAccountDatabase(db, passphrase);
        SqliteStatement statement(db);
        statement.SqlStatement(CreateTemplateCateInfo());
        statement.SqlStatement(CreateTemplateFaqInfo());
        // The connection is closed before the rename so the finished file is no longer held open
        // when it is moved.
        db.Close();
    } catch (const SqliteException& e) {
        error = e.what();
        // Removes the partly written file; the error already holds the SQLite message, so a
        // failure here is ignored.
        fs::remove(temp, ec);
        return false;
    }
    // An existing file at the target is replaced; on failure the message comes from the error code
    // and the temporary file is removed.
    fs::rename(temp, target, ec);
    if (ec) {
        error = ec.message();
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

} // namespace schema
