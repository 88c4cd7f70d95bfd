/*
 * Tests the in-memory document cache and the local document list file. DocumentInfo::FromPath
 * derives type, icon and display name from a path's extension. DocumentConf holds a tree of roots,
 * categories and documents that the lookups walk. The local list is written from the global
 * cache's local root and read back as DocumentInfo values. The two fixture tests use DatabaseTest
 * only for its per-test folder and reset global state, since the list file lives in the user
 * folder.
 */
#include "DatabaseTestSupport.h"

#include "data/LocalFileList.h"

using namespace dbtest;

namespace {

std::unique_ptr<DocumentCate> Category(int id, std::u16string name, bool cloud, int type) {
    auto category = std::make_unique<DocumentCate>();
    category->Id = id;
    category->Name = std::move(name);
    category->Cloud = cloud;
    category->Type = type;
    return category;
}

std::unique_ptr<DocumentInfo> Document(const std::u16string& path, const std::u16string& name) {
    // FromPath fills in the type and the name from the path.
    return std::make_unique<DocumentInfo>(DocumentInfo::FromPath(path, name));
}

// A cloud root with categories 1 (and its sub-category 2, and 3 below that), and a local root.
void FillCache(DocumentConf& cache) {
    // Categories own their children through unique_ptr, so the tree is filled bottom-up and moved
    // into place.
    auto cloud = Category(0, u"云文档", true, 1);
    auto top = Category(1, u"手册", true, 9);
    auto sub = Category(2, u"说明", true, 9);
    auto third = Category(3, u"三层", true, 9);
    auto cloudDoc = std::make_unique<DocumentInfo>();
    cloudDoc->FilePath = u"faqdata\\cloudfile\\a.pdf";
    cloudDoc->AbsolutePath = CloudFileAbsolutePath(cloudDoc->FilePath);
    cloudDoc->FileName = u"a";
    cloudDoc->ServerId = 501;
    cloudDoc->ServerPath = u"o/a.pdf";
    // The digest of the server path is what FindCloudDocumentInText matches in text.
    cloudDoc->ServerPathMd5 = Md5Name(u"o/a.pdf");
    sub->Documents.push_back(std::move(cloudDoc));
    sub->SubCates.push_back(std::move(third));
    top->SubCates.push_back(std::move(sub));
    // The nesting is now cloud root, then category 1, then 2, then 3.
    cloud->SubCates.push_back(std::move(top));
    auto local = Category(0, u"本地文档", false, 2);
    local->Documents.push_back(Document(u"/home/z.txt", u"z"));
    cache.Roots.push_back(std::move(cloud));
    cache.Roots.push_back(std::move(local));
}

} // namespace

TEST(DocumentInfo, FileTypesComeFromTheLowerCasedExtension) {
    const struct {
        std::u16string path;
        int type;
        std::u16string icon;
        std::u16string extension;
    } cases[] = {
        {u"/d/readme", 0, u"image/file_other.png", u""},       {u"/d/a.", 0, u"image/file_other.png", u""},
        {u"/d/Report.PDF", 5, u"image/file_pdf.png", u"pdf"},  {u"/d/backup.Z", 7, u"image/file_zip.png", u"z"},
        {u"/d/clip.mp4", 8, u"image/file_video.png", u"mp4"},  {u"/d/song.mp3", 8, u"image/file_audio.png", u"mp3"},
        {u"/d/sheet.csv", 3, u"image/file_excel.png", u"csv"}, {u"/d/pic.webp", 1, u"image/file_image.png", u"webp"},
        {u"/d/deck.pptx", 4, u"image/file_ppt.png", u"pptx"},  {u"/d/a.tar.xz", 7, u"image/file_zip.png", u"xz"},
        {u"/d/x.exe", 0, u"image/file_other.png", u"exe"},
    };
    for (const auto& c : cases) {
        const DocumentInfo info = DocumentInfo::FromPath(c.path, u"");
        EXPECT_EQ(info.FileType, c.type) << Utf16ToUtf8(c.path);
        EXPECT_EQ(info.Icon, c.icon);
        EXPECT_EQ(info.Extension, c.extension);
        // Only the prefix of the search icon is checked.
        EXPECT_EQ(info.SearchIcon.substr(0, 13), u"image/search_");
    }
}

