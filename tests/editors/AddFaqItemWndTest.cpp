// The reply editor against the stand-in: the answer's text with pictures and emoji both ways, the
// refusals that send nothing, the exact add and update requests, the pictures' upload steps
// before the request, pasting, and the emoji popup.

#include "EditorTestSupport.h"

#include "data/ConfigManager.h"
#include "editors/AddFaqItemWnd.h"
#include "editors/AddFaqSourceWnds.h"
#include "editors/LocalFileListItemFaqUI.h"
#include "editors/EditorMessages.h"
#include "editors/EmojiWnd.h"
#include "foundation/FileUtils.h"
#include "foundation/UiHelpers.h"
#include "media/ImageUtils.h"
#include "media/dialogs/SelectEmoticonWnd.h"
#include "foundation/WindowMessages.h"
#include "platform/desktop/Clipboard.h"
#include "platform/desktop/SimulatedDesktop.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/CheckBoxUI.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/ComboUI.h"
#include "platform/dui/ContainerUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/RichEditUI.h"
#include "tests/fixtures/ImageFixtures.h"

#include <QTimer>
#include <httplib.h>

namespace {

using namespace editortest;
using ::testing::ElementsAre;
using Fields = std::map<std::string, std::string>;

// Builds a plain-text segment for the answer-box tests.
RichEditSegment Text(std::u16string text) {
    RichEditSegment segment;
    segment.text = std::move(text);
    return segment;
}

// Builds an object segment. kind picks image or emoji for the encoder; id is the emoji id, and -1
// for pictures.
RichEditSegment Object(std::u16string path, int id, int kind) {
    RichEditSegment segment;
    segment.isImage = true;
    segment.imagePath = std::move(path);
    segment.objectId = id;
    segment.objectKind = kind;
    return segment;
}

// What a box's content says, without the pictures' shown sizes.
std::vector<std::string> Describe(const std::vector<RichEditSegment>& segments) {
    std::vector<std::string> out;
    for (const RichEditSegment& segment : segments) {
        if (!segment.isImage) {
            out.push_back("text:" + Utf16ToUtf8(segment.text));
        } else if (segment.objectKind == kAnswerObjectEmoji) {
            out.push_back("emoji:" + std::to_string(segment.objectId));
        } else {
            out.push_back("img:" + Utf16ToUtf8(GetFileName(segment.imagePath)));
        }
    }
    return out;
}

// Fixture for the reply editor. It swaps in a SimulatedDesktop for clipboard work, registers three
// emoji and seeds reply 12, whose answer has two lines, two stored pictures and one cloud document
// attachment.
class AddFaqItemWndTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        // The simulated desktop is installed before any window opens, so pastes read its
        // clipboard.
        m_desktop = std::make_shared<SimulatedDesktop>();
        SetDesktop(m_desktop);
        GlobalData& data = GlobalData::GetInstance();
        data.account = u"agent@standin";
        // 😀 has a picture on this computer, 👍 and ☕ have none.
        fs::create_directories(m_home / "emoji");
        fs::create_directories(m_home / "pictures");
        // A real 24x24 PNG is written so emoji 1 has a picture on disk. Emoji 8 gets an empty
        // path, and 12 a path to a file that is never created.
        const fs::path smile = fixtures::SaveQuadrants(m_home / "emoji" / "smile.png", 24, 24, ImageFormat::Png);
        AddEmoji(1, u"😀", FromFsPath(smile));
        AddEmoji(8, u"👍", u"");
        AddEmoji(12, u"☕", FromFsPath(m_home / "emoji" / "missing.png"));
        // A reply of two lines with two stored pictures and a cloud document, as the cache holds it.
        View().Exec("INSERT INTO T_File_Info (FilePath, FileName, ServerPath, ServerType, ServerId) VALUES "
                    "('faqdata\\cloudfile\\价目表.pdf', '价目表', 'cloud/c1.pdf', 0, 31)");
        data.ReloadDocumentCache();
        // Reply 12's columns: answer "第一行\n第二行#图1##图2#", colour 3A84FF, two image paths joined by
        // "|||", and a JSON list of one type-1000 cloud attachment and one type-1 item.
        AddReplies({{12, 2, 5, "多行", "第一行\n第二行#图1##图2#", 2, 0, "3A84FF", "images/a.png|||images/b.png",
                     "[{\"type\":1000,\"id\":\"faqdata\\\\cloudfile\\\\" +
                         Utf16ToUtf8(MakeCacheFileName(u"cloud/c1.pdf")) + "\"},{\"type\":1,\"id\":\"m\"}]"}});
        data.ReloadFaqCache();
    }
    // Clears what SetUp and the tests put into shared singletons: the emoji tables, the document
    // tree and the recent-emoji setting. Otherwise later tests would see them.
    void TearDown() override {
        GlobalData& data = GlobalData::GetInstance();
        data.emojis.clear();
        data.emojiByCode.clear();
        DocumentConf::ClearTree(data.documentConf.Roots);
        ConfigManager::GetInstance().GetSystemSetting().usedemoji.clear();
        EditorTest::TearDown();
        // The desktop is removed only after the base teardown, so windows closed there still find
        // it.
        SetDesktop(nullptr);
    }
    // Adds one emoji both to the ordered list and to the lookup by code. The name is derived from
    // the id, for example id 8 gives "表情8".
    static void AddEmoji(int id, std::u16string code, std::u16string file) {
        Emoji emoji;
        emoji.id = id;
        emoji.code = std::move(code);
        emoji.name = u"表情" + Utf8ToUtf16(std::to_string(id));
        emoji.filePath = std::move(file);
        GlobalData& data = GlobalData::GetInstance();
        data.emojis.push_back(emoji);
        data.emojiByCode.emplace(emoji.code, emoji);
    }

    // Opens a new-reply dialog in scope 2 for the given category. after is the reply the new one
    // should follow, with 0 for none.
    CAddFaqItemWnd* OpenAdd(int category, int after = 0) {
        AddFaqItemFields fields;
        fields.addMode = true;
        fields.categoryId = category;
        fields.scope = 2;
        fields.after = after;
        fields.owner = Owner();
        return Open(fields, u"新建话术");
    }
    // Builds the dialog's fields from the cached reply, so the dialog opens as the stored reply. A
    // missing id fails the test.
    CAddFaqItemWnd* OpenModify(int replyId) {
        const KnowledgeNode* reply = GlobalData::GetInstance().faqConf.FindFaq(replyId);
        EXPECT_TRUE(reply);
        AddFaqItemFields fields = FieldsOfReply(*reply);
        fields.owner = Owner();
        return Open(fields, u"修改话术");
    }
    CAddFaqItemWnd* Open(const AddFaqItemFields& fields, std::u16string_view title) {
        m_window = Make<CAddFaqItemWnd>(fields, title);
        m_hwnd = m_window->GetHWND();
        return m_window;
    }
    CPaintManagerUI& Pm() { return m_window->GetPaintManager(); }
    CRichEditUI& Answer() { return *m_window->GetAnswerBox(); }
    void Click(std::u16string_view name) { Pm().FindControl<CButtonUI>(name)->Activate(); }
    void Question(std::u16string_view text) { Pm().FindControl<CEditUI>(u"faqquestionedit")->SetText(text); }
    std::u16string Status() { return Pm().FindControl<CLabelUI>(u"statusInfo")->GetText(); }
    // The editor disables v_layout while it works, so Busy() is its inverse.
    bool Busy() { return !Pm().FindControl(u"v_layout")->IsEnabled(); }
    // Writes a real square PNG of the given side, so every call yields a distinct picture the
    // editor can load.
    fs::path Picture(const std::string& name, int side) {
        return fixtures::SaveQuadrants(m_home / "pictures" / name, side, side, ImageFormat::Png);
    }
    void ClipboardFiles(const std::vector<fs::path>& files) {
        std::string uris;
        for (const fs::path& file : files) {
            uris += "file://" + file.string() + "\r\n";
        }
        m_desktop->SetForeignClipboard({{"text/uri-list", uris}});
    }

    std::shared_ptr<SimulatedDesktop> m_desktop;
    CAddFaqItemWnd* m_window = nullptr;
    HWND m_hwnd = nullptr;
};

