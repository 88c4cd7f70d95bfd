/*
 * Tests how opening the live database prepares it. The encrypted template holds an older two-table
 * form, and Open upgrades it to the tables and columns of kCurrentSchema. Open also migrates a
 * plain database, sets a broken file aside and starts again from the template, and reports a
 * failed upgrade so that the next Open retries. Further tests pin ExecuteSql's return values, the
 * mapping of SQLite result codes, the update-date hook set on GlobalData and the log line written
 * for a database error. SchemaOf reads the schema back, and WriteLocalList writes the local
 * document list that an upgrade imports.
 */
#include "DatabaseTestSupport.h"

#include "data/DatabaseSchema.h"
#include "data/LocalFileList.h"
#include "foundation/Logger.h"

#include <regex>

#include <map>

using namespace dbtest;

namespace {

// Column names per table in declaration order; comparing a whole map with SchemaOf checks names
// and order, and that no other table exists.
const std::map<std::string, std::vector<std::string>> kCurrentSchema = {
    {"T_Cate_Info",
     {"Id", "Name", "Type", "ParentId", "ShowOrder", "CreateDate", "UpdateDate", "UserId", "CompanyId", "GroupId"}},
    {"T_Faq_Info",
     {"Id",         "Type",   "ParentId",   "Question",        "Answer",   "ShowOrder",     "QuickAnswer",
      "SendCount",  "Image",  "QuestionPy", "QuestionPyShort", "AnswerPy", "AnswerPyShort", "CreateDate",
      "UpdateDate", "UserId", "CompanyId",  "QuestionColor",   "Media",    "GroupId",       "LastClickDate"}},
    {"T_File_Info",
     {"FilePath", "FileType", "FileName", "ServerPath", "ServerType", "ServerId", "ShowOrder", "SendCount",
      "CreateDate", "UpdateDate", "GroupId", "SyncFlag"}},
    {"T_File_Group", {"GroupId", "GroupName", "ShowOrder", "CreateDate", "UpdateDate", "ParentId"}},
    {"T_File_Group_Cloud", {"Id", "Name", "ShowOrder", "Type", "ParentId", "CreateDate", "UpdateDate"}},
    {"T_Phrase_Info", {"Id", "Phrase", "SendCount", "ShowOrder", "CreateDate", "UpdateDate"}},
    {"T_Emoticon_Group",
     {"Id", "Type", "ParentId", "ShowOrder", "Name", "UserId", "GroupId", "CreateDate", "UpdateDate"}},
    {"T_Emoticon_Info",
     {"Id", "Type", "ParentId", "ShowOrder", "SendCount", "Title", "Name", "Path", "UserId", "GroupId", "CreateDate",
      "UpdateDate"}},
    {"T_Search_History", {"Id", "Word", "SendCount", "CreateDate", "UpdateDate"}},
};

std::map<std::string, std::vector<std::string>> SchemaOf(Connection& connection) {
    std::map<std::string, std::vector<std::string>> schema;
    for (const std::string& table : connection.Column("SELECT name FROM sqlite_master WHERE type = 'table'")) {
        for (const auto& row : connection.Query("PRAGMA table_info(" + table + ")")) {
            schema[table].push_back(row.at(1));
        }
    }
    return schema;
}

// Name and path go on alternating CRLF-ended lines in the ANSI code page; the upgrade test shows
// an entry with an empty name being skipped on import.
void WriteLocalList(const fs::path& path, const std::vector<std::pair<std::u16string, std::u16string>>& pairs) {
    std::string text;
    for (const auto& [name, file] : pairs) {
        text += Utf16ToAnsi(name) + "\r\n" + Utf16ToAnsi(file) + "\r\n";
    }
    WriteBytes(path, text);
}

// Gives all seven update-date settings a non-empty value, so a test can see each of them cleared.
void SetAllWatermarks(SystemSetting& s) {
    s.publicupdatedate = s.privateupdatedate = s.groupupdatedate = u"2024-01-01 00:00:00";
    s.emoticonpublicupdatedate = s.emoticonprivateupdatedate = s.emoticongroupupdatedate = u"2024-01-01 00:00:00";
    s.cloudupdatedate = u"2024-01-01 00:00:00";
}

// Matches by the name prefix only, so any suffix counts.
std::vector<fs::path> AsideFiles(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with("faq.edb.broken-")) {
            found.push_back(entry.path());
        }
    }
    return found;
}

} // namespace

