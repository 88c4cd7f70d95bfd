/*
 * Tests the text and image lists a reply node builds for display, and the FAQ cache's check for a
 * clashing category name. Each test runs in the fresh data folder that DatabaseTest sets up, with
 * document roots added to the global document configuration. Thumbnails are real files written by
 * the test, because the node checks that they exist. Reply fills only the fields these display
 * methods read, and each table of cases pairs inputs with the output expected, so every row goes
 * through one assertion inside a loop.
 */
#include "CacheTestSupport.h"
#include "DatabaseTestSupport.h"

#include "chatapp/ReplyClipboard.h"
#include "media/MediaThumbnail.h"
#include "platform/win/testing/VirtualClock.h"

using namespace dbtest;
using namespace cachetest;

namespace {

// A data folder of its own (no database opened): the images and covers folders, the document
// cache of the application data object.
class KnowledgeNodeTest : public DatabaseTest {
protected:
    // The base SetUp must run first so the data folder exists before the roots are added; later
    // tests index those roots as Roots[0] and Roots[1].
    void SetUp() override {
        DatabaseTest::SetUp();
        MakeDocumentRoots(GlobalData::GetInstance().documentConf);
    }
    // The parent folders are created first, because thumbnail paths point into folders that a
    // fresh data folder does not yet have.
    static void WriteFile(const std::u16string& path, const std::string& bytes) {
        fs::create_directories(ToFsPath(path).parent_path());
        WriteBytes(ToFsPath(path), bytes);
    }
    // Builds a reply node from the given question, answer, media JSON and image list; every other
    // field keeps the value the constructor gave it.
    static KnowledgeNode Reply(std::u16string question, std::u16string answer, std::string media = "",
                               std::u16string image = u"") {
        KnowledgeNode node(KnowledgeNode::kReply);
        node.Question = std::move(question);
        node.AnswerOrName = std::move(answer);
        node.Media = std::move(media);
        node.Image = std::move(image);
        return node;
    }
};

// One row: the answer, media JSON and image list fed into a reply, and the title that GetTitleText
// is expected to return.
struct TitleCase {
    std::u16string answer;
    std::string media;
    std::u16string image;
    std::u16string title;
};

// The rows show that picture placeholders vanish from the title when there is an image or a media
// entry. "#分段#" becomes CR LF even beside an image, so "#分段#" with "a.png" gives "\r\n" and not an
// empty title.
TEST_F(KnowledgeNodeTest, TitleTextShowsTheExpandedAnswerAndNothingForPicturesOnly) {
    const std::vector<TitleCase> cases = {
        {u"普通回答", "", u"", u"普通回答"},
        {u"#图1#", "", u"a.png", u""},
        {u"#图1#", "[{\"id\":\"/tmp/a.pdf\",\"type\":2}]", u"", u""},
        {u"#图1##图2#", "[{\"id\":\"/tmp/a.pdf\",\"type\":2}]", u"a.png", u""},
        {u"a#分段#b", "", u"", u"a\r\nb"},
        {u"#分段#", "", u"a.png", u"\r\n"},
    };
    // The answer is streamed into the failure message because every row shares one assertion.
    for (const TitleCase& c : cases) {
        EXPECT_EQ(Reply(u"", c.answer, c.media, c.image).GetTitleText(), c.title) << Utf16ToUtf8(c.answer);
    }
}

// The date is worked out on each call, so moving the virtual clock forward by 24*3600*1000 ms
// changes the same const node's title by one day without rebuilding the node.
TEST_F(KnowledgeNodeTest, TitleTextShowsTheDateOfNowWithoutAReload) {
    // Install must come before the first GetTitleText so the node reads the virtual time.
    VirtualClock clock;
    clock.Install();
    const KnowledgeNode node = Reply(u"", u"今天是#日期#");
    EXPECT_EQ(node.GetTitleText(), u"今天是2024年3月2日");
    clock.AdvanceBy(24 * 3600 * 1000);
    EXPECT_EQ(node.GetTitleText(), u"今天是2024年3月3日");

    // The date and time macros are reported separately, and an empty answer has neither.
    EXPECT_TRUE(node.HasDateMacro());
    EXPECT_FALSE(node.HasTimeMacro());
    EXPECT_TRUE(Reply(u"", u"#时间#").HasTimeMacro());
    EXPECT_FALSE(Reply(u"", u"").HasDateMacro());
}

TEST_F(KnowledgeNodeTest, PreviewJoinsQuestionTitleAndAttachmentLines) {
    EXPECT_EQ(Reply(u"问", u"答").GetPreviewText(), u"问\n\n答");
    EXPECT_EQ(Reply(u"", u"答").GetPreviewText(), u"答");

    // A 600-unit question is cut to its first 500 units followed by "...".
    const std::u16string longQuestion(600, u'问');
    EXPECT_EQ(Reply(longQuestion, u"").GetPreviewText(), std::u16string(500, u'问') + u"...");
    // The cut never keeps half of a character outside the basic plane.
    const std::u16string emojiAtCut = std::u16string(499, u'a') + u"\U0001F600" + u"b";
    // After 499 'a's, the emoji's two code units sit at units 500 and 501. Keeping 500 units would
    // split the pair, so the cut falls back to 499.
    EXPECT_EQ(Reply(emojiAtCut, u"").GetPreviewText(), std::u16string(499, u'a') + u"...");

    // A reply made only of pictures previews as empty until its thumbnail file exists, and then as
    // a single space.
    KnowledgeNode pictures = Reply(u"", u"#图1#", "", u"x.png");
    EXPECT_EQ(pictures.GetPreviewText(), u"");
    WriteFile(LocalThumbnailPathOf(u"x.png"), "png");
    EXPECT_EQ(pictures.GetPreviewText(), u" ");

    DocumentConf& documents = GlobalData::GetInstance().documentConf;
    // The cloud document's media id carries the MD5 name of its server path, so the lookup goes
    // through ServerPathMd5 and not through the stored file path.
    DocumentInfo& cloud = AddDocument(*documents.Roots[0], u"faqdata\\cloudfile\\合同.pdf", u"合同");
    cloud.ServerPath = u"oss/contract.pdf";
    cloud.ServerPathMd5 = Md5Name(cloud.ServerPath);
    AddDocument(*documents.Roots[1], u"/home/agent/报价.xlsx", u"报价单");
    KnowledgeNode attachments = Reply(u"问", u"答");
    // Five entries: the known cloud file (type 1) shows as "【云】" plus its name, and the unknown
    // "gone.pdf" and the empty id add nothing. The registered local file shows its document name,
    // and the unregistered local path falls back to its file name.
    attachments.Media = Utf16ToUtf8(u"[{\"id\":\"faqdata\\\\cloudfile\\\\" + cloud.ServerPathMd5 +
                                    u"\\\\合同.pdf\",\"type\":1},{\"id\":\"faqdata\\\\cloudfile\\\\gone.pdf\","
                                    u"\"type\":1},{\"id\":\"/home/agent/报价.xlsx\",\"type\":2},{\"id\":\"\","
                                    u"\"type\":2},{\"id\":\"/tmp/x/说明.docx\",\"type\":2}]");
    EXPECT_EQ(attachments.GetPreviewText(), u"问\n\n答\n\n\U0001F4C4【云】合同\n\U0001F4C4报价单\n\U0001F4C4说明.docx");
    // With question and answer cleared, the attachment lines stand alone, with no blank separator
    // lines before them.
    attachments.Question.clear();
    attachments.AnswerOrName.clear();
    EXPECT_EQ(attachments.GetPreviewText(), u"\U0001F4C4【云】合同\n\U0001F4C4报价单\n\U0001F4C4说明.docx");
}

// Of twelve images, i1 has no thumbnail and i2's thumbnail is an empty file, and both are skipped.
// The nine kept are i0 and i3 to i10, so i11 falls past the limit.
TEST_F(KnowledgeNodeTest, ImagePathsTakeAtMostNineThumbnailsThatExist) {
    std::vector<std::u16string> names;
    for (int i = 0; i < 12; ++i) {
        names.push_back(u"i" + AsciiToUtf16(std::to_string(i)) + u".png");
        if (i != 1) {
            WriteFile(LocalThumbnailPathOf(names.back()), i == 2 ? "" : "png");
        }
    }
    KnowledgeNode reply = Reply(u"q", u"a");
    reply.Image = JoinW(names, u"|||");
    std::vector<std::u16string> expected = {LocalThumbnailPathOf(u"i0.png")};
    for (int i = 3; i <= 10; ++i) {
        expected.push_back(LocalThumbnailPathOf(names[static_cast<size_t>(i)]));
    }
    EXPECT_EQ(reply.GetImagePaths(), expected);
}

// Images map to their thumbnail and videos to the thumbnail of their cover. Cloud entries are
// found by MD5 name and use the server path, and the pdf contributes nothing.
TEST_F(KnowledgeNodeTest, ImagePathsOfAttachmentsAreThumbnailsAndVideoCovers) {
    DocumentConf& documents = GlobalData::GetInstance().documentConf;
    DocumentInfo& cloudImage = AddDocument(*documents.Roots[0], u"faqdata\\cloudfile\\img.jpg", u"img");
    cloudImage.ServerPath = u"oss/img.jpg";
    cloudImage.ServerPathMd5 = Md5Name(cloudImage.ServerPath);
    DocumentInfo& cloudVideo = AddDocument(*documents.Roots[0], u"faqdata\\cloudfile\\v.mp4", u"v");
    cloudVideo.ServerPath = u"oss/v.mp4";
    cloudVideo.ServerPathMd5 = Md5Name(cloudVideo.ServerPath);
    const std::vector<std::u16string> expected = {
        LocalThumbnailPathOf(u"/home/agent/p.png"),
        GetThumbnailPath(GetVideoCoverPath(u"/home/agent/film.mp4")),
        LocalThumbnailPathOf(u"oss/img.jpg"),
        GetThumbnailPath(GetVideoCoverPath(u"oss/v.mp4")),
    };
    for (const std::u16string& path : expected) {
        WriteFile(path, "jpg");
    }
    KnowledgeNode reply = Reply(u"q", u"a");
    reply.Media =
        Utf16ToUtf8(u"[{\"id\":\"/home/agent/p.png\",\"type\":2},{\"id\":\"/home/agent/film.mp4\",\"type\":2},"
                    u"{\"id\":\"/home/agent/doc.pdf\",\"type\":2},{\"id\":\"faqdata\\\\cloudfile\\\\" +
                    cloudImage.ServerPathMd5 + u"\",\"type\":1},{\"id\":\"faqdata\\\\cloudfile\\\\" +
                    cloudVideo.ServerPathMd5 + u"\",\"type\":1}]");
    EXPECT_EQ(reply.GetImagePaths(), expected);
}

// Replies given orders 3, 1 and 2 come out as 1, 2, 3. Subcategories given -3, -1 and -2 start
// with -3, so both lists sort in ascending order.
TEST_F(KnowledgeNodeTest, SortChildrenOrdersRepliesAndCategoriesByShowOrder) {
    KnowledgeNode category(KnowledgeNode::kCategory);
    for (const int order : {3, 1, 2}) {
        category.Replies.push_back(std::make_unique<KnowledgeNode>(KnowledgeNode::kReply));
        category.Replies.back()->ShowOrder = order;
        category.SubCates.push_back(std::make_unique<KnowledgeNode>(KnowledgeNode::kCategory));
        category.SubCates.back()->ShowOrder = -order;
    }
    category.SortChildren();
    EXPECT_EQ(category.Replies[0]->ShowOrder, 1);
    EXPECT_EQ(category.Replies[2]->ShowOrder, 3);
    EXPECT_EQ(category.SubCates[0]->ShowOrder, -3);
}

// One row: a name, the category type, parent and group to check, and whether the cache should
// report the name as taken.
struct NameCase {
    std::u16string name;
    int32_t type;
    int32_t parentId;
    int32_t groupId;
    bool used;
};

// The rows show that a name clashes only with a category of the same type and parent and, for type
// 3, the same group. "物流" is taken under type 1, parent 1 and under type 2, parent 0, but not
// under type 1, parent 0.
TEST_F(KnowledgeNodeTest, CategoryNamesClashWithinTheirParentOrScope) {
    CFaqConf cache;
    FaqCacheBuilder build(cache);
    build.Category(1, 1, u"售后");
    build.Category(2, 1, u"物流", 1);
    build.Category(3, 3, u"售后", 0, 7);
    build.Category(4, 3, u"售后", 0, 8);
    build.Category(5, 2, u"物流");
    build.Category(6, 3, u"退货", 0, 7);
    build.Category(9, 3, u"退货", 0, 8);
    build.Category(10, 3, u"退货", 0, 5);
    // Departments 7, 8 and 5 each hold a "退货": the lower ids of the others must not hide this one's.
    const std::vector<NameCase> cases = {
        {u"物流", 1, 1, 0, true}, {u"物流", 2, 1, 0, false}, {u"物流", 1, 99, 0, false}, {u"售后", 1, 0, 0, true},
        {u"售后", 3, 0, 7, true}, {u"售后", 3, 0, 8, true},  {u"售后", 3, 0, 9, false},  {u"退货", 3, 0, 7, true},
        {u"退货", 3, 0, 8, true}, {u"退货", 3, 0, 5, true},  {u"退货", 3, 0, 6, false},  {u"物流", 1, 0, 0, false},
        {u"物流", 2, 0, 0, true}, {u"新", 1, 0, 0, false},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(cache.IsCategoryNameUsed(c.name, c.type, c.parentId, c.groupId), c.used)
            << Utf16ToUtf8(c.name) << " " << c.type << " " << c.parentId << " " << c.groupId;
    }
}

} // namespace