// The first part is a round trip. Pictures become #图N#, numbered in box order, and their paths
// collect in keys. An emoji becomes its code. Decoding rebuilds the same segments except the
// unknown-kind object.
TEST_F(AddFaqItemWndTest, TheAnswerEncodesToStoredTextAndDecodesBack) {
    const std::vector<RichEditSegment> box = {Text(u"A"), Object(u"/k/k1.png", -1, kAnswerObjectImage), Text(u"B"),
                                              Object(u"/e/smile.png", 1, kAnswerObjectEmoji),
                                              Object(u"/k/k2.png", -1, kAnswerObjectImage),
                                              // An object of no kind the editor knows is left out.
                                              Object(u"/x/other.png", -1, 0)};
    const EncodedAnswer encoded = EncodeAnswer(box);
    EXPECT_EQ(encoded.text, u"A#图1#B😀#图2#");
    EXPECT_THAT(encoded.keys, ElementsAre(u"/k/k1.png", u"/k/k2.png"));
    EXPECT_THAT(Describe(DecodeAnswer(encoded.text, encoded.keys)),
                ElementsAre("text:A", "img:k1.png", "text:B", "emoji:1", "img:k2.png"));

    struct Case {
        std::u16string stored;
        size_t keys;
        std::vector<std::string> box;
    };
    // Each case decodes a stored text with keys /k/k1.png up to the given count. Placeholders may
    // repeat pictures out of order, and a placeholder's number must be a single digit within the
    // key count.
    const Case cases[] = {
        {u"#图2##图1#", 2, {"img:k2.png", "img:k1.png"}},
        // Pictures no placeholder names follow at the end, in their order.
        {u"看#图1#", 3, {"text:看", "img:k1.png", "img:k2.png", "img:k3.png"}},
        // One digit from 1 to the number of pictures, else plain text.
        {u"#图0#", 1, {"text:#图0#", "img:k1.png"}},
        {u"#图12#", 9, {"text:#图12#", "img:k1.png", "img:k2.png", "img:k3.png", "img:k4.png", "img:k5.png",
                        "img:k6.png", "img:k7.png", "img:k8.png", "img:k9.png"}},
        {u"#图3#", 2, {"text:#图3#", "img:k1.png", "img:k2.png"}},
        {u"#图", 0, {"text:#图"}},
        // Emoji without a picture on this computer stay text.
        {u"👍☕😀", 0, {"text:👍☕", "emoji:1"}},
        {u"1\u20E3", 0, {"text:1\uFE0F\u20E3"}},
        {u"第一行\n第二行", 0, {"text:第一行\n第二行"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.stored));
        std::vector<std::u16string> keys;
        for (size_t i = 1; i <= c.keys; ++i) {
            keys.push_back(u"/k/k" + Utf8ToUtf16(std::to_string(i)) + u".png");
        }
        EXPECT_EQ(Describe(DecodeAnswer(c.stored, keys)), c.box);
    }

    // Saving again numbers the pictures in the box's order.
    const EncodedAnswer again = EncodeAnswer(DecodeAnswer(u"#图2##图1#", {u"/k/k1.png", u"/k/k2.png"}));
    EXPECT_EQ(again.text, u"#图1##图2#");
    EXPECT_THAT(again.keys, ElementsAre(u"/k/k2.png", u"/k/k1.png"));
}

// IsLocalPath accepts a drive letter with a colon and a slash or backslash, a UNC host path, or a
// path starting with '/'. It rejects relative paths, "\\\a", a bare "C:", an empty string and a
// digit before the colon.
TEST_F(AddFaqItemWndTest, LocalPathsBlankAnswersAndLineEnds) {
    for (const auto& [path, local] : std::vector<std::pair<std::u16string, bool>>{
             {u"C:\\a.png", true}, {u"d:/a.png", true}, {u"\\\\host\\a.png", true}, {u"/home/a.png", true},
             {u"images/a.png", false}, {u"\\\\\\a", false}, {u"C:", false}, {u"", false}, {u"1:\\a", false}}) {
        EXPECT_EQ(IsLocalPath(path), local) << Utf16ToUtf8(path);
    }
    EXPECT_TRUE(IsAnswerBlank(u""));
    // Only spaces and #分段# marks count as blank, so a mark followed by text is content.
    EXPECT_TRUE(IsAnswerBlank(u" #分段#  #分段# "));
    EXPECT_FALSE(IsAnswerBlank(u"#分段#a"));
    // Both CRLF and a lone CR become LF; a lone LF is kept.
    EXPECT_EQ(ToLfLineEnds(u"a\r\nb\rc\n"), u"a\nb\nc\n");
}

// Category 99 does not exist, so the editor asks for a category first. Spaces alone, or segment
// marks with spaces, count as an empty answer.
TEST_F(AddFaqItemWndTest, RefusedSavesSendNothingAndSayWhy) {
    struct Case {
        int category;
        std::u16string answer;
        std::u16string error;
    };
    const Case cases[] = {
        {99, u"内容", u"请先创建分类，再添加话术"},
        {5, u"   ", u"话术内容不能为空，请输入话术"},
        {5, u"#分段#  #分段#", u"话术内容不能为空，请输入话术"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.error));
        OpenAdd(c.category);
        Answer().InsertText(c.answer);
        const size_t boxes = BoxTexts().size();
        Click(u"saveFaqItemBtn");
        Ui().PumpUntilIdle();
        ASSERT_EQ(BoxTexts().size(), boxes + 1);
        EXPECT_EQ(BoxTexts().back(), c.error);
        // The same refusal text appears both in the status label and in the box.
        EXPECT_EQ(Status(), c.error);
        EXPECT_FALSE(Closed(m_hwnd));
        EXPECT_FALSE(Busy());
        DestroyWindow(m_hwnd);
    }
    EXPECT_TRUE(Server().Requests("/client/answer/add").empty());
}

// The second case asks for placement after reply 57. The add then carries an "after" field, and
// the owner's WM_ADDFAQ_OK has wParam 1 instead of 0.
TEST_F(AddFaqItemWndTest, AnAddSendsTheFormAndPlacesTheReplyAfterTheGivenOne) {
    OpenAdd(5);
    // Before any add of the process the first colour; white, as new replies are by default.
    EXPECT_TRUE(m_window->GetSelectedColor() == u"FFFFFF" || m_window->GetSelectedColor() == u"3A84FF");
    DestroyWindow(m_hwnd);
    struct Case {
        int after;
        WPARAM ownerWParam;
    };
    size_t sent = 0;
    // Each case opens a fresh dialog with the same input: a padded question, an answer with inner
    // newline and outer spaces, and the third colour button.
    for (const Case& c : {Case{0, 0}, Case{57, 1}}) {
        SCOPED_TRACE(c.after);
        OpenAdd(5, c.after);
        Question(u"  运费 ");
        Answer().InsertText(u" 包邮\n偏远地区除外 ");
        Click(u"color3");
        Click(u"saveFaqItemBtn");
        EXPECT_EQ(Pm().FindControl<CButtonUI>(u"saveFaqItemBtn")->GetText(), u"提交中");
        ASSERT_TRUE(RunUntil([&] { return Closed(m_hwnd); }));
        const std::vector<Fields> adds = FieldsOf("/client/answer/add");
        ASSERT_EQ(adds.size(), ++sent);
        // Question and answer are trimmed at both ends but keep the inner newline. color3 is sent
        // as CF1322. With no pictures or attachments, img and localId are empty.
        Fields expected{{"type", "2"},        {"categoryId", "5"},         {"getFlag", "1"},
                        {"localId", ""},      {"answer", "包邮\n偏远地区除外"}, {"question", "运费"},
                        {"questionColor", "CF1322"}, {"img", ""}};
        if (c.after > 0) {
            expected["after"] = std::to_string(c.after);
        }
        EXPECT_EQ(adds.back(), expected);
        const auto got = OwnerGot().Of(WM_ADDFAQ_OK);
        ASSERT_EQ(got.size(), sent);
        EXPECT_EQ(got.back().wParam, c.ownerWParam);
        // lParam carries the id of the new reply; a later test reads it back from the cache by
        // that id.
        EXPECT_GT(got.back().lParam, 0);
    }
    // The next new reply starts with the colour of the last one.
    OpenAdd(5);
    EXPECT_EQ(m_window->GetSelectedColor(), u"CF1322");
}