TEST_F(DatabaseTest, TemplateIsEncryptedAndHoldsTheFirstForm) {
    // An encrypted file does not start with the plain SQLite header text.
    EXPECT_NE(ReadBytes(TemplateDb()).substr(0, 15), "SQLite format 3");
    Connection view(TemplateDb(), Key(), SqliteDatabase::Mode::ReadOnly);
    const auto schema = SchemaOf(view);
    // The first form has only the two knowledge tables, with 9 and 17 columns.
    ASSERT_EQ(schema.size(), 2u);
    EXPECT_EQ(schema.at("T_Cate_Info").size(), 9u);
    EXPECT_EQ(schema.at("T_Faq_Info").size(), 17u);
    // The page size belongs to the format: the cipher's default cannot read the file.
    SqliteDatabase plainKeyed;
    plainKeyed.Open(TemplateDb().string(), SqliteDatabase::Mode::ReadOnly);
    plainKeyed.Key(Key());
    EXPECT_THROW(SqliteStatement(plainKeyed).SqlStatement("SELECT COUNT(*) FROM T_Faq_Info"), SqliteException);
}

TEST_F(DatabaseTest, OpenUpgradesTheTemplateToEveryTableAndColumn) {
    // The entry with the empty name is not imported, so two rows remain, with ShowOrder 1 and 2 in
    // file order; both get ServerType 1000 and SyncFlag 1.
    WriteLocalList(LocalList(),
                   {{u"合同", u"/home/agent/合同.docx"}, {u"", u"/skipped"}, {u"价目", u"/home/agent/价目.xlsx"}});
    Setting().cloudupdatedate = u"2024-01-01 00:00:00";
    ASSERT_TRUE(OpenFromTemplate());

    EXPECT_EQ(SchemaOf(View()), kCurrentSchema);
    EXPECT_TRUE(Db().GroupColumnsAdded());
    // Upgrading clears the cloud watermark.
    EXPECT_TRUE(Setting().cloudupdatedate.empty());
    // The created tables' texts are part of the file format: the odd comma of T_File_Info included.
    EXPECT_EQ(One("SELECT sql FROM sqlite_master WHERE name = 'T_File_Info'"),
              "CREATE TABLE T_File_Info\n(\n"
              "    FilePath      text             PRIMARY KEY,\n"
              "    FileType      int              DEFAULT 0,\n"
              "    FileName      varchar(200),\n"
              "    ServerPath    text,\n"
              "    ServerType    int              DEFAULT 0,\n"
              "    ServerId      int              DEFAULT 0,\n"
              "    ShowOrder     int              DEFAULT 0,\n"
              "    SendCount     int              DEFAULT 0,\n"
              "    CreateDate    datetime,\n"
              "    UpdateDate    datetime,\n"
              "    GroupId       int              DEFAULT 0\n,"
              "    SyncFlag      int              DEFAULT 0\n)");
    // The ParentId part has the form SQLite writes into the stored text when ALTER TABLE ADD
    // COLUMN appends a column.
    EXPECT_EQ(One("SELECT sql FROM sqlite_master WHERE name = 'T_File_Group'"),
              "CREATE TABLE T_File_Group\n(\n"
              "    GroupId       int              PRIMARY KEY,\n"
              "    GroupName     varchar(20),\n"
              "    ShowOrder     int              DEFAULT 0,\n"
              "    CreateDate    datetime,\n"
              "    UpdateDate    datetime\n, ParentId int DEFAULT 0)");
    // The local document list came over with the new table, in file order.
    EXPECT_EQ(Query("SELECT FileName, FilePath, ServerType, SyncFlag, ShowOrder, FileType FROM T_File_Info ORDER BY "
                    "ShowOrder"),
              (Rows{{"合同", "/home/agent/合同.docx", "1000", "1", "1", "2"},
                    {"价目", "/home/agent/价目.xlsx", "1000", "1", "2", "3"}}));
}

TEST_F(DatabaseTest, ReopeningAnUpgradedFileChangesNothing) {
    WriteLocalList(LocalList(), {{u"a", u"/data/a.txt"}});
    ASSERT_TRUE(OpenFromTemplate());
    const Rows schemaBefore = Query("SELECT name, sql FROM sqlite_master ORDER BY name");
    Db().Close();
    // The flag is cleared so that the check after the second Open reflects that Open alone.
    Db().ClearGroupColumnsAdded();
    // The list now has a second entry and the cloud watermark is set; reopening must not import
    // the entry or clear the watermark.
    WriteLocalList(LocalList(), {{u"a", u"/data/a.txt"}, {u"b", u"/data/b.txt"}});
    Setting().cloudupdatedate = u"2024-01-01 00:00:00";

    ASSERT_TRUE(Db().Open());
    EXPECT_EQ(Query("SELECT name, sql FROM sqlite_master ORDER BY name"), schemaBefore);
    EXPECT_EQ(Column("SELECT FilePath FROM T_File_Info"), std::vector<std::string>{"/data/a.txt"});
    EXPECT_FALSE(Db().GroupColumnsAdded());
    EXPECT_EQ(Setting().cloudupdatedate, u"2024-01-01 00:00:00");
}