TEST(DocumentInfo, DisplayNamesAppendTheLowerCaseExtension) {
    // The name's extension counts only when it matches the lower-cased one, so Report.PDF gets
    // .pdf appended.
    EXPECT_EQ(DocumentInfo::FromPath(u"/d/Report.PDF", u"Report.PDF").DisplayName, u"Report.PDF.pdf");
    EXPECT_EQ(DocumentInfo::FromPath(u"/d/Report.PDF", u"季报").DisplayName, u"季报.pdf");
    // An empty name falls back to the file name from the path.
    EXPECT_EQ(DocumentInfo::FromPath(u"/d/Report.pdf", u"").DisplayName, u"Report.pdf");
    const DocumentInfo fromPath = DocumentInfo::FromPath(u"/d/合同.docx", u"");
    EXPECT_EQ(fromPath.FileName, u"合同");
    // A document built from a path is local: ServerType 1000 and category type 2.
    EXPECT_EQ(fromPath.ServerType, 1000);
    EXPECT_EQ(fromPath.CateType, 2);
    EXPECT_FALSE(fromPath.IsCloud);

    DocumentInfo cloud;
    cloud.FilePath = u"faqdata\\cloudfile\\x.pdf";
    cloud.FileName = u"季报";
    cloud.CategoryId = 12;
    cloud.DetectFileType();
    // The cache path puts the name and extension in a folder named Md5Name of the category id;
    // category 0 means no folder.
    EXPECT_EQ(cloud.GetCloudCachePath(), u"faqdata\\cloudfile\\" + Md5Name(u"12") + u"\\季报.pdf");
    cloud.CategoryId = 0;
    EXPECT_EQ(cloud.GetCloudCachePath(), u"faqdata\\cloudfile\\季报.pdf");
}

TEST(DocumentConf, LookupsWalkThreeLevelsOfTheRightKind) {
    DocumentConf cache;
    FillCache(cache);
    EXPECT_EQ(cache.FindCategory(0, true), cache.Roots[0].get());
    EXPECT_EQ(cache.FindCategory(0, false), cache.Roots[1].get());
    EXPECT_EQ(cache.FindCategory(2, true)->Name, u"说明");
    // Category 2 exists only in the cloud tree.
    EXPECT_EQ(cache.FindCategory(2, false), nullptr);
    EXPECT_EQ(cache.FindCategory(3, true), nullptr); // a fourth level is never looked at
    EXPECT_EQ(cache.FindCloudDocument(0), nullptr);
    EXPECT_EQ(cache.FindCloudDocument(501)->FileName, u"a");
    EXPECT_EQ(cache.FindDocumentByPath(u"faqdata\\cloudfile\\a.pdf", true)->ServerId, 501);
    // A lookup of local documents misses a cloud one at the same path.
    EXPECT_EQ(cache.FindDocumentByPath(u"faqdata\\cloudfile\\a.pdf", false), nullptr);
    EXPECT_EQ(cache.FindDocumentByLocalPath(u"/home/z.txt")->FileName, u"z");
    EXPECT_EQ(cache.FindDocumentByLocalPath(u""), nullptr);
    EXPECT_EQ(cache.FindCloudDocumentInText(u"see faqdata\\cloudfile\\" + Md5Name(u"o/a.pdf") + u".pdf")->ServerId,
              501);
    EXPECT_EQ(cache.FindCloudDocumentInText(u"nothing here"), nullptr);
    // Root names count as used, and among categories only first-level names count.
    EXPECT_TRUE(cache.IsCloudCategoryNameUsed(u"全部文档"));
    EXPECT_TRUE(cache.IsCloudCategoryNameUsed(u"本地文档"));
    EXPECT_TRUE(cache.IsCloudCategoryNameUsed(u"手册"));
    EXPECT_FALSE(cache.IsCloudCategoryNameUsed(u"说明"));
    // Cloud document names get the 【云】 prefix, local ones stay plain.
    EXPECT_EQ(cache.GetDocumentNames(), (std::vector<std::u16string>{u"【云】a", u"z"}));
    DocumentConf::ClearTree(cache.Roots);
    EXPECT_TRUE(cache.Roots.empty());
}