// The label naming the department and the ownerId field both depend on the edit:group permission
// in department 7's entry of the login groups.
TEST_F(AddFaqItemWndTest, ADepartmentReplyNamesItsDepartmentOnlyWithTheRightToEditIt) {
    // 一组 (category 6) of department 7; the agent holds "edit:group" there, then not.
    for (const bool right : {true, false}) {
        SCOPED_TRACE(right);
        GlobalData::GetInstance().loginUser.loginInfo.user.groups[0].permissions =
            right ? std::vector<std::string>{"edit:group"} : std::vector<std::string>{};
        // The departments with their names, as the login lists them.
        GlobalData::GetInstance().loginUser.groupList = GlobalData::GetInstance().loginUser.loginInfo.user.groups;
        AddFaqItemFields fields;
        fields.addMode = true;
        fields.categoryId = 6;
        fields.scope = 3;
        fields.groupId = 7;
        fields.owner = Owner();
        Open(fields, u"新建话术");
        EXPECT_EQ(Pm().FindControl<CLabelUI>(u"faqgrouplabel")->GetText(), right ? u"部门名称：一组" : u"");
        Question(u"部门");
        Answer().InsertText(u"一组的话术");
        Click(u"saveFaqItemBtn");
        ASSERT_TRUE(RunUntil([&] { return Closed(m_hwnd); }));
        const std::vector<Fields> adds = FieldsOf("/client/answer/add");
        ASSERT_FALSE(adds.empty());
        Fields sent = adds.back();
        // The colour carries over from the previous add, so it is removed before comparing.
        // Erasing returns 1 only if the field was sent.
        EXPECT_EQ(sent.erase("questionColor"), 1u);
        Fields expected{{"type", "3"},   {"categoryId", "6"},       {"getFlag", "1"},
                        {"localId", ""}, {"answer", "一组的话术"}, {"question", "部门"}, {"img", ""}};
        if (right) {
            expected["ownerId"] = "7";
        }
        EXPECT_EQ(sent, expected);
    }
    // groupList is a shared singleton field and is emptied so later tests start without it.
    GlobalData::GetInstance().loginUser.groupList.clear();
}

TEST_F(AddFaqItemWndTest, AServiceRefusalIsToldAndTheReplyCanBeSavedAgainAsEntered) {
    // An add the service fails: its text in the status line and a box; the input stays.
    Server().SetFault("/client/answer/add", standin::Fault::Status(500).Times(1));
    OpenAdd(5);
    Question(u"运费");
    Answer().InsertText(u"包邮");
    Click(u"saveFaqItemBtn");
    ASSERT_TRUE(RunUntil([&] { return !Busy(); }));
    EXPECT_FALSE(Closed(m_hwnd));
    // No message of the service's own: the failure's code.
    EXPECT_THAT(Utf16ToUtf8(Status()), ::testing::HasSubstr("500"));
    ASSERT_FALSE(BoxTexts().empty());
    // The box repeats the status line word for word.
    EXPECT_EQ(BoxTexts().back(), Status());
    EXPECT_EQ(Pm().FindControl<CButtonUI>(u"saveFaqItemBtn")->GetText(), u"保存");
    EXPECT_TRUE(OwnerGot().All().empty());
    // Saved again as it stands: the same reply goes out and the dialog closes.
    Click(u"saveFaqItemBtn");
    ASSERT_TRUE(RunUntil([&] { return Closed(m_hwnd); }));
    const std::vector<Fields> adds = FieldsOf("/client/answer/add");
    ASSERT_FALSE(adds.empty());
    EXPECT_EQ(adds.back().at("question"), "运费");
    EXPECT_EQ(adds.back().at("answer"), "包邮");
    // Only the second, successful save notified the owner.
    EXPECT_EQ(OwnerGot().Of(WM_ADDFAQ_OK).size(), 1u);

    // A change of a reply another agent deleted meanwhile: the service's own message.
    DeleteAtService("answers", 10);
    OpenModify(10);
    Click(u"color1");
    Click(u"saveFaqItemBtn");
    ASSERT_TRUE(RunUntil([&] { return !Busy(); }));
    EXPECT_FALSE(Closed(m_hwnd));
    EXPECT_THAT(Utf16ToUtf8(Status()), ::testing::HasSubstr("不存在"));
    EXPECT_EQ(BoxTexts().back(), Status());
    EXPECT_TRUE(OwnerGot().Of(WM_MODFAQ_OK).empty());
}

// The first part measures window heights: an add hides only the department line, an edit hides the
// whole category row. Opening reply 12 and saving untouched, with CRLF or LF answer ends, sends no
// update.
TEST_F(AddFaqItemWndTest, AnUnchangedReplyClosesWithoutARequestAndAColourChangeSendsItsAttachmentsUnchanged) {
    // Two lines, two stored pictures: the cache holds the answer with CR LF, the service with LF.
    OpenAdd(5);
    RECT added{};
    ::GetWindowRect(m_hwnd, &added);
    DestroyWindow(m_hwnd);
    OpenModify(12);
    // The layout's 556 pixels less the unused department line (24), or less the whole category
    // row (60) when a reply is changed.
    RECT changed{};
    ::GetWindowRect(m_hwnd, &changed);
    // 556 - 24 = 532 pixels for the add dialog, and 556 - 60 = 496 for the edit.
    EXPECT_EQ(added.bottom - added.top, 556 - 24);
    EXPECT_EQ(changed.bottom - changed.top, 556 - 60);
    EXPECT_EQ(Pm().FindControl<CLabelUI>(u"windowcaption")->GetText(), u"修改 个人知识库 \\ 售后 \\ 退货 下的话术");
    EXPECT_FALSE(Pm().FindControl(u"category_layout")->IsVisible());
    // The stored pictures appear as their local thumbnails, whose file names come from
    // LocalThumbnailPathOf.
    EXPECT_EQ(Describe(Answer().GetSegments()),
              (std::vector<std::string>{"text:第一行\n第二行", "img:" + Utf16ToUtf8(GetFileName(LocalThumbnailPathOf(u"images/a.png"))),
                                        "img:" + Utf16ToUtf8(GetFileName(LocalThumbnailPathOf(u"images/b.png")))}));
    Click(u"saveFaqItemBtn");
    Ui().PumpUntilIdle();
    EXPECT_TRUE(Closed(m_hwnd));
    // The same with the answer handed over as the service stores it (LF line ends).
    AddFaqItemFields stored = FieldsOfReply(*GlobalData::GetInstance().faqConf.FindFaq(12));
    // Converting the answer to LF only must still count as unchanged, so line ends alone never
    // trigger an update.
    stored.answerAtOpen = ToLfLineEnds(stored.answerAtOpen);
    stored.owner = Owner();
    Open(stored, u"修改话术");
    Click(u"saveFaqItemBtn");
    Ui().PumpUntilIdle();
    EXPECT_TRUE(Closed(m_hwnd));
    EXPECT_TRUE(Server().Requests("/client/answer/update").empty());
    EXPECT_TRUE(OwnerGot().All().empty());

    OpenModify(12);
    // Only the colour changes, to color1. The update still carries the cloud attachment in
    // localId, the answer with its placeholders and the same "|||"-joined image paths.
    Click(u"color1");
    Click(u"saveFaqItemBtn");
    ASSERT_TRUE(RunUntil([&] { return Closed(m_hwnd); }));
    const std::vector<Fields> updates = FieldsOf("/client/answer/update");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0], (Fields{{"type", "2"},
                                  {"categoryId", "5"},
                                  {"answerId", "12"},
                                  {"getFlag", "1"},
                                  {"localId", "faqdata\\cloudfile\\" + Utf16ToUtf8(MakeCacheFileName(u"cloud/c1.pdf"))},
                                  {"answer", "第一行\n第二行#图1##图2#"},
                                  {"question", "多行"},
                                  {"questionColor", "FFFFFF"},
                                  {"img", "images/a.png|||images/b.png"}}));
    const auto got = OwnerGot().Of(WM_MODFAQ_OK);
    ASSERT_EQ(got.size(), 1u);
    // For an update the owner's wParam is the reply's id.
    EXPECT_EQ(got[0].wParam, 12u);
}