TEST_F(DatabaseTest, APlainDatabaseMigratesWithItsRows) {
    {
        Connection plain(PlainDb(), "", SqliteDatabase::Mode::Create);
        plain.Exec(schema::CreateTemplateCateInfo());
        plain.Exec(schema::CreateTemplateFaqInfo());
        plain.Exec("INSERT INTO T_Cate_Info (Id, Name, Type) VALUES (7, '售后', 1)");
        plain.Exec("INSERT INTO T_Faq_Info (Id, Type, ParentId, Question, Answer) VALUES (70, 1, 7, '退货', '七天')");
        plain.Exec("INSERT INTO T_Faq_Info (Id, Type, ParentId, Question, Answer) VALUES (71, 1, 7, '换货', '可以')");
    }
    ASSERT_FALSE(fs::exists(LiveDb()));
    ASSERT_TRUE(Db().Open());
    EXPECT_TRUE(fs::exists(LiveDb()));
    // The plain file is gone, and no companion .edb file is left next to it.
    EXPECT_FALSE(fs::exists(PlainDb()));
    EXPECT_FALSE(fs::exists(PlainDb().string() + ".edb"));
    EXPECT_NE(ReadBytes(LiveDb()).substr(0, 15), "SQLite format 3");
    EXPECT_EQ(Query("SELECT Id, Question, Answer FROM T_Faq_Info ORDER BY Id"),
              (Rows{{"70", "退货", "七天"}, {"71", "换货", "可以"}}));
    EXPECT_EQ(One("SELECT Name FROM T_Cate_Info WHERE Id = 7"), "售后");
    EXPECT_EQ(SchemaOf(View()), kCurrentSchema);
}

TEST_F(DatabaseTest, WithoutAnyDatabaseOpenFails) {
    // With no live file in place Open fails; with an empty account, even a copied template does
    // not open.
    EXPECT_FALSE(Db().Open());
    EXPECT_FALSE(Db().IsOpen());
    Setting().account.clear();
    CopyTemplate();
    EXPECT_FALSE(Db().Open());
}

// name labels the gtest instance; make writes a broken file at the live path, given the live and
// template paths.
struct BrokenCase {
    const char* name;
    std::function<void(const fs::path& live, const fs::path& templ)> make;
};

class BrokenDatabaseTest : public DatabaseTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenDatabaseTest, IsKeptAsideAndReplacedByTheTemplate) {
    // The broken bytes are kept to compare with the set-aside copy; the list holds one local path
    // and one under the cloud folder, and every watermark is set.
    GetParam().make(LiveDb(), TemplateDb());
    const std::string brokenBytes = ReadBytes(LiveDb());
    WriteLocalList(LocalList(), {{u"报价单", u"/srv/docs/报价单.pdf"}, {u"云", u"faqdata\\cloudfile\\x.pdf"}});
    SetAllWatermarks(Setting());

    ASSERT_TRUE(Db().Open());
    GlobalData::GetInstance().ReloadDocumentCache();
    EXPECT_NE(GlobalData::GetInstance().documentConf.FindDocumentByLocalPath(u"/srv/docs/报价单.pdf"), nullptr);
    const auto aside = AsideFiles(UserFolder());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadBytes(aside[0]), brokenBytes);
    EXPECT_EQ(SchemaOf(View()), kCurrentSchema);
    // Only the local entry is imported; the cloud-folder path is not.
    EXPECT_EQ(Query("SELECT FileName, FilePath FROM T_File_Info"), (Rows{{"报价单", "/srv/docs/报价单.pdf"}}));
    const SystemSetting& s = Setting();
    for (const std::u16string* mark :
         {&s.publicupdatedate, &s.privateupdatedate, &s.groupupdatedate, &s.emoticonpublicupdatedate,
          &s.emoticonprivateupdatedate, &s.emoticongroupupdatedate, &s.cloudupdatedate}) {
        // Starting over from the template clears all seven watermarks.
        EXPECT_TRUE(mark->empty());
    }
}