TEST(ParseMediaJson, ReadsIdAndTypeWhenTheirTypesFit) {
    // An entry whose fields have the wrong types still gives a record with defaults. The bare
    // number and the last object give none.
    const auto records = ParseMediaJson(R"([{"id":"faqdata\\cloudfile\\手册.pdf","type":0},{"id":7,"type":"x"},)"
                                        R"({"type":1000,"id":"/home/a.mp4"},5,{"id":"after"}])");
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].MediaId, u"faqdata\\cloudfile\\手册.pdf");
    EXPECT_EQ(records[0].ServerType, 0);
    EXPECT_EQ(records[1].MediaId, u"");
    EXPECT_EQ(records[1].ServerType, 0);
    EXPECT_EQ(records[2].ServerType, 1000);
    // Empty text, a top-level object or broken JSON give no records.
    EXPECT_TRUE(ParseMediaJson("").empty());
    EXPECT_TRUE(ParseMediaJson(R"({"id":"x"})").empty());
    EXPECT_TRUE(ParseMediaJson("[{\"id\":").empty());
}

TEST_F(DatabaseTest, TheLocalDocumentListRoundTripsInTheAnsiCodePage) {
    DocumentConf& cache = GlobalData::GetInstance().documentConf;
    auto cloud = Category(0, u"云文档", true, 1);
    cloud->Documents.push_back(Document(u"faqdata\\cloudfile\\c.pdf", u"云"));
    auto local = Category(0, u"本地文档", false, 2);
    local->Documents.push_back(Document(u"/home/根.txt", u"根"));
    auto top = Category(1, u"合同", false, 2);
    top->Documents.push_back(Document(u"/home/合同.docx", u"合同"));
    auto sub = Category(2, u"旧", false, 2);
    sub->Documents.push_back(Document(u"/home/旧.pdf", u"旧"));
    top->SubCates.push_back(std::move(sub));
    local->SubCates.push_back(std::move(top));
    cache.Roots.push_back(std::move(cloud));
    cache.Roots.push_back(std::move(local));

    // Only local documents are written, depth-first through the local root's categories, as name
    // then path lines joined by CRLF in the ANSI code page.
    ASSERT_TRUE(SaveLocalFileList());
    EXPECT_EQ(ReadBytes(LocalList()),
              Utf16ToAnsi(u"根\r\n/home/根.txt\r\n合同\r\n/home/合同.docx\r\n旧\r\n/home/旧.pdf\r\n"));

    // The cache is cleared first, because reading skips paths the cache already holds.
    DocumentConf::ClearTree(cache.Roots);
    const auto documents = LoadLocalFileList(ConfigManager::GetInstance().GetUserLocalFilePath());
    ASSERT_EQ(documents.size(), 3u);
    EXPECT_EQ(documents[1].FilePath, u"/home/合同.docx");
    EXPECT_EQ(documents[1].FileName, u"合同");
    // Type 2 comes from the .docx extension.
    EXPECT_EQ(documents[1].FileType, 2);
}

TEST_F(DatabaseTest, ReadingTheListSkipsPairsItCannotUse) {
    // Pairs in order: empty name, relative cloud path, a rooted path containing the cloud folder,
    // a path already cached, a good path, and finally a name with no path.
    WriteBytes(LocalList(), Utf16ToAnsi(u"\r\n/home/no-name.txt\r\n"
                                        u"云\r\nfaqdata\\cloudfile\\c.pdf\r\n"
                                        u"内\r\n/x/faqdata\\cloudfile\\c.pdf\r\n"
                                        u"已有\r\n/home/known.txt\r\n"
                                        u"好\r\n/home/good.txt\r\n"
                                        u"孤\r\n"));
    auto local = Category(0, u"本地文档", false, 2);
    local->Documents.push_back(Document(u"/home/known.txt", u"已有"));
    GlobalData::GetInstance().documentConf.Roots.push_back(std::move(local));

    const auto documents = LoadLocalFileList(ConfigManager::GetInstance().GetUserLocalFilePath());
    std::vector<std::u16string> paths;
    for (const DocumentInfo& document : documents) {
        paths.push_back(document.FilePath);
    }
    // Empty names, relative cloud paths, cached paths and a trailing lone name are skipped,
    // leaving two.
    EXPECT_EQ(paths, (std::vector<std::u16string>{u"/x/faqdata\\cloudfile\\c.pdf", u"/home/good.txt"}));
    // A missing file gives an empty list.
    EXPECT_TRUE(LoadLocalFileList(u"/nonexistent/localfile.dat").empty());
}