// Replies keep colours the buttons no longer offer: those of an earlier palette, none at all, and
// the "#AARRGGBB" form the AI generator once sent, read as the colour it names. Changing only the
// question sends the colour back as it was read, never the first button's.
TEST_F(AddFaqItemWndTest, AStoredColourNoButtonOffersStaysWhenOnlyTheQuestionChanges) {
    // Each case is a stored colour and how the cache reads it. 3A84FF and FFE4E1 stay. #fff5222d
    // becomes F5222D, keeping the last six hex digits in upper case. An empty colour stays empty.
    struct Case {
        int id;
        std::string stored;
        std::u16string read;
    };
    const std::vector<Case> cases = {
        {21, "3A84FF", u"3A84FF"}, {22, "FFE4E1", u"FFE4E1"}, {23, "#fff5222d", u"F5222D"}, {24, "", u""}};
    for (const Case& c : cases) {
        // Each reply gets a distinct question and ordering value from its id; all are in category
        // 5.
        AddReplies({{c.id, 2, 5, "颜色" + std::to_string(c.id), "答", 10 + c.id, 0, c.stored}});
    }
    GlobalData::GetInstance().ReloadFaqCache();
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(GlobalData::GetInstance().faqConf.FindFaq(c.id)->QuestionColor, c.read);
        OpenModify(c.id);
        EXPECT_EQ(m_window->GetSelectedColor(), c.read);
        Question(u"改过的问题");
        Click(u"saveFaqItemBtn");
        ASSERT_TRUE(RunUntil([&] { return Closed(m_hwnd); }));
        const std::vector<Fields> updates = FieldsOf("/client/answer/update");
        ASSERT_EQ(updates.size(), ++sent);
        // The update sends the colour as read, including the empty one.
        EXPECT_EQ(updates.back().at("questionColor"), Utf16ToUtf8(c.read));
    }
}

// Expected order: one policy request for the whole save, then for each picture an md5 check, the
// upload to /oss and a content check, and only then the add.
TEST_F(AddFaqItemWndTest, LocalPicturesGoThroughTheUploadStepsBeforeTheRequest) {
    OpenAdd(5);
    Question(u"图片");
    Answer().InsertText(u"看图");
    ClipboardFiles({Picture("one.png", 20), Picture("two.png", 22)});
    ASSERT_TRUE(m_window->PasteIntoAnswer());
    // Cleared after pasting, so only the save's requests are counted.
    Server().ClearRequests();
    Click(u"saveFaqItemBtn");
    ASSERT_TRUE(RunUntil([&] { return Closed(m_hwnd); }));
    std::vector<std::string> paths;
    for (const standin::RecordedRequest& request : Server().Requests()) {
        paths.push_back(request.path);
    }
    EXPECT_THAT(paths, ElementsAre("/client/image/policy", "/client/answer/image/check/md5", "/oss",
                                   "/client/answer/image/content", "/client/answer/image/check/md5", "/oss",
                                   "/client/answer/image/content", "/client/answer/add"));
    const Fields add = FieldsOf("/client/answer/add").back();
    // The answer's placeholders follow the pasted order after the typed text.
    EXPECT_EQ(add.at("answer"), "看图#图1##图2#");
    const std::vector<std::u16string> stored = SplitImageList(Utf8ToUtf16(add.at("img")));
    ASSERT_EQ(stored.size(), 2u);
    for (const std::u16string& path : stored) {
        // Uploaded pictures are stored under images/. Their full-size and thumbnail copies are on
        // disk where other views look them up.
        EXPECT_TRUE(path.starts_with(u"images/")) << Utf16ToUtf8(path);
        // The local copies are where lists and sends look for them.
        EXPECT_TRUE(FileExists(GetLocalImagePath(path)));
        EXPECT_TRUE(FileExists(LocalThumbnailPathOf(path)));
    }
    // The reply also reaches the local T_Faq_Info table with its placeholders.
    EXPECT_EQ(View().One("SELECT Answer FROM T_Faq_Info WHERE Question = '图片'"), "看图#图1##图2#");
}

// The interceptor refuses only the second content check. The box appends the picture's position,
// (图2), to the service's message.
TEST_F(AddFaqItemWndTest, ARefusedPictureIsNamedByPositionAndNotSentAgain) {
    OpenAdd(5);
    Answer().InsertText(u"两张");
    ClipboardFiles({Picture("fine.png", 24), Picture("bad.png", 26)});
    ASSERT_TRUE(m_window->PasteIntoAnswer());
    int checks = 0;
    Server().SetInterceptor([&](const standin::RecordedRequest& request, httplib::Response& response) {
        // checks counts content-check requests, so the first picture passes and only the second is
        // refused.
        if (request.path == "/client/answer/image/content" && ++checks == 2) {
            response.set_content(R"({"code":0,"message":"图片审核未通过"})", "application/json");
            return true;
        }
        return false;
    });
    Click(u"saveFaqItemBtn");
    ASSERT_TRUE(RunUntil([&] { return !BoxTexts().empty(); }));
    EXPECT_EQ(BoxTexts().back(), u"图片审核未通过（图2）");
    EXPECT_FALSE(Busy());
    EXPECT_FALSE(Closed(m_hwnd));
    // The first picture passed and keeps its stored path; the second is refused before any step.
    Server().ClearRequests();
    Click(u"saveFaqItemBtn");
    Ui().PumpUntilIdle();
    EXPECT_EQ(BoxTexts().back(), u"图片经检测存在违规内容，请联系客服处理（图2）");
    EXPECT_TRUE(Server().Requests().empty());
    EXPECT_TRUE(FieldsOf("/client/answer/add").empty());
}

// A clipboard list of two pictures and a text file inserts the two pictures and skips the document
// silently.
TEST_F(AddFaqItemWndTest, PastingCountsPicturesAndTellsWhatWasLeftOut) {
    OpenAdd(5);
    // A file list of two pictures and a document: the pictures only.
    const fs::path doc = m_home / "pictures" / "readme.txt";
    dbtest::WriteBytes(doc, "text");
    ClipboardFiles({Picture("a.png", 16), doc, Picture("b.png", 18)});
    ASSERT_TRUE(m_window->PasteIntoAnswer());
    EXPECT_EQ(Answer().GetImageCount(), 2);
    EXPECT_TRUE(BoxTexts().empty());
    // Documents only: handled, nothing pasted.
    ClipboardFiles({doc});
    EXPECT_TRUE(m_window->PasteIntoAnswer());
    // A documents-only paste is reported handled but leaves the answer at its earlier length of 2.
    EXPECT_EQ(Answer().GetText().size(), 2u);

    std::vector<fs::path> many;
    for (int i = 0; i < 8; ++i) {
        many.push_back(Picture("m" + std::to_string(i) + ".png", 16 + i));
    }
    ClipboardFiles(many);
    ASSERT_TRUE(m_window->PasteIntoAnswer());
    // The box already holds 2 pictures and 8 more are offered. Only 7 fit under the limit of 9,
    // and one box says the rest were dropped.
    EXPECT_EQ(Answer().GetImageCount(), 9);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], u"提示：每条话术最多支持9张图片，自动忽略多余图片");

    // Text on the clipboard is the text box's own paste.
    m_desktop->SetForeignClipboard({{"UTF8_STRING", "你好"}, {"text/plain;charset=utf-8", "你好"}});
    // A text-only clipboard returns false, so the rich edit's own paste handles it.
    EXPECT_FALSE(m_window->PasteIntoAnswer());
}

// A PNG on the clipboard becomes one picture. Its file is named screenshot_… and has exactly the
// clipboard's bytes.
TEST_F(AddFaqItemWndTest, AScreenshotOnTheClipboardBecomesAPictureOfTheAnswer) {
    OpenAdd(5);
    const fs::path shot = Picture("shot.png", 30);
    m_desktop->SetForeignClipboard({{"image/png", dbtest::ReadBytes(shot)}});
    ASSERT_TRUE(m_window->PasteIntoAnswer());
    ASSERT_EQ(Answer().GetImageCount(), 1);
    const EncodedAnswer encoded = m_window->GetAnswerText();
    ASSERT_EQ(encoded.keys.size(), 1u);
    // ImageMap maps each answer key to the file it came from.
    const std::u16string file = m_window->ImageMap().at(encoded.keys[0]);
    EXPECT_TRUE(GetFileName(file).starts_with(u"screenshot_"));
    EXPECT_EQ(dbtest::ReadBytes(ToFsPath(file)), dbtest::ReadBytes(shot));
    // The dialog's own files go with it.
    const std::vector<std::u16string> temp = m_window->TempFiles();
    // The dialog records two files it made itself, and every one of them is gone once the window
    // is destroyed.
    ASSERT_EQ(temp.size(), 2u);
    DestroyWindow(m_hwnd);
    Ui().PumpUntilIdle();
    for (const std::u16string& made : temp) {
        EXPECT_FALSE(FileExists(made)) << Utf16ToUtf8(made);
    }
}