// Four broken forms: another passphrase, a plain unencrypted file, an encrypted file with
// scrambled pages, and a readable file without the reply table; the last lambda names each
// instance after its case.
INSTANTIATE_TEST_SUITE_P(Cases, BrokenDatabaseTest,
                         ::testing::Values(BrokenCase{"OtherPassphrase",
                                                      [](const fs::path& live, const fs::path&) {
                                                          std::string error;
                                                          ASSERT_TRUE(schema::CreateTemplateDatabase(
                                                              live.string(), "another passphrase", error));
                                                      }},
                                           BrokenCase{"PlainFile",
                                                      [](const fs::path& live, const fs::path&) {
                                                          Connection plain(live, "", SqliteDatabase::Mode::Create);
                                                          plain.Exec(schema::CreateTemplateFaqInfo());
                                                          plain.Exec(schema::CreateTemplateCateInfo());
                                                      }},
                                           BrokenCase{"DamagedPages",
                                                      [](const fs::path& live, const fs::path& templ) {
                                                          std::string bytes = ReadBytes(templ);
                                                          // Flips every seventh byte from offset 1024 on,
                                                          // leaving the first 1024 bytes intact.
                                                          for (size_t i = 1024; i < bytes.size(); i += 7) {
                                                              bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
                                                          }
                                                          WriteBytes(live, bytes);
                                                      }},
                                           BrokenCase{"WithoutReplyTable",
                                                      [](const fs::path& live, const fs::path& templ) {
                                                          fs::copy_file(templ, live);
                                                          // Opened with the application's key, so the file
                                                          // stays readable and only the table is missing.
                                                          Connection(live, AppSettings::Get(settings::kDatabaseKey))
                                                              .Exec("DROP TABLE T_Faq_Info");
                                                      }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DatabaseTest, ABrokenDatabaseWithoutTemplateStaysAsideAndOpenFails) {
    WriteBytes(LiveDb(), "not a database at all, but long enough to be read as a header block......");
    const fs::path emptyProgram = m_home / "program";
    fs::create_directories(emptyProgram);
    const std::string program = std::getenv("PARLAVOX_PROGRAM_DIR") ? std::getenv("PARLAVOX_PROGRAM_DIR") : "";
    // The program folder points at an empty directory for the Open call only, with systemConf
    // replaced before and after; the previous value is restored right after the call.
    GlobalData::GetInstance().systemConf = SystemConf();
    ::setenv("PARLAVOX_PROGRAM_DIR", emptyProgram.c_str(), 1);
    const bool opened = Db().Open();
    ::setenv("PARLAVOX_PROGRAM_DIR", program.c_str(), 1);
    GlobalData::GetInstance().systemConf = SystemConf();

    EXPECT_FALSE(opened);
    EXPECT_FALSE(Db().IsOpen());
    // The broken file stays set aside even though nothing replaces it.
    EXPECT_EQ(AsideFiles(UserFolder()).size(), 1u);
}

TEST_F(DatabaseTest, AFailingUpgradeIsReportedAndLeavesTheFileForTheNextTry) {
    CopyTemplate();
    WriteLocalList(LocalList(), {{u"a", u"/data/a.txt"}});
    // A view where the upgrade creates a table makes that step fail after earlier ones ran.
    Exec("CREATE VIEW T_File_Group AS SELECT 1 AS GroupId");
    // Open reports the failure and the file keeps its first form: SchemaOf skips the view, leaving
    // two tables, and T_Faq_Info still has 17 columns.
    EXPECT_FALSE(Db().Open());
    EXPECT_FALSE(Db().IsOpen());
    EXPECT_FALSE(Db().GroupColumnsAdded());
    EXPECT_EQ(SchemaOf(View()).size(), 2u);
    EXPECT_EQ(SchemaOf(View()).at("T_Faq_Info").size(), 17u);

    // With the view gone, the next Open completes the upgrade and imports the list once.
    Exec("DROP VIEW T_File_Group");
    ASSERT_TRUE(Db().Open());
    EXPECT_EQ(SchemaOf(View()), kCurrentSchema);
    EXPECT_EQ(Column("SELECT FilePath FROM T_File_Info"), std::vector<std::string>{"/data/a.txt"});
}

TEST_F(DatabaseTest, ExecuteSqlCountsRowsAndTellsReadOnlyApart) {
    ASSERT_TRUE(OpenFromTemplate());
    Exec("INSERT INTO T_Faq_Info (Id, Type, ParentId) VALUES (1, 1, 0), (2, 1, 0)");
    // ExecuteSql returns the number of changed rows: 0 when nothing matches and 2 for the update;
    // a missing table also gives 0.
    EXPECT_EQ(Db().ExecuteSql("DELETE FROM T_Faq_Info WHERE Id = 99"), 0);
    EXPECT_EQ(Db().ExecuteSql("UPDATE T_Faq_Info SET SendCount = 0"), 2);
    EXPECT_EQ(Db().ExecuteSql("DELETE FROM T_Nothing"), 0);

    // query_only makes writes fail with SQLite's read-only result, which ExecuteSql turns into -1,
    // just as a connection opened read-only does below.
    Db().ExecuteSql("PRAGMA query_only = 1");
    EXPECT_EQ(Db().ExecuteSql("DELETE FROM T_Faq_Info"), -1);
    Db().Close();

    Db().SetReadOnlyForTest(true);
    ASSERT_TRUE(Db().Open());
    EXPECT_EQ(Db().ExecuteSql("DELETE FROM T_Faq_Info"), -1);
    // The refused delete left both rows.
    EXPECT_EQ(One("SELECT COUNT(*) FROM T_Faq_Info"), "2");
}

TEST(SqlFailureResult, ReadOnlyAndPermissionCodesAreToldApart) {
    // SQLite's READONLY code 8, alone or with an extended part in the higher bits, gives -1; PERM
    // (3) gives -2; ERROR (1), CONSTRAINT (19), CANTOPEN (14) and NOTADB (26) give 0.
    const std::vector<std::pair<int, int>> cases = {
        {8, -1}, {8 | (1 << 8), -1}, {8 | (3 << 8), -1}, {3, -2}, {1, 0}, {19, 0}, {26, 0}, {14, 0}};
    for (const auto& [code, expected] : cases) {
        EXPECT_EQ(SqlFailureResult(code), expected) << code;
    }
}

TEST_F(DatabaseTest, OpeningSetsTheUpdateDateHookOfTheApplication) {
    ASSERT_TRUE(OpenFromTemplate());
    // Only type-2 rows count, and row 0's later date is not taken; with the type-1 row ignored
    // too, the maximum comes from row 2.
    Exec("INSERT INTO T_Faq_Info (Id, Type, UpdateDate) VALUES (1, 2, '2024-05-01 09:03:07'), (2, 2, "
         "'2024-06-01 00:00:00'), (0, 2, '2030-01-01 00:00:00'), (3, 1, '2025-01-01 00:00:00')");
    ASSERT_TRUE(GlobalData::GetInstance().maxUpdateDate);
    EXPECT_EQ(GlobalData::GetInstance().maxUpdateDate("T_Faq_Info", 2), u"2024-06-01 00:00:00");
    EXPECT_EQ(GlobalData::GetInstance().maxUpdateDate("T_Cate_Info", 2), u"");
    // A table name carrying extra SQL yields an empty string and runs nothing, so the count stays
    // 4.
    EXPECT_EQ(Db().GetMaxUpdateDate(2, "T_Faq_Info; DROP TABLE T_Faq_Info"), u"");
    EXPECT_EQ(One("SELECT COUNT(*) FROM T_Faq_Info"), "4");
}

TEST_F(DatabaseTest, ADatabaseExceptionIsOneErrorLineNamingItsSite) {
    ASSERT_TRUE(OpenFromTemplate());
    Logger& log = Logger::GetInstance();
    const fs::path previousFolder = log.LogsFolder();
    // The logger's folder and level are redirected to the test home and restored after the call.
    const int previousLevel = log.GetLevel();
    fs::create_directories(m_home / "logs");
    log.SetLogsFolder(m_home / "logs");
    log.SetLevel(4);
    EXPECT_EQ(Db().ExecuteSql("DELETE FROM T_Nothing"), 0);
    log.SetLevel(previousLevel);
    log.SetLogsFolder(previousFolder);

    const std::string text = ReadBytes(m_home / "logs" / "log.log");
    // Without the multiline flag, ^ and $ anchor to the whole file, so it must hold exactly this
    // one CRLF-ended line with SQLite's message and the source file name.
    EXPECT_TRUE(
        std::regex_search(text, std::regex(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d Line: 4, Code: 1, Error: no such )"
                                           R"(table: T_Nothing, File: Sqlite\.cpp, Line Number: \d+\r\n$)")))
        << text;
}
