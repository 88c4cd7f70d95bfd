#pragma once

#include <string>
#include <string_view>

class SqliteDatabase;

// The statements of the account database's schema, exactly as every version of the file has been
// made and probed: their texts are part of the file format (the probes look for column names in
// the stored creation texts).
namespace schema {

inline constexpr std::string_view kProbeFaqTable =
    "SELECT name FROM sqlite_master WHERE tbl_name='T_Faq_Info' AND type = 'table'";
inline constexpr std::string_view kProbeCateTable =
    "SELECT name FROM sqlite_master WHERE tbl_name='T_Cate_Info' AND type = 'table'";
inline constexpr std::string_view kProbeFileInfo =
    "SELECT name FROM sqlite_master WHERE tbl_name='T_File_Info' AND type = 'table'";
inline constexpr std::string_view kProbeFileGroup =
    "SELECT name FROM sqlite_master WHERE tbl_name='T_File_Group' AND type = 'table'";
inline constexpr std::string_view kProbeFileGroupCloud =
    "SELECT name FROM sqlite_master WHERE tbl_name='T_File_Group_Cloud' AND type = 'table'";
inline constexpr std::string_view kProbeEmoticonGroup =
    "SELECT name FROM sqlite_master WHERE tbl_name='T_Emoticon_Group' AND type = 'table'";
inline constexpr std::string_view kProbeEmoticonInfo =
    "SELECT name FROM sqlite_master WHERE tbl_name='T_Emoticon_Info' AND type = 'table'";
inline constexpr std::string_view kProbeSearchHistory =
    "SELECT name FROM sqlite_master WHERE tbl_name='T_Search_History' AND type = 'table'";
inline constexpr std::string_view kProbePhraseInfo =
    "SELECT name FROM sqlite_master WHERE tbl_name='T_Phrase_Info' AND type = 'table'";

inline constexpr std::string_view kSqlOfFaq =
    "SELECT sql FROM sqlite_master WHERE tbl_name='T_Faq_Info' AND type = 'table'";
inline constexpr std::string_view kSqlOfCate =
    "SELECT sql FROM sqlite_master WHERE tbl_name='T_Cate_Info' AND type = 'table'";
inline constexpr std::string_view kSqlOfFileInfo =
    "SELECT sql FROM sqlite_master WHERE tbl_name='T_File_Info' AND type = 'table'";
inline constexpr std::string_view kSqlOfEmoticonInfo =
    "SELECT sql FROM sqlite_master WHERE tbl_name='T_Emoticon_Info' AND type = 'table'";
inline constexpr std::string_view kSqlOfFileGroup =
    "SELECT sql FROM sqlite_master WHERE tbl_name='T_File_Group' AND type = 'table'";

inline constexpr std::string_view kAddFaqQuestionColor =
    "ALTER TABLE T_Faq_Info ADD COLUMN QuestionColor varchar(6) DEFAULT NULL;";
inline constexpr std::string_view kAddFaqMedia = "ALTER TABLE T_Faq_Info ADD COLUMN Media text DEFAULT NULL;";
inline constexpr std::string_view kAddFaqGroupId = "ALTER TABLE T_Faq_Info ADD COLUMN GroupId int DEFAULT 0;";
inline constexpr std::string_view kAddFaqLastClickDate =
    "ALTER TABLE T_Faq_Info ADD COLUMN LastClickDate datetime DEFAULT NULL;";
inline constexpr std::string_view kAddCateGroupId = "ALTER TABLE T_Cate_Info ADD COLUMN GroupId int DEFAULT 0;";
inline constexpr std::string_view kAddFileInfoGroupId = "ALTER TABLE T_File_Info ADD COLUMN GroupId int DEFAULT 0;";
inline constexpr std::string_view kAddFileInfoSendCount = "ALTER TABLE T_File_Info ADD COLUMN SendCount int DEFAULT 0;";
inline constexpr std::string_view kAddFileGroupParentId = "ALTER TABLE T_File_Group ADD COLUMN ParentId int DEFAULT 0;";
inline constexpr std::string_view kAddEmoticonSendCount =
    "ALTER TABLE T_Emoticon_Info ADD COLUMN SendCount int DEFAULT 0;";

// The creation statements of the seven tables the upgrade adds: head, "(\n", the column lines,
// ");".
std::string CreateFileInfo();
std::string CreateFileGroup();
std::string CreateFileGroupCloud();
std::string CreatePhraseInfo();
std::string CreateEmoticonGroup();
std::string CreateEmoticonInfo();
std::string CreateSearchHistory();

// The template's two tables in their first form (before the upgrade added any column).
std::string CreateTemplateCateInfo();
std::string CreateTemplateFaqInfo();

// Every account database is keyed with the passphrase and ciphered in pages of this size, which
// must be the same at every opening (four times the cipher's default: a tree load of a large
// knowledge base decrypts a quarter of the pages).
inline constexpr int kCipherPageSize = 4096;
// Keys a just opened connection as an account database.
void KeyAccountDatabase(SqliteDatabase& db, const std::string& passphrase);

// Writes a new template database at the path (replacing a file there), keyed with the passphrase.
// False with the reason in error when it cannot.
bool CreateTemplateDatabase(const std::string& utf8Path, const std::string& passphrase, std::string& error);

} // namespace schema