// Save-and-new empties the question, the answer and the picture map. It keeps the category, shown
// as parent ▶ child with ideographic spaces, and the chosen colour, color2 being 1A68E6. The
// status returns to the limits hint.
TEST_F(AddFaqItemWndTest, SaveAndNewKeepsCategoryAndColourAndEmptiesTheRest) {
    OpenAdd(5);
    Question(u"第一条");
    Answer().InsertText(u"内容");
    ClipboardFiles({Picture("keep.png", 16)});
    ASSERT_TRUE(m_window->PasteIntoAnswer());
    Click(u"color2");
    Click(u"saveFaqItemNewBtn");
    // Waits for both the end of the busy state and the owner's notice, so the reset is checked
    // after the add completed.
    ASSERT_TRUE(RunUntil([&] { return !Busy() && OwnerGot().Of(WM_ADDFAQ_OK).size() == 1; }));
    EXPECT_FALSE(Closed(m_hwnd));
    EXPECT_EQ(Pm().FindControl<CEditUI>(u"faqquestionedit")->GetText(), u"");
    EXPECT_EQ(Answer().GetText(), u"");
    EXPECT_TRUE(m_window->ImageMap().empty());
    EXPECT_EQ(m_window->GetSelectedColor(), u"1A68E6");
    EXPECT_EQ(Pm().FindControl<CComboUI>(u"faqcatecombo")->GetText(), u"售后\u3000▶\u3000退货");
    EXPECT_EQ(Status(), u"提示：每条话术最多支持9张图片和9个文档");
}

// The segment button adds #分段#. Emoji 1 has a picture and becomes an object, 8 has none and is
// inserted as text, and 404 is unknown and adds nothing. The two WM_COMMAND ids append the two
// marks that end the expected text.
TEST_F(AddFaqItemWndTest, EmojiFromThePopupAndTheMarksOfTheToolRow) {
    OpenAdd(5);
    Click(u"segmentbtn");
    ::PostMessage(m_hwnd, WM_FAQ_EMOJI, 1, 0);
    ::PostMessage(m_hwnd, WM_FAQ_EMOJI, 8, 0);
    ::PostMessage(m_hwnd, WM_FAQ_EMOJI, 404, 0);
    ::PostMessage(m_hwnd, WM_COMMAND, 2038, 0);
    ::PostMessage(m_hwnd, WM_COMMAND, 2039, 0);
    Ui().PumpUntilIdle();
    EXPECT_THAT(Describe(Answer().GetSegments()), ElementsAre("text:#分段#", "emoji:1", "text:👍#日期##时间#"));
    // Encoding turns the emoji object back into its code among the text.
    EXPECT_EQ(m_window->GetAnswerText().text, u"#分段#😀👍#日期##时间#");
}

// Emoji 1 to 25 get code points U+2601 to U+2619 and no pictures, so the answer holds them as
// text.
TEST_F(AddFaqItemWndTest, TheEmojiPopupShowsRowsOfTenKeepsTheRecentOnesAndHidesOnFocusLoss) {
    GlobalData& data = GlobalData::GetInstance();
    data.emojis.clear();
    data.emojiByCode.clear();
    for (int id = 1; id <= 25; ++id) {
        AddEmoji(id, std::u16string(1, static_cast<char16_t>(0x2600 + id)), u"");
    }
    ConfigManager::GetInstance().GetSystemSetting().usedemoji = u"5, 0,abc,5,3";
    // Parsing drops zero, non-numbers and the repeated 5, keeping first-seen order.
    EXPECT_THAT(ParseRecentEmoji(u"5, 0,abc,5,3"), ElementsAre(5, 3));

    OpenAdd(5);
    m_window->OnEmojiButton();
    Ui().PumpUntilIdle();
    CEmojiWnd* popup = m_window->GetEmojiWnd();
    ASSERT_TRUE(popup);
    std::vector<int> rows;
    for (int i = 0; i < popup->GetGrid()->GetCount(); ++i) {
        rows.push_back(static_cast<CContainerUI*>(popup->GetGrid()->GetItemAt(i))->GetCount());
    }
    // The 25 emoji fill rows of ten, leaving 5 in the last row.
    EXPECT_THAT(rows, ElementsAre(10, 10, 5));
    EXPECT_THAT(popup->RecentIds(), ElementsAre(5, 3));
    EXPECT_EQ(popup->GetRecentLayout()->GetCount(), 2);

    // It sits above the button, its right edge on the button's.
    RECT editor{};
    RECT shown{};
    ::GetWindowRect(m_hwnd, &editor);
    ::GetWindowRect(popup->GetHWND(), &shown);
    const RECT button = Pm().FindControl(u"emojibtn")->GetPos();
    // The popup's right edge lines up with the button's right edge, and its bottom sits 6 pixels
    // above the button's top.
    EXPECT_EQ(shown.right, editor.left + button.right);
    EXPECT_EQ(shown.bottom, editor.top + button.top - 6);

    // Clicking moves an emoji to the front of the recent list, which holds eight. After 3 and then
    // 10 to 17, only 17 down to 10 remain, and the setting is rewritten comma-separated.
    popup->OnClickEmoji(3);
    for (int id : {10, 11, 12, 13, 14, 15, 16, 17}) {
        popup->OnClickEmoji(id);
    }
    Ui().PumpUntilIdle();
    EXPECT_THAT(popup->RecentIds(), ElementsAre(17, 16, 15, 14, 13, 12, 11, 10));
    EXPECT_EQ(ConfigManager::GetInstance().GetSystemSetting().usedemoji, u"17,16,15,14,13,12,11,10");
    // Every click also inserts the code: 3 gives U+2603, and 10 to 17 give U+260A to U+2611.
    EXPECT_EQ(Answer().GetText(), u"\u2603\u260A\u260B\u260C\u260D\u260E\u260F\u2610\u2611");

    EXPECT_TRUE(::IsWindowVisible(popup->GetHWND()));
    ::SendMessage(popup->GetHWND(), WM_KILLFOCUS, 0, 0);
    EXPECT_FALSE(::IsWindowVisible(popup->GetHWND()));
    // Shown again at the next click, the same popup.
    m_window->OnEmojiButton();
    EXPECT_EQ(m_window->GetEmojiWnd(), popup);
    EXPECT_TRUE(::IsWindowVisible(popup->GetHWND()));
}

// The warning and its one box come only when imageSupportMissing returns true. Default services,
// with no check set, count as present and show nothing.
TEST_F(AddFaqItemWndTest, WithoutPictureSupportTheEditorDoesNotOpen) {
    EditorServices services;
    services.imageSupportMissing = [] { return true; };
    EXPECT_TRUE(WarnIfImageEditorMissing(services));
    EXPECT_THAT(BoxTexts(), ElementsAre(u"图片编辑组件加载失败，无法编辑话术"));
    services.imageSupportMissing = [] { return false; };
    EXPECT_FALSE(WarnIfImageEditorMissing(services));
    EXPECT_FALSE(WarnIfImageEditorMissing(EditorServices{}));
    EXPECT_EQ(BoxTexts().size(), 1u);
}

} // namespace

// --- Pictures from files and the emoticon library, attachments, and the source popups ---

class ReplyAttachmentsTest : public AddFaqItemWndTest {
protected:
    // Adds a files folder for the documents that Doc writes.
    void SetUp() override {
        AddFaqItemWndTest::SetUp();
        fs::create_directories(m_home / "files");
    }
    // Resets the option, the addLocalFiles hook and the emoticon cache before the base teardown,
    // because all three are shared and changed by these tests.
    void TearDown() override {
        ConfigManager::GetInstance().GetSystemSetting().addaslocalfile = false;
        GetEditorServices().addLocalFiles = nullptr;
        EmoticonConf& cache = GlobalData::GetInstance().GetEmoticonConf();
        cache.ClearGroups(cache.publicGroups);
        cache.emoticonMap.clear();
        AddFaqItemWndTest::TearDown();
    }
    // Each document's content includes its name, so files never share bytes. u8path keeps Chinese
    // names intact.
    std::u16string Doc(const std::string& name) {
        const fs::path file = m_home / "files" / fs::u8path(name);
        dbtest::WriteBytes(file, "document " + name);
        return FromFsPath(file);
    }
    // Lists the name label of every attachment row, top to bottom.
    std::vector<std::u16string> Rows() {
        std::vector<std::u16string> names;
        auto* list = Pm().FindControl<CListUI>(u"file_list");
        for (int i = 0; i < list->GetCount(); ++i) {
            names.push_back(static_cast<CLocalFileListItemFaqUI*>(list->GetItemAt(i))->nameLabel->GetText());
        }
        return names;
    }
    CLocalFileListItemFaqUI* Row(int index) {
        return static_cast<CLocalFileListItemFaqUI*>(Pm().FindControl<CListUI>(u"file_list")->GetItemAt(index));
    }
    int ListHeight() { return Pm().FindControl(u"file_list")->GetFixedHeight(); }
    bool ListShown() { return Pm().FindControl(u"file_list")->IsVisible(); }
};

// The list shows up to three rows. Its height is min(n, 3) x 36 - 4, and the answer box shrinks by
// that height plus 10. For example, two rows give 68 and the answer loses 78 pixels.
TEST_F(ReplyAttachmentsTest, AttachmentsKeepTheirOrderRemoveExactlyTheirRowAndSizeTheList) {
    OpenAdd(5);
    const int base = Answer().GetFixedHeight();
    EXPECT_FALSE(ListShown());
    const std::u16string a = Doc("a.pdf"), b = Doc("b.docx"), c = Doc("c.txt"), d = Doc("d.xlsx");
    struct Step {
        std::vector<std::u16string> add;
        int removeRow; // -1: none
        std::vector<std::u16string> rows;
        int listHeight; // min(n, 3) x 36 - 4
    };
    const Step steps[] = {
        {{a}, -1, {u"a.pdf"}, 32},
        {{b}, -1, {u"a.pdf", u"b.docx"}, 68},
        {{c}, -1, {u"a.pdf", u"b.docx", u"c.txt"}, 104},
        {{}, 0, {u"b.docx", u"c.txt"}, 68},
        {{d}, -1, {u"b.docx", u"c.txt", u"d.xlsx"}, 104},
        // The same file twice: one row.
        {{d, b}, -1, {u"b.docx", u"c.txt", u"d.xlsx"}, 104},
        {{}, 1, {u"b.docx", u"d.xlsx"}, 68},
    };
    for (const Step& step : steps) {
        m_window->AddFiles(step.add);
        if (step.removeRow >= 0) {
            // The row's remove button, as clicked.
            Row(step.removeRow)->removeButton->Activate();
            Ui().PumpUntilIdle();
        }
        EXPECT_EQ(Rows(), step.rows);
        ASSERT_EQ(m_window->Attachments().size(), step.rows.size());
        for (size_t i = 0; i < step.rows.size(); ++i) {
            EXPECT_EQ(GetFileName(m_window->Attachments()[i].AbsolutePath), step.rows[i]);
            // Files from this computer carry ServerType -1.
            EXPECT_EQ(m_window->Attachments()[i].ServerType, -1);
        }
        EXPECT_TRUE(ListShown());
        EXPECT_EQ(ListHeight(), step.listHeight);
        EXPECT_EQ(Answer().GetFixedHeight(), base - step.listHeight - 10);
    }
    // Removing the last two rows hides the list and gives the answer back its full height.
    for (int i = 0; i < 2; ++i) {
        Row(0)->removeButton->Activate();
        Ui().PumpUntilIdle();
    }
    EXPECT_TRUE(m_window->Attachments().empty());
    EXPECT_FALSE(ListShown());
    EXPECT_EQ(Answer().GetFixedHeight(), base);
    EXPECT_TRUE(BoxTexts().empty());
}

// The cap is nine. Eight fit silently, then x fills the ninth place and y and z are dropped with a
// box. w alone is dropped with a second, identical box.
TEST_F(ReplyAttachmentsTest, NineAttachmentsAtMostAndWhatIsLeftOutIsSaid) {
    OpenAdd(5);
    std::vector<std::u16string> eight;
    for (int i = 0; i < 8; ++i) {
        eight.push_back(Doc("f" + std::to_string(i) + ".pdf"));
    }
    m_window->AddFiles(eight);
    EXPECT_TRUE(BoxTexts().empty());
    m_window->AddFiles({Doc("x.pdf"), Doc("y.pdf"), Doc("z.pdf")});
    EXPECT_EQ(m_window->Attachments().size(), 9u);
    EXPECT_EQ(Rows().back(), u"x.pdf");
    m_window->AddFiles({Doc("w.pdf")});
    EXPECT_EQ(m_window->Attachments().size(), 9u);
    EXPECT_THAT(BoxTexts(), ElementsAre(u"提示：每条话术最多支持9个文档，自动忽略多余文档",
                                        u"提示：每条话术最多支持9个文档，自动忽略多余文档"));
}

// Seven pictures come from files, then four are chosen through the picture dialog. Only two fit
// under nine, and one box reports the rest.
TEST_F(ReplyAttachmentsTest, PicturesFromFilesStopAtNineAndAtTheFirstFileOutOfBounds) {
    OpenAdd(5);
    std::vector<std::u16string> seven;
    for (int i = 0; i < 7; ++i) {
        seven.push_back(FromFsPath(Picture("p" + std::to_string(i) + ".png", 16 + i)));
    }
    m_window->AddLocalImages(seven);
    ASSERT_EQ(Answer().GetImageCount(), 7);
    EXPECT_TRUE(BoxTexts().empty());
    // Four chosen in the open dialog: two fit.
    Ui().FileDialogs().Answer({FromFsPath(Picture("q1.png", 20)), FromFsPath(Picture("q2.png", 21)),
                               FromFsPath(Picture("q3.png", 22)), FromFsPath(Picture("q4.png", 23))});
    ::PostMessage(m_hwnd, WM_ADDFAQ_IMAGE, 0, 0);
    Ui().PumpUntilIdle();
    EXPECT_EQ(Answer().GetImageCount(), 9);
    EXPECT_THAT(BoxTexts(), ElementsAre(u"提示：每条话术最多支持9张图片，自动忽略多余图片"));
    // The dialog is a multi-select open with five filters: the first covers every accepted
    // extension and the last is *.gif.
    const std::vector<FileDialogRequest> dialogs = Ui().FileDialogs().Requests();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].kind, FileDialogKind::OpenMultiple);
    EXPECT_EQ(dialogs[0].title, u"请选择图片（按住Ctrl多选）");
    ASSERT_EQ(dialogs[0].filters.size(), 5u);
    EXPECT_EQ(dialogs[0].filters[0].description, u"图片文件");
    EXPECT_EQ(dialogs[0].filters[0].patterns, u"*.png;*.jpg;*.jpeg;*.jfif;*.bmp;*.gif");
    EXPECT_EQ(dialogs[0].filters[4].patterns, u"*.gif");
    // Every picture of this computer is uploaded at the save: the map keeps its file.
    for (const std::u16string& key : m_window->GetAnswerText().keys) {
        EXPECT_TRUE(IsLocalPath(m_window->ImageMap().at(key)));
    }

    // A four-byte picture stops the insertion with the size box; a document among the chosen
    // files is skipped without a word.
    DestroyWindow(m_hwnd);
    Ui().PumpUntilIdle();
    Ui().MessageBoxes().Requests();
    OpenAdd(5);
    const fs::path tiny = m_home / "pictures" / "tiny.png";
    dbtest::WriteBytes(tiny, "\x89PNG");
    const size_t before = BoxTexts().size();
    // readme.txt is skipped without a box and ok.png is inserted. The four-byte tiny.png stops the
    // run, so after.png is never added.
    m_window->AddLocalImages({Doc("readme.txt"), FromFsPath(Picture("ok.png", 18)), FromFsPath(tiny),
                              FromFsPath(Picture("after.png", 19))});
    EXPECT_EQ(Answer().GetImageCount(), 1);
    ASSERT_EQ(BoxTexts().size(), before + 1);
    EXPECT_EQ(BoxTexts().back(),
              FormatFileTooLarge(u"图片添加失败，您选择的文件超过大小限制\n\n- 文件大小应在 5 B ~ 20 MB 之间", 4));
    // The box states the accepted range of 5 B to 20 MB and the file's own size of 4.
    EXPECT_NE(BoxTexts().back().find(u"- 您的文件大小为 4"), std::u16string::npos) << Utf16ToUtf8(BoxTexts().back());
    const MessageBoxRequest box = Ui().MessageBoxes().Requests().back();
    // This box has no owner window and is shown with the error icon and as system-modal.
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.style & (MB_ICONERROR | MB_SYSTEMMODAL), static_cast<UINT>(MB_ICONERROR | MB_SYSTEMMODAL));
}

// A library emoticon whose cached copy exists is inserted by its stored path, and a thumbnail is
// made for it.
TEST_F(ReplyAttachmentsTest, AnEmoticonLibraryPictureIsSentAsItsStoredPathWithoutAnUpload) {
    EmoticonConf& cache = GlobalData::GetInstance().GetEmoticonConf();
    auto group = std::make_unique<EmoticonGroup>();
    group->Id = 1;
    group->Type = 1;
    EmoticonGroup* raw = group.get();
    cache.AddGroup(group);
    auto emoticon = std::make_unique<Emoticon>();
    emoticon->Id = 41;
    emoticon->Path = u"emoticon/41.png";
    cache.emoticonMap[41] = cache.AttachEmoticon(*raw, std::move(emoticon));
    // Its cached copy, as the download thread leaves it.
    const std::u16string cached = GetLocalImagePath(u"emoticon/41.png");
    CreateDirectories(GetParentFolder(cached));
    fs::copy_file(Picture("e41.png", 30), ToFsPath(cached));

    OpenAdd(5);
    Answer().InsertText(u"表情");
    m_window->AddLocalImages({u"emoticon/41.png"});
    ASSERT_EQ(Answer().GetImageCount(), 1);
    EXPECT_TRUE(FileExists(LocalThumbnailPathOf(u"emoticon/41.png")));
    Server().ClearRequests();
    Click(u"saveFaqItemBtn");
    ASSERT_TRUE(RunUntil([&] { return Closed(m_hwnd); }));
    std::vector<std::string> paths;
    for (const standin::RecordedRequest& request : Server().Requests()) {
        paths.push_back(request.path);
    }
    // Only the add goes out: a picture that is not on this computer skips the upload steps, and
    // img carries its stored path.
    EXPECT_THAT(paths, ElementsAre("/client/answer/add"));
    const Fields add = FieldsOf("/client/answer/add").back();
    EXPECT_EQ(add.at("answer"), "表情#图1#");
    EXPECT_EQ(add.at("img"), "emoticon/41.png");
}

// Reply 12 opens with its cloud document as one row labelled 【云】, and the list is one row high
// (32).
TEST_F(ReplyAttachmentsTest, AttachmentsOfAReplyAreReadBackAndACloudDocumentGoneIsLeftOut) {
    OpenModify(12);
    EXPECT_THAT(Rows(), ElementsAre(u"【云】价目表.pdf"));
    EXPECT_EQ(ListHeight(), 32);

    const std::string cloudId = "faqdata\\\\cloudfile\\\\" + Utf16ToUtf8(MakeCacheFileName(u"cloud/c1.pdf"));
    const std::string goneId = "faqdata\\\\cloudfile\\\\" + Utf16ToUtf8(MakeCacheFileName(u"cloud/gone.pdf"));
    AddFaqItemFields fields;
    // Only type-1000 entries count, so the type-2 item is ignored. The list text keeps all three
    // file ids in order, while attachmentsAtOpen drops the cloud document the cache no longer
    // knows.
    ReadAttachmentsAtOpen("[{\"type\":1000,\"id\":\"" + goneId + "\"},{\"type\":2,\"id\":\"v\"},{\"type\":1000,\"id\":\"" +
                              cloudId + "\"},{\"type\":1000,\"id\":\"/home/agent/报价.xlsx\"}]",
                          fields);
    EXPECT_EQ(fields.fileListAtOpen, u"faqdata\\cloudfile\\" + MakeCacheFileName(u"cloud/gone.pdf") +
                                         u",faqdata\\cloudfile\\" + MakeCacheFileName(u"cloud/c1.pdf") +
                                         u",/home/agent/报价.xlsx");
    ASSERT_EQ(fields.attachmentsAtOpen.size(), 2u);
    EXPECT_EQ(fields.attachmentsAtOpen[0].ServerType, DocumentInfo::kCloud);
    EXPECT_EQ(fields.attachmentsAtOpen[0].ServerPath, u"cloud/c1.pdf");
    // A path on this computer stays an attachment with ServerType -1 and its absolute path.
    EXPECT_EQ(fields.attachmentsAtOpen[1].ServerType, -1);
    EXPECT_EQ(fields.attachmentsAtOpen[1].AbsolutePath, u"/home/agent/报价.xlsx");
    // Opened so, the gone document no longer counts: saving sends the two that are left.
    const KnowledgeNode* reply = GlobalData::GetInstance().faqConf.FindFaq(12);
    fields = FieldsOfReply(*reply);
    // Reopened with the unknown document in its list, the save sends only the document that still
    // resolves.
    ReadAttachmentsAtOpen("[{\"type\":1000,\"id\":\"" + goneId + "\"},{\"type\":1000,\"id\":\"" + cloudId + "\"}]",
                          fields);
    fields.owner = Owner();
    Open(fields, u"修改话术");
    EXPECT_THAT(Rows(), ElementsAre(u"【云】价目表.pdf"));
    Click(u"saveFaqItemBtn");
    ASSERT_TRUE(RunUntil([&] { return Closed(m_hwnd); }));
    ASSERT_EQ(FieldsOf("/client/answer/update").size(), 1u);
    EXPECT_EQ(FieldsOf("/client/answer/update")[0].at("localId"),
              "faqdata\\cloudfile\\" + Utf16ToUtf8(MakeCacheFileName(u"cloud/c1.pdf")));
}

// A comma in a file name is refused at save, with the name in the status and no request, because
// localId joins files with commas.
TEST_F(ReplyAttachmentsTest, AttachmentsGoOutInLocalIdComeBackWithTheReplyAndCommasAreRefused) {
    OpenAdd(5);
    Question(u"附件");
    m_window->AddFiles({Doc("价格,表.pdf")});
    Click(u"saveFaqItemBtn");
    Ui().PumpUntilIdle();
    EXPECT_EQ(Status(), u"不支持有特殊字符（比如逗号）的文件，请改名后再添加\n\n价格,表.pdf");
    EXPECT_TRUE(FieldsOf("/client/answer/add").empty());
    Row(0)->removeButton->Activate();
    Ui().PumpUntilIdle();

    // With an attachment an empty answer is accepted; a file of this computer is warned about.
    const std::u16string first = Doc("说明书.pdf");
    const std::u16string second = Doc("报价.xlsx");
    // With two attachments, an empty answer is accepted. localId is both absolute paths joined by
    // a comma, and a box warns that local files may be unusable elsewhere.
    m_window->AddFiles({first, second});
    Click(u"saveFaqItemBtn");
    ASSERT_TRUE(RunUntil([&] { return Closed(m_hwnd); }));
    const std::vector<Fields> adds = FieldsOf("/client/answer/add");
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_EQ(adds[0].at("localId"), Utf16ToUtf8(first + u"," + second));
    EXPECT_EQ(adds[0].at("answer"), "");
    EXPECT_EQ(BoxTexts().back(), u"话术里使用了本地文件，其它电脑上可能无法使用，推荐使用云文档");
    // The reply as stored comes back with its attachments, and opens with them.
    GlobalData::GetInstance().ReloadFaqCache();
    // The owner's lParam is the new reply's id; after the cache reload the reply reopens with both
    // rows.
    const int id = static_cast<int>(OwnerGot().Of(WM_ADDFAQ_OK).at(0).lParam);
    const KnowledgeNode* reply = GlobalData::GetInstance().faqConf.FindFaq(id);
    ASSERT_TRUE(reply);
    const AddFaqItemFields fields = FieldsOfReply(*reply);
    EXPECT_EQ(fields.fileListAtOpen, first + u"," + second);
    OpenModify(id);
    EXPECT_THAT(Rows(), ElementsAre(u"说明书.pdf", u"报价.xlsx"));
}

// The lParam kind of WM_ADDFAQ_FILE selects the dialog's title and first filter. Only with
// addaslocalfile set is the chosen file also handed to addLocalFiles, with FileName as its base
// name.
TEST_F(ReplyAttachmentsTest, FilesOfThisComputerBecomeLocalDocumentsOnlyWithTheOption) {
    std::vector<std::vector<DocumentInfo>> handed;
    GetEditorServices().addLocalFiles = [&](const std::vector<DocumentInfo>& files) { handed.push_back(files); };
    struct Case {
        bool option;
        int kind;
        std::u16string title;
        std::u16string filter;
    };
    const Case cases[] = {
        {false, 0, u"请选择文件（按住Ctrl多选）", u"电脑文件 (*.*)"},
        {true, 1, u"请选择视频（按住Ctrl多选）", u"视频文件"},
        {true, 2, u"请选择音频（按住Ctrl多选）", u"音频文件"},
    };
    for (const Case& c : cases) {
        handed.clear();
        ConfigManager::GetInstance().GetSystemSetting().addaslocalfile = c.option;
        OpenAdd(5);
        const std::u16string file = Doc("文件" + std::to_string(c.kind) + ".mp4");
        Ui().FileDialogs().Answer({file});
        ::PostMessage(m_hwnd, WM_ADDFAQ_FILE, 0, c.kind);
        Ui().PumpUntilIdle();
        EXPECT_EQ(Ui().FileDialogs().Requests().back().title, c.title);
        EXPECT_EQ(Ui().FileDialogs().Requests().back().filters.at(0).description, c.filter);
        // The row is added whether or not the option is set.
        EXPECT_THAT(Rows(), ElementsAre(GetFileName(file)));
        ASSERT_EQ(handed.size(), c.option ? 1u : 0u) << c.kind;
        if (c.option) {
            ASSERT_EQ(handed[0].size(), 1u);
            EXPECT_EQ(handed[0][0].AbsolutePath, file);
            EXPECT_EQ(handed[0][0].FileName, GetFileBaseName(file));
        }
        DestroyWindow(m_hwnd);
        Ui().PumpUntilIdle();
    }
}

// Each popup closes itself and posts WM_ADDFAQ_FILE. wParam is 1 only for the video popup's tip
// button, and lParam is the kind the popup was made with.
TEST_F(ReplyAttachmentsTest, ThePopupsPostTheChoiceWithTheKindAndTheCheckBoxIsTheSavedOption) {
    struct Case {
        int kind;
        std::u16string caption;
        std::u16string fileButton;
    };
    const Case cases[] = {
        {0, u"插入文档", u"选择电脑文件"},
        {1, u"插入视频", u"选择电脑视频"},
        {2, u"插入音频", u"选择电脑音频"},
    };
    for (const Case& c : cases) {
        auto* popup = WindowImplBase::New<CAddFaqFileWnd>(Owner(), c.kind);
        ASSERT_TRUE(popup->Create(nullptr, u"插入文档", UI_WNDSTYLE_DIALOG, 0));
        const HWND hwnd = popup->GetHWND();
        CPaintManagerUI& pm = popup->GetPaintManager();
        EXPECT_EQ(pm.FindControl<CLabelUI>(u"windowcaption")->GetText(), c.caption);
        EXPECT_EQ(pm.FindControl<CButtonUI>(u"select_file_btn")->GetText(), c.fileButton);
        pm.FindControl<CButtonUI>(c.kind == 1 ? u"select_pvx_file_tip_btn" : u"select_file_icon_btn")->Activate();
        Ui().PumpUntilIdle();
        EXPECT_FALSE(IsWindow(hwnd));
        const auto got = OwnerGot().Of(WM_ADDFAQ_FILE);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].wParam, c.kind == 1 ? 1u : 0u);
        EXPECT_EQ(got[0].lParam, c.kind);
        OwnerGot().Clear();
    }
    // The check box turns the saved option over, and shows it at the next opening.
    for (const bool expected : {true, false}) {
        auto* popup = WindowImplBase::New<CAddFaqFileWnd>(Owner(), 0);
        ASSERT_TRUE(popup->Create(nullptr, u"插入文档", UI_WNDSTYLE_DIALOG, 0));
        auto* check = popup->GetPaintManager().FindControl<CCheckBoxUI>(u"add_file_to_pvx_check");
        EXPECT_EQ(check->GetCheck(), !expected);
        check->Activate();
        EXPECT_EQ(ConfigManager::GetInstance().GetSystemSetting().addaslocalfile, expected);
        // Closed by its close box: nothing is posted.
        popup->GetPaintManager().FindControl<CButtonUI>(u"closebtn")->Activate();
        Ui().PumpUntilIdle();
    }
    EXPECT_TRUE(OwnerGot().All().empty());

    // The image popup posts WM_ADDFAQ_IMAGE with wParam 0 for the local button and 1 for the cloud
    // one.
    for (const auto& [button, choice] : {std::pair{u"select_local_image_tip_btn", 0}, std::pair{u"select_cloud_image_icon_btn", 1}}) {
        auto* popup = WindowImplBase::New<CAddFaqImageWnd>(Owner());
        ASSERT_TRUE(popup->Create(nullptr, u"插入图片", UI_WNDSTYLE_DIALOG, 0));
        popup->GetPaintManager().FindControl<CButtonUI>(button)->Activate();
        Ui().PumpUntilIdle();
        const auto got = OwnerGot().Of(WM_ADDFAQ_IMAGE);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].wParam, static_cast<WPARAM>(choice));
        OwnerGot().Clear();
    }
}

// Three emoticons get cached copies. The picker runs a modal loop, so a 5 ms timer waits for its
// window and then acts inside that loop.
TEST_F(ReplyAttachmentsTest, TheEmoticonPickerGivesItsChoiceInOrderAndOnlyWhatTheCacheStillHolds) {
    EmoticonConf& cache = GlobalData::GetInstance().GetEmoticonConf();
    auto group = std::make_unique<EmoticonGroup>();
    group->Id = 1;
    group->Type = 1;
    group->Name = u"常用";
    EmoticonGroup* raw = group.get();
    cache.AddGroup(group);
    for (const int id : {51, 52, 53}) {
        auto emoticon = std::make_unique<Emoticon>();
        emoticon->Id = id;
        emoticon->Path = u"emoticon/" + Utf8ToUtf16(std::to_string(id)) + u".png";
        const std::u16string cached = GetLocalImagePath(emoticon->Path);
        CreateDirectories(GetParentFolder(cached));
        fs::copy_file(Picture("e" + std::to_string(id) + ".png", 20 + id % 10), ToFsPath(cached));
        cache.emoticonMap[id] = cache.AttachEmoticon(*raw, std::move(emoticon));
    }
    OpenAdd(5);
    struct Case {
        bool confirm;
        std::vector<std::u16string> keys;
    };
    const Case cases[] = {
        {false, {}},
        // 53, then 51; 52 was ticked but left the cache while the picker was open.
        {true, {LocalThumbnailPathOf(u"emoticon/53.png"), LocalThumbnailPathOf(u"emoticon/51.png")}},
    };
    for (const Case& c : cases) {
        // The agent's part, done inside the picker's modal run.
        QTimer agent;
        QObject::connect(&agent, &QTimer::timeout, [&] {
            const std::vector<HWND> shown = FindAllWindows(WindowClassNameOf(u"CSelectEmoticonWnd"));
            auto* picker = shown.empty() ? nullptr : static_cast<CSelectEmoticonWnd*>(WindowImplBase::FromHandle(shown[0]));
            if (!picker) {
                return;
            }
            // The timer stops once the picker is found, so the actions run exactly once per case.
            agent.stop();
            picker->ShowGroup(1);
            for (const int id : {53, 52, 51}) {
                picker->OnTileChecked(id, true);
            }
            if (c.confirm) {
                // Ticked 53, 52, 51, but 52 leaves the cache before OK, so only 53 and 51 are
                // inserted, in tick order, keyed by their thumbnail paths.
                cache.emoticonMap.erase(52);
                picker->OnOk();
            } else {
                // Cancelling with ticks asks for confirmation, answered yes here, and inserts
                // nothing.
                Ui().MessageBoxes().Answer(IDYES);
                picker->OnCancel();
            }
        });
        agent.start(5);
        ::PostMessage(m_hwnd, WM_ADDFAQ_IMAGE, 1, 0);
        Ui().PumpUntilIdle();
        EXPECT_EQ(m_window->GetAnswerText().keys, c.keys);
    }
    // Picker emoticons map to stored paths, not files on this computer, so the save would not
    // upload them.
    for (const std::u16string& key : m_window->GetAnswerText().keys) {
        EXPECT_FALSE(IsLocalPath(m_window->ImageMap().at(key)));
    }
}
